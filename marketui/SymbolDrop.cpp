/*
 * Turns a drag from another window, or a paste, into a call of the add callback. The event filter
 * accepts a drag when the source's parent chain leads to a symbol source outside its own window;
 * drop and paste then collect the symbols into a list and pass it on. Exceptions from either are
 * handled in the filter, so they do not travel through Qt's event dispatch.
 */
#include "marketui/SymbolDrop.h"

#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "platform/ExceptionHandler.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QWidget>

ISymbolSource* DragSymbolSource(QObject* source, const QWidget* self)
{
    // The whole chain is searched for self first: a symbol source inside self would otherwise be
    // found before self is reached.
    for (QObject* o = source; o; o = o->parent())
        if (o == self)
            return nullptr;
    for (QObject* o = source; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o))
            if (ISymbolSource* s = FormSupports<ISymbolSource>(w))
                return s;
    return nullptr;
}

TSymbolDropFilter::TSymbolDropFilter(QWidget* widget, QWidget* self, std::function<void(const TSymbols&)> add)
    : QObject(widget), FSelf(self), FAdd(std::move(add))
{
    QWidget* target = widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        target = area->viewport();
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    // A scroll area gets drags at its viewport but may get keys itself, so both are filtered.
    if (target != widget)
        widget->installEventFilter(this);
}

bool TSymbolDropFilter::Drop(QObject* source)
{
    ISymbolSource* s = DragSymbolSource(source, FSelf);
    if (!s)
        return false;
    TSymbols symbols;
    s->GetSelectedSymbols(symbols);
    // An empty selection adds nothing, yet the drop still counts as taken.
    if (symbols.Count() > 0)
        FAdd(symbols);
    return true;
}

bool TSymbolDropFilter::Paste()
{
    TSymbols symbols;
    TSymbolClipboard::GetSymbols(symbols);
    if (symbols.Count() == 0)
        return false;
    FAdd(symbols);
    return true;
}

bool TSymbolDropFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (DragSymbolSource(e->source(), FSelf)) {
            e->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        try {
            if (Drop(e->source()))
                e->acceptProposedAction();
        } catch (...) {
            HandleException(std::current_exception());
        }
        // Consumed even when refused or failed.
        return true;
    }
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            try {
                Paste();
            } catch (...) {
                HandleException(std::current_exception());
            }
            return true;
        }
        return false;
    default: return QObject::eventFilter(watched, event);
    }
}
