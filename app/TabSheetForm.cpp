/*
 * Implements a workspace window that holds several pages of one page class, with a tab strip, page
 * buttons and one scroll bar shared by the pages. The tab strip is the page list: each tab carries
 * its page's pointer, so count, order, names and the active index are read from it, while the
 * stacked widget only shows the page belonging to the active tab. The page class decides whether
 * tabs and scroll bar appear and which icon is used, so it must be set before pages are added.
 * Commands, colour schemes and printing go to the active page and do nothing without one.
 * SaveToStream and LoadFromStream must keep the same field order.
 */
#include "app/TabSheetForm.h"

#include "core/DataFrame.h"
#include "app/MoveCopyForm.h"
#include "app/WindowIcons.h"
#include "base/controls/QvPrinter.h"
#include "core/host/DataFeedContainer.h"
#include "core/GridSettings.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "marketui/SchemeGrid.h"
#include "core/WindowHelpers.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Numeric.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMdiSubWindow>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Tabs sized to their text, the selected one in bold.
class TTabSet : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // The current tab is measured in bold because paintEvent draws it in bold; measured in the
    // normal font its text could be cut off. A text 30 pixels wide gives a tab of 30 + 2 + 12 = 44
    // by 16.
    QSize tabSizeHint(int index) const override
    {
        QFont f = font();
        f.setBold(index == currentIndex());
        return {QFontMetrics(f).horizontalAdvance(tabText(index)) + 2 + 12, 16};
    }
    // Replaces the style's painting completely, so fill, frame and text must all be drawn here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int i = 0; i < count(); ++i) {
            const bool selected = i == currentIndex();
            QRect r = tabRect(i);
            // Unselected tabs lose one pixel at the top and bottom, which makes the selected one
            // look taller.
            if (!selected)
                r.adjust(0, 1, 0, -1);
            p.fillRect(r, palette().color(selected ? QPalette::Base : QPalette::Button));
            p.setPen(palette().color(QPalette::Mid));
            // A one-pixel pen draws the right and bottom edges just outside the rectangle given,
            // so a 44 by 16 tab is framed with 43 by 15 to stay inside its own area.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            QFont f = font();
            f.setBold(selected);
            p.setFont(f);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, tabText(i));
        }
    }
};

} // namespace

void TTabSheetForm::Register()
{
    // The registered factory uses the constructor that adds no page, since LoadFromStream reads
    // the page class and makes the pages itself.
    RegisterWorkspaceWindowClass("TTabSheetForm", [](QWidget* owner) { return new TTabSheetForm(owner); });
}

// Leaves the window without pages and with the base page class as a placeholder, until the other
// constructor or LoadFromStream sets the real one.
TTabSheetForm::TTabSheetForm(QWidget* owner) : QWidget(owner), FPageClass(&TDataFrame::staticMetaObject)
{
    setFont(QFont("Tahoma", 8));
    setMinimumWidth(90);
    BuildControls();
}

TTabSheetForm::TTabSheetForm(QWidget* owner, const QMetaObject& pageClass) : TTabSheetForm(owner)
{
    // Both calls below read FPageClass, so it is set first. Only the pointer is kept, so the meta
    // object must outlive the window.
    FPageClass = &pageClass;
    ApplyPageClass();
    AddPage();
    // A window made this way has never been saved, so it counts as modified from the start.
    FModified = true;
}

namespace {

// A quote sheet whose page asks for a chain of symbol through request; the
// window is titled by the symbol and the kind of chain.
std::unique_ptr<TTabSheetForm> CreateChainSheet(QWidget* owner, const TSymbol& symbol,
                                                bool (TDataFeedContainer::*request)(const std::string& dataFeed,
                                                                                    const std::string& ident),
                                                const char* kind)
{
    // The quotes page class is found by its registered name. The unique_ptr owns the sheet until
    // it is returned, so an exception further down frees it together with its page.
    auto sheet = std::make_unique<TTabSheetForm>(
        owner, *FindClass(IQuotesPage::ClassName, TDataFrame::staticMetaObject).MetaObject);
    sheet->SetTitle(symbol.Ident + " " + kind);
    // The constructor has already added page 0; the cast fails if the class registered under that
    // name does not implement IQuotesPage.
    auto* page = dynamic_cast<IQuotesPage*>(sheet->Page(0));
    if (!page)
        throw ETabSheetError(std::string("Class ") + IQuotesPage::ClassName + " is not the quotes page");
    (page->DataFeedContainer().*request)(symbol.DataFeed, symbol.Ident);
    return sheet;
}

} // namespace

