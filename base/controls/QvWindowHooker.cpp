/*
 * An event filter on the application object turns palette and style changes into a dirty mark, and
 * a small adapter turns a popup request into a signal.
 */
#include "base/controls/QvWindowHooker.h"

#include "base/controls/QvPaintStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

TQvWindowHooker::TQvWindowHooker(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TQvWindowHooker::~TQvWindowHooker()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

TQvWindowHooker* TQvWindowHooker::Instance()
{
    // The QPointer turns null when the application deletes its hooker, so a later call creates a
    // new one instead of returning a dangling pointer.
    static QPointer<TQvWindowHooker> instance;
    if (!instance)
        instance = new TQvWindowHooker(QCoreApplication::instance()); // owned by the application
    return instance;
}

bool TQvWindowHooker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::StyleChange))
        MarkXPPaletteDirty();
    return false;
}

TQvMenuAdapter::TQvMenuAdapter(QObject* parent) : QObject(parent) { }

void TQvMenuAdapter::Popup(int x, int y) { emit OnPopup(this, x, y); }
