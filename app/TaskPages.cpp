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
#include <QAbstractTableModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <numeric>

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

// The messages shown, in the order shown: the journal's order (newest
// first) until a header is clicked, then the order of that column, where a
// new message goes to its place. The grid hears of each row inserted or
// removed, never of a reset, except when the journal changed otherwise
// than by new messages on top and old ones dropped.
class TJournalModel : public QAbstractTableModel {
public:
    TJournalModel(QObject* parent, int dateColumn, int messageColumn)
        : QAbstractTableModel(parent), FDateColumn(dateColumn), FMessageColumn(messageColumn)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(FRows.size()))
            return {};
        const TRow& row = FRows[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return index.column() == FMessageColumn ? QVariant(row.Text) : QVariant(DateText(row.Created));
        if (role == Qt::UserRole && index.column() == 0)
            return row.Kind; // the image of the message's kind
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return section == FMessageColumn ? "Message" : "Date";
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }

    // Column -1 is the journal's order.
    void sort(int column, Qt::SortOrder order) override
    {
        FSortColumn = column;
        FSortOrder = order;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> place(FRows.size());
        std::iota(place.begin(), place.end(), 0);
        std::sort(place.begin(), place.end(),
                  [this](int a, int b) { return Before(FRows[size_t(a)], FRows[size_t(b)]); });
        std::deque<TRow> sorted;
        std::vector<int> newRow(place.size());
        for (size_t i = 0; i < place.size(); ++i) {
            sorted.push_back(std::move(FRows[size_t(place[i])]));
            newRow[size_t(place[i])] = int(i);
        }
        FRows = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex& i : from)
            to << index(newRow[size_t(i.row())], i.column());
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    void Fill(const TJournalMessages* journal)
    {
        beginResetModel();
        FRows.clear();
        FShown.clear();
        const int n = journal ? journal->Count() : 0;
        FNextSeq = uint64_t(n) + 1;
        for (int i = 0; i < n; ++i) {
            const TJournalMessage* m = journal->GetItem(i);
            FRows.push_back({m->Serial, uint64_t(n - i), m->Text, m->Created, m->Kind});
            FShown.push_back(FRows.back());
        }
        if (FSortColumn >= 0)
            std::sort(FRows.begin(), FRows.end(), [this](const TRow& a, const TRow& b) { return Before(a, b); });
        endResetModel();
    }

    void Update(const TJournalMessages* journal)
    {
        // The journal puts new messages in front and drops its oldest: when
        // the rows shown are the journal's messages after the first k, the k
        // new rows are inserted and the dropped ones removed; anything else
        // refills.
        const int n = journal ? journal->Count() : 0;
        const int shown = int(FShown.size());
        int k = -1;
        if (n > 0 && shown > 0)
            for (int i = 0; i < n; ++i)
                if (journal->GetItem(i)->Serial == FShown.front().Serial) {
                    k = i;
                    break;
                }
        const int overlap = k < 0 ? 0 : std::min(shown, n - k);
        // Serials are unique and the journal keeps the order of its
        // messages, so matching ends of the overlap mean the whole overlap
        // matches.
        if (k < 0 || FShown[size_t(overlap - 1)].Serial != journal->GetItem(k + overlap - 1)->Serial) {
            Fill(journal);
            return;
        }
        while (int(FShown.size()) > overlap) {
            RemoveRow(FShown.back());
            FShown.pop_back();
        }
        for (int i = k - 1; i >= 0; --i) {
            const TJournalMessage* m = journal->GetItem(i);
            FShown.push_front({m->Serial, FNextSeq++, m->Text, m->Created, m->Kind});
            InsertRow(FShown.front());
        }
    }

private:
    struct TRow {
        uint64_t Serial;
        uint64_t Seq; // grows with every row shown: the journal's order is Seq descending
        QString Text;
        double Created;
        int Kind;
    };

    // Sorted as text, this form keeps the order of time. From the date's
    // fields: a local QDateTime would look up the time zone for every row.
    static QString DateText(double created)
    {
        int y, mo, d, h, mi, sec, ms;
        DecodeDateTime(created, y, mo, d, h, mi, sec, ms);
        return QDate(y, mo, d).toString(Qt::ISODate) + ' ' + QTime(h, mi, sec).toString(Qt::ISODate);
    }

    // a is shown above b in the order chosen; rows equal in the column
    // chosen keep the journal's order (newest first). The order is total, so
    // a row is found by a binary search of its own values.
    bool Before(const TRow& a, const TRow& b) const
    {
        if (FSortColumn >= 0) {
            const bool asc = FSortOrder == Qt::AscendingOrder;
            if (FSortColumn == FMessageColumn) {
                if (a.Text != b.Text)
                    return asc == (a.Text < b.Text);
            } else if (a.Created != b.Created) {
                return asc == (a.Created < b.Created);
            }
        }
        return a.Seq > b.Seq;
    }

    // The place of a row in FRows: the first row not shown above it.
    std::deque<TRow>::iterator Place(const TRow& row)
    {
        return std::lower_bound(FRows.begin(), FRows.end(), row,
                                [this](const TRow& a, const TRow& b) { return Before(a, b); });
    }

    void InsertRow(TRow row)
    {
        const auto at = Place(row);
        const int r = int(at - FRows.begin());
        beginInsertRows({}, r, r);
        FRows.insert(at, std::move(row));
        endInsertRows();
    }

    // Found by its values, in a time that does not grow with the rows shown
    // under any order: unsorted, or sorted by date, the oldest row lies at
    // one end, where the erase moves nothing.
    void RemoveRow(const TRow& row)
    {
        const auto at = Place(row);
        if (at == FRows.end() || at->Serial != row.Serial)
            return;
        const int r = int(at - FRows.begin());
        beginRemoveRows({}, r, r);
        FRows.erase(at);
        endRemoveRows();
    }

    const int FDateColumn, FMessageColumn;
    std::deque<TRow> FRows;
    // The rows shown, in the journal's order.
    std::deque<TRow> FShown;
    uint64_t FNextSeq = 1;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

struct TJournalFrame::TListener : IUpdateListener {
    TJournalFrame* Frame;
    explicit TListener(TJournalFrame* f) : Frame(f) {}
    void UpdateNotify() override { Frame->Update(); }
};

TJournalFrame::TJournalFrame(QWidget* owner, TJournalMessages* journal, TJournalLayout layout)
    : QWidget(owner), FJournal(journal),
      FModel(new TJournalModel(this, layout == jlPage ? 1 : 0, layout == jlPage ? 0 : 1)),
      trvJournal(new QTreeView(this))
{
    setObjectName("JournalFrame");
    trvJournal->setObjectName("trvJournal");
    trvJournal->setModel(FModel);
    trvJournal->setRootIsDecorated(false);
    trvJournal->setUniformRowHeights(true);
    trvJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int dateColumn = layout == jlPage ? 1 : 0;
    if (layout == jlPage) {
        trvJournal->setHeaderHidden(true);
        trvJournal->setColumnHidden(dateColumn, true);
    } else {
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
        trvJournal->resizeColumnToContents(dateColumn);
}

TJournalFrame::~TJournalFrame()
{
    if (FJournal && FListener)
        FJournal->Notifier().RemoveListener(FListener.get());
}

void TJournalFrame::Fill()
{
    FModel->Fill(FJournal);
}

void TJournalFrame::Update()
{
    FModel->Update(FJournal);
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
    QTreeView* grid = FFrame->Grid();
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