std::unique_ptr<TTabSheetForm> TTabSheetForm::CreateFutureChain(QWidget* owner, const TSymbol& symbol)
{
    // For a symbol with ident "ABC" the window is titled "ABC Future Chain".
    return CreateChainSheet(owner, symbol, &TDataFeedContainer::RequestFutureChain, "Future Chain");
}

std::unique_ptr<TTabSheetForm> TTabSheetForm::CreateSymbolChain(QWidget* owner, const TSymbol& symbol)
{
    return CreateChainSheet(owner, symbol, &TDataFeedContainer::RequestSymbolChain, "Symbol Chain");
}

TTabSheetForm::~TTabSheetForm()
{
    // Removing tabs emits currentChanged, and its handler must not run on a window being
    // destroyed. The pages are deleted here rather than left to the QWidget destructor, because
    // their scroll callback holds this window's pointer and that destructor runs after this
    // class's members are gone.
    FTabSet->disconnect(this);
    ClearPages();
}

// The object name is the key by which Action finds the action again. An empty hint falls back to
// the caption, and the window owns the action as its parent.
QAction* TTabSheetForm::MakeAction(const char* name, const QString& caption, const QString& hint)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    return a;
}

void TTabSheetForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FClient = new QStackedWidget(this);
    FClient->setObjectName("pnlClient");
    FClient->setFrameShape(QFrame::Box);
    // The label takes position 0 of the stack and shows while there is no page. Stack positions
    // therefore run one ahead of tab indexes, which is why pages are shown by widget and not by
    // index.
    FClient->addWidget(new QLabel("Loading...", FClient));
    layout->addWidget(FClient, 1);

    pnlPages = new QWidget(this);
    pnlPages->setObjectName("pnlPages");
    auto* bar = new QHBoxLayout(pnlPages);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    QAction* first = MakeAction("actFirst", "First page", "First page");
    QAction* prior = MakeAction("actPrior", "Prior page", "Prior page");
    QAction* next = MakeAction("actNext", "Next page", "Next page");
    QAction* last = MakeAction("actLast", "Last page", "Last page");
    connect(first, &QAction::triggered, this, [this] { SetActiveIndex(0); });
    // Going below the first page or past the last needs no check here, as SetActiveIndex ignores
    // an index out of range.
    connect(prior, &QAction::triggered, this, [this] { SetActiveIndex(ActiveIndex() - 1); });
    connect(next, &QAction::triggered, this, [this] { SetActiveIndex(ActiveIndex() + 1); });
    connect(last, &QAction::triggered, this, [this] { SetActiveIndex(PageCount() - 1); });
    // Runs in step with the action list in the loop below, so both must keep the same order and
    // length.
    const Qt::ArrowType arrows[] = {Qt::LeftArrow, Qt::LeftArrow, Qt::RightArrow, Qt::RightArrow};
    int i = 0;
    for (QAction* a : {first, prior, next, last}) {
        auto* b = new QToolButton(pnlPages);
        b->setDefaultAction(a);
        b->setArrowType(arrows[i++]);
        b->setAutoRaise(true);
        bar->addWidget(b);
    }
    auto* splitter = new QSplitter(Qt::Horizontal, pnlPages);
    FTabSet = new TTabSet(splitter);
    FTabSet->setObjectName("TabSet");
    FTabSet->setShape(QTabBar::RoundedSouth);
    FTabSet->setDrawBase(false);
    FTabSet->setExpanding(false);
    FTabSet->setContextMenuPolicy(Qt::CustomContextMenu);
    FScrollBar = new QScrollBar(Qt::Horizontal, splitter);
    FScrollBar->setObjectName("ScrollBar");
    FScrollBar->setPageStep(10);
    // Lets eventFilter pass the focus on to the page when the bar receives it.
    FScrollBar->installEventFilter(this);
    splitter->addWidget(FTabSet);
    splitter->addWidget(FScrollBar);
    // The sizes act as proportions: with 300 pixels to share, the tabs get about 189 and the
    // scroll bar 111. The equal stretch factors keep that ratio when the window is resized.
    splitter->setSizes({63, 37});
    splitter->setStretchFactor(0, 63);
    splitter->setStretchFactor(1, 37);
    bar->addWidget(splitter, 1);
    auto* status = new QStatusBar(pnlPages);
    status->setFixedWidth(16);
    bar->addWidget(status);
    layout->addWidget(pnlPages);

    QAction* insert = MakeAction("actInsert", "Insert", {});
    QAction* rename = MakeAction("actRename", "Rename...", {});
    QAction* del = MakeAction("actDelete", "Delete", {});
    QAction* moveCopy = MakeAction("actMoveCopy", "Move or Copy...", {});
    // AddPage does not set the modified flag, because loading uses it too; a page inserted by the
    // user has to set it here.
    connect(insert, &QAction::triggered, this, [this] {
        AddPage();
        FModified = true;
    });
    connect(rename, &QAction::triggered, this, &TTabSheetForm::RenameSelected);
    connect(del, &QAction::triggered, this, &TTabSheetForm::DeleteSelectedPage);
    connect(moveCopy, &QAction::triggered, this, &TTabSheetForm::ShowMoveCopy);
    FTabMenu = new QMenu(this);
    FTabMenu->addActions({insert, rename, del, moveCopy});
    connect(FTabSet, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The timer may be up to 200 ms behind, so the states are brought up to date before the
        // menu opens.
        UpdateActions();
        FTabMenu->popup(FTabSet->mapToGlobal(at));
    });
    connect(FTabSet, &QTabBar::tabBarClicked, this, &TTabSheetForm::TabClicked);
    // Page can be null here even for a valid index: adding the first tab emits this signal before
    // AddPage has stored the page pointer in the tab.
    connect(FTabSet, &QTabBar::currentChanged, this, [this](int index) {
        if (TDataFrame* page = Page(index))
            FClient->setCurrentWidget(page);
        UpdateActions();
    });
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int position) {
        if (TDataFrame* page = GetActiveFrame())
            page->SetScrollPosition(position);
    });
    // The action updates run when the program is idle.
    auto* idle = new QTimer(this);
    idle->setInterval(200);
    connect(idle, &QTimer::timeout, this, &TTabSheetForm::UpdateActions);
    idle->start();
}

