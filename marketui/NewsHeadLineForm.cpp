/*
 * Lists the feed's headlines as they arrive and opens the body of the one chosen. The constructor
 * hooks up the container and asks for the newsgroups; their arrival starts the history or live
 * news, and the end of the history starts the live news. History and live items alike go through
 * AddHeadLine, where the ticks in FParams.NewsOptions decide what enters the list model. Those
 * options are shared with the filter menu and saved with the workspace. Enter, a double click and
 * the menu all end in ShowNewsBody.
 */
#include "marketui/NewsHeadLineForm.h"

#include "base/Carrier.h"
#include "base/controls/QvPrinter.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

TNewsDataParams::TNewsDataParams(QObject* parent) : TPersistent(parent)
{
    Scheme.FirstColor = MakeColor(0xFFFFFF);
    Scheme.SecondColor = MakeColor(0xFFFFFF);
    Scheme.DataAlignment = TGridColorScheme::taLeftJustify;
}

void THeadLineForm::Register()
{
    RegisterWorkspaceWindowClass<THeadLineForm>();
}

THeadLineForm::THeadLineForm(QWidget* owner)
    : TNewsForm(owner), FContainer(new TDataFeedContainer(this)),
      FRows(new TNewsListModel(
          {{"Headline", TNewsListModel::ckHeader}, {"Time", TNewsListModel::ckDate}, {"", TNewsListModel::ckCharSet}},
          true, NewsTimeText, this))
{
    SetUpForm("HeadLineForm", "HeadLines", QSize(616, 403), 4);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel("  HeadLines News ", this);
    caption->setObjectName("lblCaption");
    FCaption = caption;
    caption->setFixedHeight(33);
    QFont bold("Tahoma", 8);
    bold.setBold(true);
    caption->setFont(bold);
    caption->setStyleSheet("color: #400080; border-bottom: 1px solid #9B9BFF;");
    layout->addWidget(caption);
    FWaiting = new QLabel("Waiting for news...", this);
    FWaiting->setObjectName("pnlWaiting");
    FWaiting->setAlignment(Qt::AlignCenter);
    layout->addWidget(FWaiting, 1);
    trvHeadLine = new QTreeView(this);
    trvHeadLine->setObjectName("trvHeadLine");
    trvHeadLine->setModel(FRows);
    trvHeadLine->setHeaderHidden(true);
    trvHeadLine->setRootIsDecorated(false);
    trvHeadLine->setUniformRowHeights(true);
    trvHeadLine->setSelectionBehavior(QAbstractItemView::SelectRows);
    trvHeadLine->setTextElideMode(Qt::ElideRight);
    trvHeadLine->setFrameShape(QFrame::NoFrame);
    trvHeadLine->setContentsMargins(11, 0, 0, 0);
    trvHeadLine->setFont(QFont("Tahoma", 8));
    trvHeadLine->header()->setStretchLastSection(false);
    trvHeadLine->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trvHeadLine->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    trvHeadLine->setColumnWidth(1, 80);
    trvHeadLine->setColumnHidden(2, true);
    trvHeadLine->setContextMenuPolicy(Qt::DefaultContextMenu);
    // The tree has the focus once it is shown, so Enter and the context menu reach this window
    // through the filter, not through its own handlers.
    trvHeadLine->installEventFilter(this);
    // The tree and the waiting label share the same place; the first accepted headline swaps them
    // in AddHeadLine.
    trvHeadLine->hide();
    layout->addWidget(trvHeadLine, 1);
    FRows->BoldUnread = true;
    connect(trvHeadLine, &QTreeView::doubleClicked, this, [this] { ShowNewsBody(); });
    FontFromQFont(FParams.Font, trvHeadLine->font());

    TDataFeedContainer& c = *FContainer;
    c.OnReceiveNewsgroups = [this](TDataFeedContainer*, const std::string&, const std::vector<TNewsgroupItem>& items) {
        ContainerReceiveNewsgroups(items);
    };
    // One handler serves live news and history, so both meet the same tick filter and the same
    // refusal of duplicates.
    auto add = [this](TDataFeedContainer*, const std::string&, const TGUID& ident, const TGUID& category,
                      TDateTime dateTime,
                      const std::string& header) { AddHeadLine(ident, category, dateTime, header); };
    c.OnReceiveNews = add;
    c.OnReceiveNewsHistory = add;
    // Painting stops for the whole batch. AddHeadLine also reads this state and does not scroll
    // for each item; the handler below scrolls once at the end.
    c.BeforeReceiveNewsHistory = [this](TDataFeedContainer*) { trvHeadLine->setUpdatesEnabled(false); };
    c.AfterReceiveNewsHistory = [this](TDataFeedContainer*) {
        trvHeadLine->setUpdatesEnabled(true);
        if (FRows->Count() > 0)
            trvHeadLine->scrollToTop();
        FContainer->RequestNews(OnlineFeedName(), TNewsParams{});
    };
    // Asked last, when the handlers that deal with the answer are in place.
    c.RequestNewsgroups(OnlineFeedName());
}

