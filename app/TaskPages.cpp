#include "app/TaskPages.h"

#include "app/SharingCommands.h"
#include "app/TaskPane.h"
#include "chartui/ChartInspectorFrame.h"
#include "app/WorkspaceTabs.h"
#include "core/ApplicationData.h"
#include "core/host/FeedRegistry.h"
#include "core/WindowHelpers.h"
#include "platform/DateTime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// ---- Start With

TStartWithFrame::TStartWithFrame(QWidget* owner, TWorkspaceTabs* tabs) : QWidget(owner), FTabs(tabs)
{
    setObjectName("StartWithFrame");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("<b>New</b>", this));
    // The links take their captions and their behaviour from the commands.
    for (const char* name : {"actNewWorkspace", "actNewQuotes", "actNewChart"}) {
        auto* link = new QPushButton(this);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        QAction* action = tabs ? tabs->Action(name) : nullptr;
        if (action) {
            link->setText(action->text().remove('&'));
            connect(link, &QPushButton::clicked, action, &QAction::trigger);
        } else {
            link->setText(name == std::string("actNewQuotes") ? "New Quotes" : "New Chart");
            link->setEnabled(false); // the window comes with its own command
        }
        layout->addWidget(link);
    }
    layout->addWidget(new QLabel("<b>Last Used</b>", this));
    FLastUsed = new QWidget(this);
    FLastUsed->setObjectName("LastUsed");
    new QVBoxLayout(FLastUsed);
    layout->addWidget(FLastUsed);
    layout->addStretch(1);
    FillLastUsed();
}

void TStartWithFrame::FillLastUsed()
{
    for (QWidget* w : FLastUsed->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete w;
    if (!FTabs)
        return;
    for (const std::string& entry : FTabs->RecentFiles()) {
        auto* link = new QPushButton(QString::fromStdString(entry), FLastUsed);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet("color: blue; text-align: left;");
        connect(link, &QPushButton::clicked, this, [this, entry] { FTabs->OpenRecentFile(entry); });
        FLastUsed->layout()->addWidget(link);
    }
}

// ---- Journal

struct TJournalFrame::TListener : IUpdateListener {
    TJournalFrame* Frame;
    explicit TListener(TJournalFrame* f) : Frame(f) {}
    void UpdateNotify() override { Frame->Update(); }
};

TJournalFrame::TJournalFrame(QWidget* owner, TJournalMessages* journal, TJournalLayout layout)
    : QWidget(owner), FJournal(journal), trvJournal(new QTreeWidget(this)), FDateColumn(layout == jlPage ? 1 : 0),
      FMessageColumn(layout == jlPage ? 0 : 1)
{
    setObjectName("JournalFrame");
    trvJournal->setObjectName("trvJournal");
    trvJournal->setColumnCount(2);
    trvJournal->setRootIsDecorated(false);
    if (layout == jlPage) {
        trvJournal->setHeaderHidden(true);
        trvJournal->setHeaderLabels({"Message", "Date"});
        trvJournal->setColumnHidden(FDateColumn, true);
    } else {
        trvJournal->setHeaderLabels({"Date", "Message"});
        trvJournal->headerItem()->setTextAlignment(0, Qt::AlignCenter);
        trvJournal->headerItem()->setTextAlignment(1, Qt::AlignCenter);
        trvJournal->setSelectionMode(QAbstractItemView::ExtendedSelection);
        trvJournal->setSortingEnabled(true);
        trvJournal->sortByColumn(-1, Qt::AscendingOrder); // the journal's order until a header is clicked
    }
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(trvJournal);
    if (FJournal) {
        FListener = std::make_shared<TListener>(this);
        FJournal->Notifier().AddListener(FListener);
    }
    Fill();
    if (layout == jlWindow)
        trvJournal->resizeColumnToContents(FDateColumn);
}

TJournalFrame::~TJournalFrame()
{
    if (FJournal && FListener)
        FJournal->Notifier().RemoveListener(FListener.get());
}

QTreeWidgetItem* TJournalFrame::NewRow(int index, const TJournalMessage* m)
{
    auto* row = new QTreeWidgetItem;
    row->setText(FMessageColumn, m->Text);
    // Sorted as text, this form keeps the order of time.
    // From the date's fields: a local QDateTime would look up the time zone
    // for every row.
    int y, mo, d, h, mi, sec, ms;
    DecodeDateTime(m->Created, y, mo, d, h, mi, sec, ms);
    row->setText(FDateColumn, QDate(y, mo, d).toString(Qt::ISODate) + ' ' + QTime(h, mi, sec).toString(Qt::ISODate));
    row->setData(0, Qt::UserRole, m->Kind); // the image of the message's kind
    trvJournal->insertTopLevelItem(index, row);
    return row;
}

void TJournalFrame::Fill()
{
    trvJournal->setUpdatesEnabled(false);
    trvJournal->clear();
    FRows.clear();
    for (int i = 0; FJournal && i < FJournal->Count(); ++i) {
        const TJournalMessage* m = FJournal->GetItem(i);
        FRows.push_back({m->Serial, NewRow(trvJournal->topLevelItemCount(), m)});
    }
    trvJournal->setUpdatesEnabled(true);
}

void TJournalFrame::Update()
{
    // The journal puts new messages in front and drops its oldest: when the
    // rows shown are the journal's messages after the first k, the k new
    // rows go on top and the dropped ones go; anything else refills.
    const int n = FJournal ? FJournal->Count() : 0;
    const int shown = int(FRows.size());
    int k = -1;
    if (n > 0 && shown > 0 && FRows.front().Serial != 0)
        for (int i = 0; i < n; ++i)
            if (FJournal->GetItem(i)->Serial == FRows.front().Serial) {
                k = i;
                break;
            }
    const int overlap = k < 0 ? 0 : std::min(shown, n - k);
    // Serials are unique and the journal keeps the order of its messages,
    // so matching ends of the overlap mean the whole overlap matches.
    if (k < 0 || FRows[size_t(overlap - 1)].Serial != FJournal->GetItem(k + overlap - 1)->Serial) {
        Fill();
        return;
    }
    trvJournal->setUpdatesEnabled(false);
    while (int(FRows.size()) > overlap) {
        delete FRows.back().Row;
        FRows.pop_back();
    }
    for (int i = k - 1; i >= 0; --i) {
        const TJournalMessage* m = FJournal->GetItem(i);
        FRows.push_front({m->Serial, NewRow(0, m)});
    }
    trvJournal->setUpdatesEnabled(true);
}

TJournalForm::TJournalForm(QWidget* owner, TJournalMessages* journal, std::function<QList<QAction*>()> popupActions)
    : QWidget(owner), FFrame(new TJournalFrame(this, journal, jlWindow)), FPopupActions(std::move(popupActions))
{
    setObjectName("JournalForm");
    setWindowTitle("Journal");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(FFrame);
    resize(560, 300);
    QTreeWidget* grid = FFrame->Grid();
    grid->viewport()->installEventFilter(this);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        if (std::unique_ptr<QMenu> menu = PopupMenu(); !menu->isEmpty())
            menu->exec(grid->viewport()->mapToGlobal(at));
    });
}