// Gives nullptr for an unknown name. UpdateActions uses the results unchecked, so the names there
// must match those passed to MakeAction.
QAction* TTabSheetForm::Action(const char* name) const
{
    return findChild<QAction*>(name);
}

// Must run after each change of FPageClass. An icon name that reads as a number, such as "12",
// selects the window icon of that kind; with other text the current icon stays.
void TTabSheetForm::ApplyPageClass()
{
    pnlPages->setVisible(TDataFrame::HasPages(*FPageClass));
    FScrollBar->setVisible(TDataFrame::HasScrollBar(*FPageClass));
    bool isKind = false;
    const int kind = TDataFrame::GetIconName(*FPageClass).toInt(&isKind);
    if (isKind) {
        setWindowIcon(GetNewWindowIcon(kind));
        // A window already in the window area shows the icon on its frame.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
            frame->setWindowIcon(windowIcon());
    }
}

int TTabSheetForm::PageCount() const
{
    return FTabSet->count();
}

// Answers nullptr outside 0 to PageCount() - 1, so callers can pass the -1 that the tab strip
// reports when it is empty.
TDataFrame* TTabSheetForm::Page(int index) const
{
    return index < 0 || index >= PageCount() ? nullptr : FTabSet->tabData(index).value<TDataFrame*>();
}

QString TTabSheetForm::PageName(int index) const
{
    return FTabSet->tabText(index);
}

