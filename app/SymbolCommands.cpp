/*
 * Routes the symbol commands to the window or control they concern and runs the active-symbol box.
 * Enabling tests and actions look their target up afresh on every call, through the same small
 * helpers, so nothing is kept between the test and the action. The box holds its recent symbols in
 * FSymbols, and changes to that list go through Store and Fill to keep the settings and the
 * drop-down in step. It has to be attached to a main window before it can submit or store
 * anything.
 */
#include "app/SymbolCommands.h"

#include "app/MainForm.h"
#include "app/QuoteWindowCommands.h"
#include "app/WindowCommands.h"
#include "chartui/ChartForm.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "core/contract/DataFeedIntf.h"
#include "marketui/ExternalScrollForm.h"
#include "marketui/TickerScrollForm.h"
#include "platform/Guid.h"
#include "platform/SettingsStore.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <vector>

namespace {

const char* const SMruSymbols = "MRU symbols2";

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

// The window the symbol commands act on: the desktop bar's quote ticker
// while the bar is in use (the main window is minimised then), else the
// active window of the main window.
QWidget* CommandWindow(TMainForm& m)
{
    // Null while the desktop bar is in use; the bar's ticker is reached through SymbolList
    // instead.
    return ActiveDesktopBar() ? nullptr : m.ActiveMdiChild();
}

ISymbolListWindow* SymbolList(TMainForm& m)
{
    // The bar comes first, so an active child window that also lists symbols is passed over while
    // the bar is in use. Callers take null to mean that there is no list to act on.
    if (TExternalScrollForm* bar = ActiveDesktopBar())
        return &bar->QuoteFrame();
    return FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
}

bool HasSelectedSymbols(TMainForm& m)
{
    ISymbolListWindow* list = SymbolList(m);
    return Running(m) && list && list->GetSelectedCount() > 0;
}

// The focused control when it edits text.
QWidget* FocusedEdit()
{
    QWidget* w = QApplication::focusWidget();
    // An editable combo box is the focus proxy of its inner line edit, so Qt reports the combo box
    // itself as the focus widget. A combo box that is not editable does not count as an edit.
    auto* combo = qobject_cast<QComboBox*>(w);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QAbstractSpinBox*>(w) || (combo && combo->isEditable()))
        return w;
    return nullptr;
}

// The keys of the symbol commands. Enter, Del and Ins are keys an edit
// control needs for itself: while one has the focus (the active-symbol box
// included) they go to it and not to the command. The clipboard keys and
// Ctrl+A stay with an edit control as well: it claims them.
struct TCommandKeys {
    const char* Name;
    std::vector<QKeySequence> Keys;
};

// The main Enter key and the keypad's have different key codes, so both are listed for one
// command.
const TCommandKeys CommandKeys[] = {
    {"Cut", {QKeySequence("Ctrl+X")}},
    {"Copy", {QKeySequence("Ctrl+C")}},
    {"Paste", {QKeySequence("Ctrl+V")}},
    {"Delete", {QKeySequence(Qt::Key_Delete)}},
    {"Select All", {QKeySequence("Ctrl+A")}},
    {"Insert Symbol...", {QKeySequence(Qt::Key_Insert)}},
    {"Format Selected Object...",
     {QKeySequence(Qt::Key_Return), QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))}},
};

// Qt sends ShortcutOverride to the focused widget before it tries any shortcut. Accepting the
// event makes the key arrive as an ordinary key press, so Del removes a character in the edit
// control rather than symbols in the window.
class TEditKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the application and sees the events of all its objects, so it must
        // let everything pass but this one event at the focused edit control.
        if (event->type() != QEvent::ShortcutOverride || watched != FocusedEdit())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out because the keypad's Enter carries it, and that key
        // still counts as plain. Ctrl+Del or Shift+Ins keeps its modifier and is not claimed here.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Insert:
            if (plain) {
                event->accept(); // the control takes the key
                return true;
            }
            break;
        default: break;
        }
        return false;
    }
};

// Runs once a main window exists. Every name in the table must be one that TMainForm::Command can
// find, since the action is used at once.
void SetUpKeys(TMainForm& m)
{
    for (const TCommandKeys& c : CommandKeys) {
        QAction* a = m.Command(c.Name);
        a->setShortcuts(QList<QKeySequence>(c.Keys.begin(), c.Keys.end()));
        // A shortcut works only for an action that belongs to a widget; adding it to the main
        // window makes the key work there without depending on a menu.
        m.addAction(a);
    }
    // The main window owns the filter, and Qt drops a destroyed object from the filter list, so it
    // needs no removal.
    qApp->installEventFilter(new TEditKeys(&m));
}