std::unique_ptr<QMenu> TJournalForm::PopupMenu() const
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("pmnJournal");
    if (FPopupActions)
        for (QAction* a : FPopupActions()) {
            if (a)
                menu->addAction(a);
            else
                menu->addSeparator();
        }
    return menu;
}

// A click in the grid brings the window to the front.
bool TJournalForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == FFrame->Grid()->viewport()) {
        QWidget* frame = WindowFrame(this);
        frame->raise();
        frame->activateWindow();
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The small pages

namespace {

QWidget* Empty(QWidget* owner, const char* name)
{
    auto* w = new QWidget(owner);
    w->setObjectName(name);
    return w;
}

// A search form without a search behind it.
QWidget* SearchFrame(QWidget* owner)
{
    auto* w = new QWidget(owner);
    w->setObjectName("SearchFrame");
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel("Mask:", w));
    auto* mask = new QComboBox(w);
    mask->setEditable(true);
    mask->setMaxCount(4);
    layout->addWidget(mask);
    auto* include = new QCheckBox("Include", w);
    include->setChecked(true);
    layout->addWidget(include);
    layout->addWidget(new QCheckBox("Start with", w));
    auto* categories = new QCheckBox("Categories", w);
    auto* categoryPanel = new QWidget(w);
    auto* cl = new QVBoxLayout(categoryPanel);
    for (const char* c : {"Stock", "Mutual Fund", "Bond", "Future", "Warrant", "Index"})
        cl->addWidget(new QCheckBox(c, categoryPanel));
    categoryPanel->hide();
    QObject::connect(categories, &QCheckBox::toggled, categoryPanel, &QWidget::setVisible);
    layout->addWidget(categories);
    layout->addWidget(categoryPanel);
    auto* feeds = new QCheckBox("Data Feeds", w);
    auto* feedList = new QListWidget(w);
    std::vector<std::string> names;
    ListDataFeeds(names);
    for (const std::string& n : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(n), feedList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    feedList->hide();
    QObject::connect(feeds, &QCheckBox::toggled, feedList, &QWidget::setVisible);
    layout->addWidget(feeds);
    layout->addWidget(feedList);
    layout->addWidget(new QPushButton("Start", w));
    auto* stop = new QPushButton("Stop", w);
    stop->setEnabled(false);
    layout->addWidget(stop);
    layout->addStretch(1);
    return w;
}

} // namespace

void RegisterAppTaskPages(TWorkspaceTabs* tabs, TJournalMessages* journal)
{
    RegisterTaskPage(WorkspaceInspectorPage, "Workspace Inspector",
                     [](QWidget* o) { return Empty(o, "WorkspaceInspectorFrame"); });
    RegisterTaskPage(ChartInspectorPage, ChartInspectorCaption(),
                     [](QWidget* o) -> QWidget* { return new TChartInspectorFrame(o); });
    RegisterTaskPage(StartWithPage, "Start With", [tabs](QWidget* o) { return new TStartWithFrame(o, tabs); });
    RegisterTaskPage(SearchPage, "Search", [](QWidget* o) { return SearchFrame(o); });
    RegisterTaskPage(AnalysisToolsPage, "Analysis Tools", [](QWidget* o) -> QWidget* {
        auto* tree = new QTreeWidget(o);
        tree->setObjectName("AnalysisTechniqueFrame");
        tree->setHeaderHidden(true);
        return tree;
    });
    RegisterTaskPage(JournalPage, "Journal", [journal](QWidget* o) { return new TJournalFrame(o, journal); });
    RegisterTaskPage(CalendarPage, "Calendar", [](QWidget* o) -> QWidget* {
        auto* c = new QCalendarWidget(o);
        c->setObjectName("CalendarFrame");
        c->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        return c;
    });
    RegisterWorkgroupPage();
}