int TTabSheetForm::ActiveIndex() const
{
    return FTabSet->currentIndex();
}

// The strip emits nothing when the index is already current, so TabClicked is called directly to
// show the page and have it report its scroll state. The index is set first because
// FrameScrollInfo accepts only the active page.
void TTabSheetForm::SetActiveIndex(int index)
{
    if (index >= 0 && index < PageCount()) {
        FTabSet->setCurrentIndex(index);
        TabClicked(index);
    }
}

TDataFrame* TTabSheetForm::GetActiveFrame() const
{
    return Page(ActiveIndex());
}

// Makes the page through the class registry, appends it as the last tab and activates it. The
// modified flag is left to the caller.
TDataFrame* TTabSheetForm::AddPage()
{
    QObject* made = FindClass(FPageClass->className(), TDataFrame::staticMetaObject).Create(this);
    auto* page = qobject_cast<TDataFrame*>(made);
    if (!page) {
        // An object of the wrong type is already made at this point and has to be freed before the
        // exception leaves; deleting a null pointer does nothing.
        delete made;
        throw ETabSheetError(std::string("Class ") + FPageClass->className() + " is not a page class");
    }
    page->setObjectName(QString());
    // The callback captures this window, so a page must not outlive it.
    page->OnScrollInfo = [this](TDataFrame* sender, const TDataFrameScrollInfo& info) {
        FrameScrollInfo(sender, info);
    };
    FClient->addWidget(page);
    const int index = FTabSet->addTab(GetFreePageName());
    // From here on Page can find the new page, so this must come before SetActiveIndex.
    FTabSet->setTabData(index, QVariant::fromValue(page));
    SetActiveIndex(index);
    return page;
}

// Takes the lowest free number, ignoring case: with "Page1", "page2" and "Page4" the answer is
// "Page3". The search ends after at most PageCount() + 1 tries.
QString TTabSheetForm::GetFreePageName() const
{
    for (int n = 1;; ++n) {
        const QString name = QString("Page%1").arg(n);
        bool used = false;
        for (int i = 0; i < PageCount() && !used; ++i)
            used = PageName(i).compare(name, Qt::CaseInsensitive) == 0;
        if (!used)
            return name;
    }
}

// An index out of range or an unchanged name is ignored silently. Names are compared without case,
// so with "Page1" and "Page2" present, renaming the first to "page2" throws and changes nothing.
void TTabSheetForm::RenamePage(int index, const QString& name)
{
    if (index < 0 || index >= PageCount() || name == PageName(index))
        return;
    for (int i = 0; i < PageCount(); ++i)
        if (PageName(i).compare(name, Qt::CaseInsensitive) == 0)
            throw ETabSheetError("Page '" + name.toStdString() + "' already exists");
    FTabSet->setTabText(index, name);
    FModified = true;
}

void TTabSheetForm::DeletePage(int index)
{
    TDataFrame* page = Page(index);
    if (!page)
        return;
    // The tab goes before the page, so no tab ever holds a pointer to a deleted page while signal
    // handlers run.
    FTabSet->removeTab(index);
    delete page;
    FModified = true;
    // The stack chooses a replacement by itself when its shown widget is deleted, so it is set
    // back to the page of the active tab.
    if (TDataFrame* active = GetActiveFrame())
        FClient->setCurrentWidget(active);
}

// Leaves the modified flag alone, as it serves the destructor and loading rather than a user's
// edit.
void TTabSheetForm::ClearPages()
{
    while (PageCount() > 0) {
        TDataFrame* page = Page(0);
        FTabSet->removeTab(0);
        delete page;
    }
}

void TTabSheetForm::RenameSelected()
{
    const int index = ActiveIndex();
    if (index < 0)
        return;
    QString name;
    if (!AskPageName(PageName(index), name))
        return;
    // A name already taken is shown as a message; RenamePage throws before it touches the tab, so
    // the old name stays.
    try {
        RenamePage(index, name);
    } catch (const ETabSheetError& e) {
        ShowError(QString::fromStdString(e.Message()));
    }
}