// The selection rule with its edit-control case: symbols are selected in
// the active window, or the window lists none and an edit control has the focus.
bool CanCutOrCopy(TMainForm& m)
{
    // A window with a symbol list is judged by its selection alone: with nothing selected the
    // commands are off even if an edit control has the focus.
    if (!SymbolList(m))
        return FocusedEdit() != nullptr;
    return HasSelectedSymbols(m);
}

void Cut(TMainForm& m)
{
    if (ISymbolListWindow* list = SymbolList(m)) {
        // The selection is read before it goes, so the clipboard gets what was deleted.
        TSymbols symbols;
        list->GetSelectedSymbols(symbols);
        list->DeleteSelected();
        symbols.CopyToClipboard();
    } else if (QWidget* edit = FocusedEdit())
        QMetaObject::invokeMethod(edit, "cut"); // a slot of every edit control
}

void Copy(TMainForm& m)
{
    QWidget* active = CommandWindow(m);
    // The order decides the result: a window that offers text puts that on the clipboard even if
    // it lists symbols too, and the focused edit is tried last.
    if (auto* text = FormSupports<IClipboardTextWindow>(active)) {
        std::string s;
        text->GetClipboardText(s);
        QApplication::clipboard()->setText(QString::fromStdString(s));
    } else if (ISymbolListWindow* list = SymbolList(m)) {
        TSymbols symbols;
        list->GetSelectedSymbols(symbols);
        symbols.CopyToClipboard();
    } else if (QWidget* edit = FocusedEdit())
        QMetaObject::invokeMethod(edit, "copy");
}

void Paste(TMainForm& m)
{
    // There is no branch for edit controls here, unlike in Cut and Copy. A clipboard without
    // symbols leaves the list untouched.
    if (ISymbolListWindow* list = SymbolList(m)) {
        TSymbols symbols;
        symbols.PasteFromClipboard();
        if (symbols.Count() > 0)
            list->AddSymbols(symbols);
    }
}

bool CanDelete(TMainForm& m)
{
    auto* editable = FormSupports<IEditableWindow>(CommandWindow(m));
    const TActiveSymbolBox* box = m.ActiveSymbolBox();
    // While the user types in the symbol box or has its list open, Delete must not remove
    // something from the window behind it.
    return Running(m) && editable && editable->CanDeleteSelection() && !(box && box->Editing());
}

QAbstractItemView* FocusedGrid()
{
    return qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
}

// A chart window formats its symbol through the chart properties dialog,
// which may not be there.
bool CanFormatSymbol(TMainForm& m)
{
    QWidget* active = m.ActiveMdiChild();
    // For a chart the dialog hook alone decides, so the command is off until that hook is set. For
    // other windows a symbol list is enough.
    if (qobject_cast<TfrmChart*>(active))
        return Running(m) && TfrmChart::ExecuteChartProperties != nullptr;
    return Running(m) && SymbolList(m);
}

bool IsPortfolio(QWidget* w)
{
    // Compares the exact class name from the meta-object, so a derived class with a meta-object of
    // its own does not match.
    return w && QString(w->metaObject()->className()) == "TPortfolioForm";
}

IReplaceSymbolWindow* ReplaceTarget(TMainForm& m)
{
    return FormSupports<IReplaceSymbolWindow>(m.ActiveMdiChild());
}

// The first selected symbol of the active window, when it has one.
bool FirstSelected(TMainForm& m, TSymbol& first)
{
    // On false, first is left as it was. The filled list is tested again after the count, so that
    // item 0 is never read from an empty list.
    ISymbolListWindow* list = SymbolList(m);
    if (!list || list->GetSelectedCount() <= 0)
        return false;
    TSymbols selected;
    list->GetSelectedSymbols(selected);
    if (selected.Count() == 0)
        return false;
    first = selected.GetItem(0);
    return true;
}