THeadLineForm::~THeadLineForm() = default;

QString THeadLineForm::PrintedTitle() const
{
    return FCaption->text().trimmed();
}

void THeadLineForm::ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items)
{
    const std::string feed = OnlineFeedName();
    TDateTime start = 0;
    // News is requested before the options are looked at, so a window with restored options gets
    // its headlines too. Without a history start, live news is asked for at once.
    if (NewsHistoryStart(LoadHeadLinesSetting(), Now(), start))
        FContainer->RequestNewsHistory(feed, start); // live news follows the history's end
    else
        FContainer->RequestNews(feed, TNewsParams{});
    if (FParams.NewsOptions.Count() > 0)
        return; // options read from a workspace keep their ticks
    for (const TNewsgroupItem& item : items) {
        TNewsgroupOption* o = FParams.NewsOptions.Add();
        // The name is a fixed array that may be full with no closing zero; strnlen stops at its
        // end in that case.
        o->Name = NewsText(std::string(item.Name, strnlen(item.Name, sizeof item.Name)), item.CharSet);
        o->Ident = item.Ident;
        o->CharSet = item.CharSet;
        o->Checked = true;
    }
}

bool THeadLineForm::AddHeadLine(const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                const std::string& header)
{
    const TNewsgroupOption* option = FindNewsgroupOption(FParams.NewsOptions, category);
    // A category without an option is dropped like an unticked one. The item never reaches the
    // model, so ticking the newsgroup later does not bring this headline back.
    if (!option || !option->Checked)
        return false;
    // The list keeps the newest headlines, cleared ones too, and refuses
    // one it keeps already.
    if (!FRows->Add(ident, category, dateTime, header, option->CharSet))
        return false;
    if (trvHeadLine->updatesEnabled())
        trvHeadLine->scrollToTop();
    // Gives Enter a row to act on when none is current; a row the user has chosen is left alone.
    if (!trvHeadLine->currentIndex().isValid())
        trvHeadLine->setCurrentIndex(FRows->index(0, 0));
    // isHidden tells of the tree's own hide call, not of whether the window is on screen, so the
    // swap also works while the window itself is not shown.
    if (trvHeadLine->isHidden()) {
        FWaiting->hide();
        trvHeadLine->show();
        // The window can hold the focus while it waits; it is handed on so that the arrow keys
        // work in the list.
        if (hasFocus())
            trvHeadLine->setFocus();
    }
    return true;
}