void TTabSheetForm::DeleteSelectedPage()
{
    const int index = ActiveIndex();
    // The last page cannot be deleted from the menu, and the question is asked only when deletion
    // is possible.
    if (index >= 0 && PageCount() > 1 && ConfirmDelete(PageName(index)))
        DeletePage(index);
}

bool TTabSheetForm::AskPageName(const QString& current, QString& name)
{
    bool ok = false;
    // A cancelled dialog also overwrites name, with an empty string, so callers must go by the
    // returned flag.
    name = QInputDialog::getText(this, "Rename Page", "Type new page name", QLineEdit::Normal, current, &ok);
    return ok;
}

bool TTabSheetForm::ConfirmDelete(const QString& pageName)
{
    return QMessageBox::warning(this, windowTitle(),
                                QString("The page '%1' will be deleted. Are you sure?").arg(pageName),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TTabSheetForm::ShowError(const QString& text)
{
    QMessageBox::critical(this, windowTitle(), text);
}

// Runs from the timer, on tab changes, on title changes and before the tab menu opens. With three
// pages and the first active, First and Prior are off, Next and Last on. Without pages the index
// is -1, which differs from 0, so the count has to be tested as well.
void TTabSheetForm::UpdateActions()
{
    const int count = PageCount();
    const int index = ActiveIndex();
    Action("actFirst")->setEnabled(count > 0 && index != 0);
    Action("actPrior")->setEnabled(count > 0 && index != 0);
    Action("actLast")->setEnabled(count > 0 && index != count - 1);
    Action("actNext")->setEnabled(count > 0 && index != count - 1);
    Action("actRename")->setEnabled(index >= 0);
    Action("actDelete")->setEnabled(index >= 0 && count > 1);
    // An empty title shows the caption of the page class instead.
    setWindowTitle(FTitle.empty() ? TDataFrame::GetCaption(*FPageClass) : QString::fromStdString(FTitle));
}

void TTabSheetForm::SetTitle(const std::string& title)
{
    FTitle = title;
    FModified = true;
    UpdateActions();
}

void TTabSheetForm::FrameScrollInfo(TDataFrame* sender, const TDataFrameScrollInfo& info)
{
    // Pages share one bar, so a report from a page in the background must not move it.
    if (!TDataFrame::HasScrollBar(*FPageClass) || !GetActiveFrame() || sender != GetActiveFrame())
        return;
    // Without the block, setting the maximum or value would emit valueChanged and send the
    // position straight back to the page that just reported it.
    const QSignalBlocker block(FScrollBar);
    FScrollBar->setPageStep(0);
    FScrollBar->setMaximum(info.Range);
    // The step is capped at the range: a range of 40 with a page size of 60 gives 40. The
    // LargeChange property uses the uncapped size, here 60 / 1.5 = 40.
    FScrollBar->setPageStep(std::min(info.PageSize, info.Range));
    FScrollBar->setValue(info.Position);
    FScrollBar->setSingleStep(1);
    // The large change: two thirds of the visible width.
    FScrollBar->setProperty("LargeChange", qlonglong(Round(info.PageSize / 1.5)));
}

void TTabSheetForm::TabClicked(int index)
{
    // A click beside the tabs arrives as -1, for which Page gives nullptr.
    if (TDataFrame* page = Page(index)) {
        FClient->setCurrentWidget(page);
        page->DoScrollInfo();
    }
}

bool TTabSheetForm::eventFilter(QObject* watched, QEvent* event)
{
    // The bar should not keep the focus, so it goes to the page's content. The event itself is not
    // consumed.
    if (watched == FScrollBar && event->type() == QEvent::FocusIn)
        if (TDataFrame* page = GetActiveFrame())
            page->FocusContent();
    return QWidget::eventFilter(watched, event);
}

void TTabSheetForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes that arrive while LoadFromStream restores the frame are not edits by the user.
    if (!FLoading)
        FModified = true;
}

void TTabSheetForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!FLoading)
        FModified = true;
}

// ---- the workspace

bool TTabSheetForm::IsModified()
{
    // The window's own flag covers layout, title and page list; each page keeps a flag for its
    // content. ClearModified has to reset both kinds.
    if (FModified)
        return true;
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i)->Modified())
            return true;
    return false;
}