void ReplaceWithLookup(TMainForm& m)
{
    TSymbols chosen;
    // If several symbols are chosen, the first one is used.
    if (!m.LookupSymbols(chosen) || chosen.Count() == 0)
        return;
    // The target and its old symbol are read after the lookup, because the active window may have
    // changed while the user was choosing.
    IReplaceSymbolWindow* target = ReplaceTarget(m);
    if (!target)
        return;
    TSymbol old;
    const bool hasOld = FirstSelected(m, old);
    // A null old symbol tells the window that none was selected.
    target->ReplaceSymbol(hasOld ? &old : nullptr, chosen.GetItem(0));
}

} // namespace

void RegisterSymbolCommands()
{
    RegisterWindowCommand("Cut", {"Cut", Cut, CanCutOrCopy});
    RegisterWindowCommand("Copy", {"Copy", Copy, CanCutOrCopy});
    // Offered when the clipboard holds symbols and there is a list to take them.
    RegisterWindowCommand(
        "Paste", {"Paste", Paste, [](TMainForm& m) { return Running(m) && SymbolsOnClipboard() && SymbolList(m); }});
    RegisterWindowCommand("Delete", {"Delete",
                                     [](TMainForm& m) {
                                         if (auto* e = FormSupports<IEditableWindow>(CommandWindow(m)))
                                             e->DeleteSelection();
                                     },
                                     CanDelete});
    RegisterWindowCommand("Select All", {"Select All",
                                         [](TMainForm&) {
                                             // Works on the focused item view, not on the active
                                             // window, so it reaches a grid wherever it has the
                                             // focus.
                                             if (QAbstractItemView* grid = FocusedGrid())
                                                 grid->selectAll();
                                         },
                                         [](TMainForm& m) { return Running(m) && FocusedGrid(); }});
    RegisterWindowCommand("Insert Symbol...", {"Insert Symbol...",
                                               [](TMainForm& m) {
                                                   TSymbols chosen;
                                                   if (!m.LookupSymbols(chosen) || chosen.Count() == 0)
                                                       return;
                                                   // The list is looked up after the choice is made, as
                                                   // the enabling test may have seen another window.
                                                   if (ISymbolListWindow* list = SymbolList(m))
                                                       list->AddSymbols(chosen);
                                               },
                                               [](TMainForm& m) {
                                                   // Portfolio windows are excluded by class although
                                                   // they may well list symbols.
                                                   return Running(m) && SymbolList(m) &&
                                                          !IsPortfolio(m.ActiveMdiChild()) && m.CanLookupSymbols();
                                               }});
    RegisterWindowCommand("Format Symbol...", {"Format Symbol...",
                                               [](TMainForm& m) {
                                                   if (ISymbolListWindow* list = SymbolList(m))
                                                       list->ShowSymbolProperties();
                                               },
                                               CanFormatSymbol});
    // The box works without the lookup; the command asks the lookup.
    RegisterWindowCommand("Replace Symbol", {"Replace Symbol", ReplaceWithLookup, [](TMainForm& m) {
                                                 return Running(m) && ReplaceTarget(m) && m.CanLookupSymbols();
                                             }});
    RegisterWindowCommand("Clear Active Symbol", {"Clear Active Symbol",
                                                  [](TMainForm& m) {
                                                      if (TActiveSymbolBox* box = m.ActiveSymbolBox())
                                                          box->ClearSymbols();
                                                  },
                                                  {}});
    // The keys need a main window and its actions, so their set-up is handed over as a callback
    // rather than run here.
    RegisterMainWindowSetup("SymbolCommands", SetUpKeys);
}

QString SelectionCounterText(QWidget* activeWindow)
{
    auto* list = FormSupports<ISymbolListWindow>(activeWindow);
    if (!list)
        return {};
    const int count = list->GetSymbolCount(), selected = list->GetSelectedCount();
    // With 12 symbols and 3 selected the text is "3 of 12", and with none selected "0 of 12". An
    // empty list, or a selected count above the total, gives no text.
    if (count == 0 || count < selected)
        return {};
    return QString("%1 of %2").arg(selected).arg(count);
}

// ---- the active-symbol box

TActiveSymbolBox::TActiveSymbolBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName("cbxActiveSymbol");
    setEditable(true);
    // Qt would otherwise add the typed text to the drop-down on Enter; here Fill is what puts
    // entries there.
    setInsertPolicy(QComboBox::NoInsert);
    setFixedWidth(120); // the hint "Type a symbol" fits
    setToolTip("Type a symbol");
    lineEdit()->setPlaceholderText("Type a symbol");
    // Both the editor and the box are watched, since they share the focus and the same keys matter
    // at either.
    lineEdit()->installEventFilter(this);
    installEventFilter(this);
    setEnabled(false);
    // A symbol picked from the list is taken as if typed.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0)
            Submit(itemText(index));
    });
}