void THeadLineForm::ShowNewsBody()
{
    const QModelIndex current = trvHeadLine->currentIndex();
    if (!current.isValid())
        return;
    const int i = current.row();
    // A copy, so the values hold even if rows move while the body window is being found or
    // created.
    const TNewsRow row = FRows->Row(i);
    std::vector<QWidget*> windows;
    if (NewsWindowHost().Windows)
        windows = NewsWindowHost().Windows();
    // Only windows of the active workspace count: an item open in another workspace gets a second
    // window here. With no InActiveWorkspace hook set, the whole list stays.
    std::erase_if(windows, [](QWidget* w) {
        return NewsWindowHost().InActiveWorkspace && !NewsWindowHost().InActiveWorkspace(w);
    });
    // Marked before the search, so the headline loses its unread look whether a window is raised
    // or a new one made.
    FRows->SetRead(i);
    if (TNewsBodyForm* open = TNewsBodyForm::Find(windows, row.Ident)) {
        ShowNewsWindow(open);
        return;
    }
    // The lambda refers to the local row, so it has to run before this method returns.
    CreateNewsWindow("TNewsBodyForm", [&row](QWidget* owner) -> QWidget* {
        return TNewsBodyForm::CreateForNews(owner, row.CharSet, row.Ident, row.DateTime, row.Header);
    });
}

void THeadLineForm::keyPressEvent(QKeyEvent* event)
{
    // Serves Enter while the window itself has the focus; with no current row, ShowNewsBody does
    // nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        ShowNewsBody();
    else
        TNewsForm::keyPressEvent(event);
}

void THeadLineForm::ClearHeadLines()
{
    // The rows go; their items stay kept, so a headline seen before is not
    // shown again.
    FRows->ShowCategories([](const TGUID&) { return false; });
}

void THeadLineForm::ChangeHeadLineFont()
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, trvHeadLine->font(), this);
    if (!ok)
        return;
    trvHeadLine->setFont(f);
    // A font change causes no move or resize of the window, so the flag is set by hand.
    // FParams.Font takes the new font only when the window is saved.
    FModified = true;
}

void THeadLineForm::ShowPopup(const QPoint& globalPos)
{
    setFocus();
    // The main window's headline menu when there is one, else the window's own.
    if (QMenu* shared = window()->findChild<QMenu*>("pmnHeadline")) {
        shared->exec(globalPos);
        return;
    }
    // The menu can live on the stack because exec returns only after it has closed.
    QMenu menu(this);
    menu.setObjectName("pmnHeadline");
    connect(menu.addAction("Show Body"), &QAction::triggered, this, &THeadLineForm::ShowNewsBody);
    connect(menu.addAction("Font..."), &QAction::triggered, this, &THeadLineForm::ChangeHeadLineFont);
    QMenu* filter = menu.addMenu("News Filter");
    // The menu works on the window's own options, the ones AddHeadLine looks up for each arriving
    // headline.
    FillNewsFilterMenu(*filter, FParams.NewsOptions);
    connect(menu.addAction("Clear"), &QAction::triggered, this, &THeadLineForm::ClearHeadLines);
    menu.addSeparator();
    connect(menu.addAction("Close Window"), &QAction::triggered, this, [this] { WindowFrame(this)->close(); });
    menu.exec(globalPos);
}

bool THeadLineForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == trvHeadLine) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ShowNewsBody();
                // Returning true keeps the event from the tree, which would otherwise handle the
                // key as well.
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu) {
            ShowPopup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return TNewsForm::eventFilter(watched, event);
}

void THeadLineForm::SaveToStream(TStream& stream)
{
    // The tree holds the font in use, so it is copied into the parameters just before they are
    // written.
    FontFromQFont(FParams.Font, trvHeadLine->font());
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, &FParams);
}

void THeadLineForm::LoadFromStream(TStream& stream)
{
    // Read in the order SaveToStream writes. The font then has to be put on the tree by hand,
    // while the ticks take effect by themselves with the next headline.
    TWorkspaceForm::LoadFromStream(stream);
    ReadPersistent(stream, &FParams);
    trvHeadLine->setFont(FParams.Font.ToQFont());
    // Loading is no change by the user, so whatever set the flag on the way is undone here.
    FModified = false;
}