void TTabSheetForm::ClearModified()
{
    FModified = false;
    for (int i = 0; i < PageCount(); ++i)
        Page(i)->ClearModified();
}

// Writes the page class name, state, normal rectangle, page count, title, page names and active
// index, then the content of each page in tab order. LoadFromStream reads exactly this sequence,
// so a change here needs the same change there.
void TTabSheetForm::SaveToStream(TStream& stream)
{
    QWidget* frame = WindowFrame(this);
    {
        TWriter w(stream);
        w.WriteString(FPageClass->className());
        // State 0 is normal, 1 minimized and 2 maximized.
        w.WriteInteger(int32_t(frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0));
        // A minimized or maximized frame saves the rectangle it would return to, not the one it
        // fills now.
        const QRect r = frame->isMaximized() || frame->isMinimized() ? frame->normalGeometry() : frame->geometry();
        for (int v : {r.left(), r.top(), r.width(), r.height()})
            w.WriteInteger(int32_t(v));
        w.WriteInteger(int32_t(PageCount()));
        w.WriteString(FTitle);
        for (int i = 0; i < PageCount(); ++i)
            w.WriteString(PageName(i).toStdString());
        w.WriteInteger(int32_t(ActiveIndex()));
    }
    for (int i = 0; i < PageCount(); ++i)
        Page(i)->SaveToStream(stream);
}

// The old pages are removed before anything is read, so an exception on the way leaves the window
// with only what was loaded up to then.
void TTabSheetForm::LoadFromStream(TStream& stream)
{
    FLoading = true;
    // Resets the flag on every way out, exceptions included; otherwise later moves and resizes
    // would never mark the window as modified.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FLoading};
    ClearPages();
    int active = -1;
    {
        TReader r(stream);
        // The class name comes from the stream and must be set and applied before AddPage, which
        // creates pages of that class.
        FPageClass = FindClass(r.ReadString(), TDataFrame::staticMetaObject).MetaObject;
        ApplyPageClass();
        const int32_t state = r.ReadInteger();
        int32_t b[4];
        for (int32_t& v : b)
            v = r.ReadInteger();
        // With 100 bytes left in the stream, a count of up to 50 passes. The check comes before
        // the loops, so a damaged count creates no pages.
        const int32_t count = r.ReadInteger();
        // Each page name takes at least two bytes, so a count beyond that is damage.
        if (count < 0 || count > (stream.GetSize() - stream.GetPosition()) / 2)
            throw EReadError("Page count of a tab sheet out of range");
        FTitle = r.ReadString();
        QWidget* frame = WindowFrame(this);
        // The normal rectangle is set before the state, so a minimized or maximized frame has it
        // to return to.
        frame->setGeometry(b[0], b[1], b[2], b[3]);
        if (state == 1)
            frame->showMinimized();
        else if (state == 2)
            frame->showMaximized();
        for (int32_t i = 0; i < count; ++i)
            AddPage();
        // AddPage gave default names, which the saved ones now replace. They are written straight
        // to the tabs because RenamePage would compare them with the remaining default names and
        // set the modified flag.
        for (int32_t i = 0; i < count; ++i)
            FTabSet->setTabText(i, QString::fromStdString(r.ReadString()));
        active = r.ReadInteger();
    }
    // Each AddPage activated its page, so a saved index out of range leaves the last page active.
    SetActiveIndex(active);
    // Content is read only after all pages exist, in the order in which it was saved.
    for (int i = 0; i < PageCount(); ++i)
        Page(i)->LoadFromStream(stream);
    if (TDataFrame* page = GetActiveFrame())
        page->FocusContent();
}

// ---- commands on the selected page

bool TTabSheetForm::CanDeleteSelection()
{
    return GetSelectedSymbolCount() > 0;
}

void TTabSheetForm::DeleteSelection()
{
    if (TDataFrame* page = GetActiveFrame()) {
        page->DeleteSelected();
        FModified = true;
    }
}