void TActiveSymbolBox::Attach(TMainForm& mainWindow)
{
    FMainWindow = &mainWindow;
    // Splits at either line ending, skips empty lines and ignores entries past the tenth:
    // "abc\r\n\r\nxyz" gives ABC and XYZ.
    const QString stored = QString::fromStdString(mainWindow.Environment().ReadString(SMruSymbols));
    FSymbols.clear();
    for (const QString& line : stored.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts))
        if (FSymbols.size() < MaxSymbols)
            FSymbols << line.trimmed().toUpper();
    Fill();
}

void TActiveSymbolBox::Fill()
{
    // Rebuilding the list would otherwise send change signals for every intermediate state.
    const QSignalBlocker block(this);
    clear();
    addItems(FSymbols);
    // Adding entries to an empty combo box selects the first one. Clearing the index and the text
    // brings the placeholder back.
    setCurrentIndex(-1);
    clearEditText();
}

void TActiveSymbolBox::Store()
{
    // Before Attach there is no environment to write to, so the list then lives in memory alone.
    if (FMainWindow)
        FMainWindow->Environment().WriteString(SMruSymbols, FSymbols.join("\r\n").toStdString());
}

void TActiveSymbolBox::ClearSymbols()
{
    FSymbols.clear();
    Store();
    Fill();
}

void TActiveSymbolBox::Remember(const QString& ident)
{
    // A known ident is taken out first, so it moves to the top without costing another entry. With
    // ten stored and an unknown ident, nothing is removed by name, the tenth goes, and the list is
    // back at ten after the prepend. The argument must not refer to an element of FSymbols, which
    // changes before it is used; Submit passes its own copy.
    if (!FSymbols.removeOne(ident) && FSymbols.size() >= MaxSymbols)
        FSymbols.removeLast();
    FSymbols.prepend(ident);
    Store();
    Fill();
}

bool TActiveSymbolBox::Editing() const
{
    // An open drop-down takes the focus away from the box, so the focus alone would miss a user
    // who is picking from the list.
    return hasFocus() || view()->isVisible();
}

// All conditions are tested before anything changes, so false means that neither the window nor
// the recent list was touched. The ident is normalised first: " abc " and "ABC" become the same
// entry.
bool TActiveSymbolBox::Submit(const QString& text)
{
    const QString ident = text.trimmed().toUpper();
    if (ident.isEmpty() || !FMainWindow)
        return false;
    // Without an online feed there is no feed to name the symbol by.
    IDataFeed* online = FMainWindow->Module().OnlineFeed();
    if (!online)
        return false;
    QWidget* active = FMainWindow->ActiveMdiChild();
    auto* target = FormSupports<IReplaceSymbolWindow>(active);
    if (!target)
        return false;
    TSymbol old;
    bool hasOld = false;
    // The old symbol comes from the same window pointer as the target, so both belong to one
    // window.
    if (auto* list = FormSupports<ISymbolListWindow>(active); list && list->GetSelectedCount() > 0) {
        TSymbols selected;
        list->GetSelectedSymbols(selected);
        if (selected.Count() > 0) {
            old = selected.GetItem(0);
            hasOld = true;
        }
    }
    TSymbol symbol;
    symbol.Ident = ident.toStdString();
    // A symbol is named by its ident together with the feed's GUID as text.
    symbol.DataFeed = GUIDToString(online->GetIdent());
    target->ReplaceSymbol(hasOld ? &old : nullptr, symbol);
    // Remembered after the replacement, so refused input does not get into the recent list.
    Remember(ident);
    return true;
}

bool TActiveSymbolBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        // The box's editor follows the box's own focus; its list keeps it.
        if (!view()->isVisible())
            clearEditText(); // leaving the box clears it
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on blank text is not taken here and goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !currentText().trimmed().isEmpty()) {
            Submit(currentText());
            // A successful Submit has already cleared the text through Fill; this covers the
            // refused one.
            clearEditText();
            return true; // swallowed
        }
        break;
    }
    default: break;
    }
    return QComboBox::eventFilter(watched, event);
}