void TTabSheetForm::FormatSelection()
{
    if (TDataFrame* page = GetActiveFrame())
        page->ShowProperties();
}

int TTabSheetForm::GetSelectedSymbolCount()
{
    TDataFrame* page = GetActiveFrame();
    return page ? page->GetSelectedCount() : 0;
}

void TTabSheetForm::GetSelectedSymbols(TSymbols& symbols)
{
    if (TDataFrame* page = GetActiveFrame())
        page->GetSelectedSymbols(symbols);
}

void TTabSheetForm::AddSymbols(const TSymbols& symbols)
{
    // Without an active page the symbols are dropped and the window stays unmodified.
    if (TDataFrame* page = GetActiveFrame()) {
        page->AddSymbols(symbols);
        FModified = true;
    }
}

void TTabSheetForm::ShowSymbolProperties()
{
    if (TDataFrame* page = GetActiveFrame())
        page->ShowSymbolProperties();
}

int TTabSheetForm::GetSymbolCount()
{
    TDataFrame* page = GetActiveFrame();
    return page ? page->GetSymbolCount() : 0;
}

void TTabSheetForm::ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol)
{
    if (TDataFrame* page = GetActiveFrame())
        page->ReplaceSymbol(oldSymbol, newSymbol);
}

// ---- the grid colour scheme of the active page

bool TTabSheetForm::HasGridColorScheme()
{
    // Casting a null page gives null as well, so a window without pages answers false.
    return dynamic_cast<ISymbolGridPage*>(GetActiveFrame()) != nullptr;
}

void TTabSheetForm::GetColorScheme(TGridColorScheme& scheme)
{
    // When the active page has no symbol grid, the caller's scheme is left as it was.
    if (auto* page = dynamic_cast<ISymbolGridPage*>(GetActiveFrame()))
        page->GetColorScheme(scheme);
}

void TTabSheetForm::SetColorScheme(const TGridColorScheme& scheme)
{
    if (auto* page = dynamic_cast<ISymbolGridPage*>(GetActiveFrame())) {
        page->ApplyColorScheme(scheme);
        FModified = true;
    }
}

// ---- printing the active page's grid

// Each page of print says what it shows: the window and its page.
TGridPageHead TTabSheetForm::PrintedHead() const
{
    // Uses the shown title, so a window without a title of its own prints the page class caption,
    // as in "ABC Future Chain - Page1".
    return TGridPageHead({}, windowTitle() + " - " + PageName(ActiveIndex()));
}

void TTabSheetForm::GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                                int& minPage)
{
    TGridPageInfo info; // no pages
    if (auto* page = dynamic_cast<ISymbolGridPage*>(GetActiveFrame())) {
        const QTreeView* grid = page->Grid();
        // Cell texts and heading are made the same way as in PaintPage; if the two differed, the
        // page count worked out here might not match what is printed.
        info = GetGridPageInfo(grid, settings.MarginRect, settings.PixelsPerInch, canvas, PrintedHead(),
                               [grid](const QModelIndex& cell) { return ShownCellText(*grid, cell); });
    }
    currentPage = info.CurrentPage;
    maxPage = info.MaxPage;
    minPage = info.MinPage;
}

void TTabSheetForm::PaintPage(int pageNumber, QPainter& canvas, bool&, TQvPageSettings& settings)
{
    if (auto* page = dynamic_cast<ISymbolGridPage*>(GetActiveFrame())) {
        // Every cell as the page shows it: formatted prices, feed names,
        // the row states' words.
        const QTreeView* grid = page->Grid();
        PrintGridPage(
            grid, pageNumber, canvas, settings.MarginRect, settings.PixelsPerInch,
            [grid](const QModelIndex& cell) { return ShownCellText(*grid, cell); }, PrintedHead());
    }
}

// The dialog lists the pages; what the user picks there is not applied.
void TTabSheetForm::ShowMoveCopy()
{
    // The names are listed in tab order, so the active index passed to the dialog points at the
    // right entry.
    QStringList names;
    for (int i = 0; i < PageCount(); ++i)
        names << PageName(i);
    TMoveCopyForm form(names, ActiveIndex(), this);
    form.exec();
}
