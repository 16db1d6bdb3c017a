/*
 * Shows a tree of news categories beside a list of headlines and the text of one opened item. The
 * container delivers the newsgroups first; their names then decide which headlines are accepted
 * and get a category node, and the tree's selection decides which of them are shown. Provider
 * nodes come on a second path through TLink, which copies what the feed reports and queues it to
 * the window's thread. A double click requests a body, which is taken only while its ident is
 * still FCurrentNews.
 */
#include "marketui/NewsArchiveForm.h"

#include "base/Carrier.h"
#include "chartui/ChartMainWindow.h"
#include "core/Workspace.h"
#include "core/contract/EmptyDataFeedListener.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/NewsForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"
#include "platform/Stream.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <mutex>

// Lets a TGUID be a key in Qt's hash containers. The raw bytes are hashed, so GUIDs that compare
// equal must have the same bytes.
size_t qHash(const TGUID& ident, size_t seed) noexcept
{
    return qHashBits(&ident, sizeof ident, seed);
}

namespace {

// Holds a provider node's GUID as bytes; Qt::UserRole itself carries the names of the two fixed
// nodes.
const int GuidRole = Qt::UserRole + 1;

QByteArray GuidBytes(const TGUID& g)
{
    return QByteArray(reinterpret_cast<const char*>(&g), sizeof g);
}

// A short string of a fixed record: its length byte is clamped to the field.
std::string ShortString(const uint8_t* field, size_t max)
{
    // The text starts one byte behind its length. With max 20, a length byte of 200 still reads
    // only 20 characters.
    return std::string(reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], max));
}

// The records are packed back to back, so a record's GUID is read as bytes.
TGUID IdentOf(const TNewsgroupObject& o)
{
    TGUID g;
    std::memcpy(static_cast<void*>(&g), reinterpret_cast<const uint8_t*>(&o) + offsetof(TNewsgroupObject, Ident),
                sizeof g);
    return g;
}

} // namespace

// The window's side of the feed's extension calls.
struct TNewsArchiveForm::TLink : TEmptyDataFeedListener<IDataFeedListener2> {
    std::mutex Lock;
    TNewsArchiveForm* Form = nullptr; // guarded by Lock; cleared when the window goes

    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == IDataFeedListener::IID || iid == IDataFeedListener2::IID) {
            *obj = static_cast<IDataFeedListener2*>(this);
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // References are not counted: the form's shared pointer owns the link, so a feed that releases
    // it does not destroy it.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void ReceiveFundamental(IDataFeed2*, const char*) override {}
    void ReceiveHistoryBlock(IDataFeed*, const char*, const THistoryData*, int32_t) override {}
    // Posting never waits for the GUI thread, so holding the lock across it
    // cannot deadlock with a window that is being destroyed.
    // False when the window has gone.
    template <class F> bool Post(F deliver)
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (!Form)
            return false;
        TNewsArchiveForm* form = Form;
        // The form is also the context of the queued call, so Qt drops a call that is still
        // waiting when the form is destroyed.
        QMetaObject::invokeMethod(
            form, [form, deliver] { deliver(form); }, Qt::QueuedConnection);
        return true;
    }
    void ReceiveNewsgroupObjects(IDataFeed2* feed, const TNewsgroupObject* items, int32_t count) override
    {
        // Delivery happens after this call has returned, when the feed's array may be gone, so the
        // records are copied. A null array or a count of 0 or less gives an empty list.
        std::vector<TNewsgroupObject> copy;
        if (items && count > 0)
            copy.assign(items, items + count);
        // The nodes are queued before any content is requested. Queued calls run in order, so
        // AddCategories finds the provider nodes it looks for, even if the feed answers at once.
        if (!Post([copy](TNewsArchiveForm* form) { form->CreateProviderNodes(copy); }))
            return;
        for (const TNewsgroupObject& o : copy)
            feed->RequestNewsgroupContent(this, IdentOf(o));
    }
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID& newsgroup, const TGUID* items, int32_t count) override
    {
        std::vector<TGUID> copy;
        if (items && count > 0)
            copy.assign(items, items + count);
        Post([newsgroup, copy](TNewsArchiveForm* form) { form->AddCategories(newsgroup, copy); });
    }
};

void TNewsArchiveForm::Register()
{
    RegisterWorkspaceWindowClass<TNewsArchiveForm>();
}

// The order of the steps matters: the widgets come first, then the selection handler and the
// container's callbacks, and last the request and the first selection that set these off.
TNewsArchiveForm::TNewsArchiveForm(QWidget* owner)
    : TWorkspaceForm(owner), FContainer(new TDataFeedContainer(this)), FGroups(new QStandardItemModel(0, 2, this)),
      FRows(new TNewsListModel({{"Date", TNewsListModel::ckDate},
                                {"Headline", TNewsListModel::ckHeader},
                                {"", TNewsListModel::ckCharSet},
                                {"", TNewsListModel::ckIdent}},
                               false, NewsDateTimeText, this)),
      FLink(std::make_shared<TLink>())
{
    setObjectName("NewsArchiveForm");
    setWindowTitle("News Manager");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(708, 477);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(22));
    // Until this is set, Post delivers nothing and returns false.
    FLink->Form = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(this);
    splitter->setHandleWidth(3);
    layout->addWidget(splitter);

    trvNewsgroup = new QTreeView(splitter);
    trvNewsgroup->setObjectName("trvNewsgroup");
    trvNewsgroup->setModel(FGroups);
    trvNewsgroup->setHeaderHidden(true);
    trvNewsgroup->setFrameShape(QFrame::NoFrame);
    trvNewsgroup->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvNewsgroup->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trvNewsgroup->setColumnHidden(1, true);
    // A press on the node that is already selected changes no selection, yet it has to close an
    // open body, so eventFilter watches the presses themselves.
    trvNewsgroup->viewport()->installEventFilter(this);
    // News stays the first row and Search the last, which NewsNode and SearchNode rely on. The
    // texts begin with a space that NodeChanged trims off again.
    for (const char* name : {"News", "Search"}) {
        auto* item = new QStandardItem(QString(" ") + name);
        item->setData(QString(name), Qt::UserRole);
        FGroups->appendRow({item, new QStandardItem()});
    }

    nbkPages = new QStackedWidget(splitter);
    nbkPages->setObjectName("nbkPages");
    auto* search = new QWidget(nbkPages);
    search->setObjectName("Search");
    nbkPages->addWidget(search);
    FHeadlinePage = new QStackedWidget(nbkPages);
    FHeadlinePage->setObjectName("Headlines");
    nbkPages->addWidget(FHeadlinePage);
    splitter->setSizes({185, 520});

    trvHeadline = new QTreeView(FHeadlinePage);
    trvHeadline->setObjectName("trvHeadline");
    trvHeadline->setModel(FRows);
    trvHeadline->setRootIsDecorated(false);
    trvHeadline->setUniformRowHeights(true);
    trvHeadline->setSelectionBehavior(QAbstractItemView::SelectRows);
    trvHeadline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvHeadline->setFont(QFont("Tahoma", 8));
    trvHeadline->setSortingEnabled(true);
    trvHeadline->header()->setDefaultAlignment(Qt::AlignCenter);
    // Section -1 marks no column as sorted until the user clicks a header.
    trvHeadline->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // The date column fits the widest date and time text of the system's
    // formats (a day 28 of each month, in the evening), with the margins a
    // cell takes.
    int dateWidth = 0;
    const QFontMetrics metrics(trvHeadline->font());
    for (int month = 1; month <= 12; ++month)
        dateWidth = std::max(
            dateWidth, metrics.horizontalAdvance(NewsDateTimeText(EncodeDateTime(2028, month, 28, 22, 58, 58, 0))));
    const int margin = trvHeadline->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, trvHeadline) + 1;
    // A text width of 130 with a margin of 3 gives 130 + 6 + 4 = 140; a width of 100 gives 110, so
    // the minimum of 127 is used.
    trvHeadline->setColumnWidth(0, std::max(127, dateWidth + 2 * margin + 4));
    trvHeadline->setColumnWidth(1, 372);
    trvHeadline->setColumnHidden(2, true);
    trvHeadline->setColumnHidden(3, true);
    FHeadlinePage->addWidget(trvHeadline);
    connect(trvHeadline, &QTreeView::doubleClicked, this, &TNewsArchiveForm::OpenBody);

    pnlBody = new QWidget(FHeadlinePage);
    pnlBody->setObjectName("pnlBody");
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    auto* titleBar = new QHBoxLayout();
    auto* caption = new QLabel("Headline:", pnlBody);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    titleBar->addWidget(caption);
    lblHeadline = new QLabel(pnlBody);
    lblHeadline->setObjectName("lblHeadline");
    lblHeadline->setTextFormat(Qt::PlainText);
    titleBar->addWidget(lblHeadline, 1);
    body->addLayout(titleBar);
    memBody = NewNewsBody(pnlBody, true);
    body->addWidget(memBody, 1);
    FHeadlinePage->addWidget(pnlBody);
    FHeadlinePage->setCurrentWidget(trvHeadline);

    connect(trvNewsgroup->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Refreshed first and for every kind of node, because AddHeadline also reads the shown
        // categories for each item that arrives.
        UpdateShownCategories();
        NodeChanged();
    });

    TDataFeedContainer& c = *FContainer;
    c.OnReceiveNewsgroups = [this](TDataFeedContainer*, const std::string&, const std::vector<TNewsgroupItem>& items) {
        ContainerReceiveNewsgroups(items);
    };
    auto add = [this](TDataFeedContainer*, const std::string&, const TGUID& ident, const TGUID& category,
                      TDateTime dateTime,
                      const std::string& header) { AddHeadline(ident, category, dateTime, header); };
    // Live and past news share one handler; an item that comes both ways is added once.
    c.OnReceiveNews = add;
    c.OnReceiveNewsHistory = add;
    c.OnReceiveNewsBody = [this](TDataFeedContainer*, const std::string&, const TGUID& ident, const std::string& text) {
        // The user may have opened another item or gone back to the list before the text arrives;
        // the ident then differs and the text is dropped. OpenBody left the character set on the
        // label.
        if (ident == FCurrentNews)
            SetNewsBodyText(memBody, text, lblHeadline->property("CharSet").toInt());
    };
    // The callbacks are in place by now, so even an answer given during this call reaches them.
    c.RequestNewsgroups(OnlineFeedName());
    // This runs the selection handler, which turns on FShowAll and leaves the Search page, the
    // first one added, for the headlines.
    SelectNode(NewsNode());
}

TNewsArchiveForm::~TNewsArchiveForm()
{
    {
        // Clearing the pointer under the lock lets a running Post finish and makes later ones
        // return false. The lock is released again before the feed is called, so a callback
        // waiting for it can go on.
        std::lock_guard<std::mutex> lock(FLink->Lock);
        FLink->Form = nullptr;
    }
    if (IDataFeed* feed = NewsOnlineFeed())
        feed->UnregisterListener(FLink.get());
}

QStandardItem* TNewsArchiveForm::NewsNode() const
{
    return FGroups->item(0);
}

QStandardItem* TNewsArchiveForm::SearchNode() const
{
    return FGroups->item(FGroups->rowCount() - 1);
}

QAbstractItemModel& TNewsArchiveForm::SortedHeadlines() const
{
    // The view shows this model directly, without a proxy, so a row number of the view is also one
    // of FRows.
    return *FRows;
}

bool TNewsArchiveForm::BodyShown() const
{
    return FHeadlinePage->currentWidget() == pnlBody;
}

QString TNewsArchiveForm::PageShown() const
{
    return nbkPages->currentWidget()->objectName();
}

void TNewsArchiveForm::ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items)
{
    // Once a list is stored, further ones are ignored and the requests below are not repeated. An
    // empty answer stores nothing, so the next one is still handled.
    if (!FNewsgroups.empty())
        return;
    const std::string feed = OnlineFeedName();
    TDateTime start = 0;
    if (NewsHistoryStart(LoadHeadLinesSetting(), Now(), start))
        FContainer->RequestNewsHistory(feed, start);
    FNewsgroups = items;
    FContainer->RequestNews(feed, TNewsParams{});
    // Providers are optional: with a feed that lacks IDataFeed2 the tree keeps just its News and
    // Search nodes at the top level.
    IDataFeed* online = NewsOnlineFeed();
    IDataFeed2* feed2 = nullptr;
    if (online && online->QueryInterface(IDataFeed2::IID, reinterpret_cast<void**>(&feed2)) == S_OK && feed2)
        feed2->RequestNewsgroupObjects(FLink.get());
}

void TNewsArchiveForm::FindNewsgroup(const TGUID& category, QString& name, int& charSet) const
{
    // The defaults are set first, so an unknown category yields an empty name, which
    // AddCategoryNode takes as a refusal, and character set 1.
    name.clear();
    charSet = 1;
    for (const TNewsgroupItem& item : FNewsgroups)
        if (item.Ident == category) {
            // A name that fills its whole field has no closing zero, so the length is bounded by
            // the field.
            name = NewsText(std::string(item.Name, strnlen(item.Name, sizeof item.Name)), item.CharSet);
            charSet = item.CharSet;
            return;
        }
}

void TNewsArchiveForm::AddHeadline(const TGUID& ident, const TGUID& category, TDateTime dateTime,
                                   const std::string& header)
{
    // A category met before has its node; its character set is remembered.
    int charSet = FCategoryCharSets.value(category, -1);
    // -1 stands for a category not met before; AddCategoryNode then fills charSet in. A headline
    // whose category has no known name is dropped.
    if (charSet < 0 && !AddCategoryNode(category, charSet))
        return;
    // Duplicates are ignored.
    FRows->Add(ident, category, dateTime, header, charSet, IsCategoryShown(category));
}

bool TNewsArchiveForm::AddCategoryNode(const TGUID& category, int& charSet)
{
    QString name;
    FindNewsgroup(category, name, charSet);
    if (name.isEmpty())
        return false;
    QStandardItem* news = NewsNode();
    const QString shown = " " + name;
    bool found = false;
    // The row count means "append" until a child that sorts behind the new name is found. With
    // Bonds and Stocks present, Metals starts at 2 and gets 1 when the loop reaches Stocks. The
    // loop still runs on, looking for an equal text.
    int at = news->rowCount();
    for (int i = 0; i < news->rowCount(); ++i) {
        const QString text = news->child(i)->text();
        if (text == shown) {
            found = true;
            break;
        }
        if (at == news->rowCount() && QString::compare(text, shown, Qt::CaseInsensitive) > 0)
            at = i;
    }
    if (!found) {
        auto* node = new QStandardItem(shown);
        // The hidden second column keeps the GUID as text, from which UpdateShownCategories reads
        // it back.
        news->insertRow(at, {node, new QStandardItem(NewsIdentText(category))});
        // The node is expanded with its first child only, so later categories do not reopen a
        // branch the user has collapsed.
        if (news->rowCount() == 1)
            trvNewsgroup->expand(news->index());
    }
    FCategoryCharSets.insert(category, charSet);
    return true;
}

bool TNewsArchiveForm::IsCategoryShown(const TGUID& category) const
{
    return FShowAll || std::find(FShownCategories.begin(), FShownCategories.end(), category) != FShownCategories.end();
}

void TNewsArchiveForm::UpdateShownCategories()
{
    FShowAll = false;
    FShownCategories.clear();
    for (const QModelIndex& i : trvNewsgroup->selectionModel()->selectedRows(0)) {
        // The first top-level row is the News node, which stands for all categories.
        if (!i.parent().isValid() && i.row() == 0)
            FShowAll = true;
        const QString guid = FGroups->itemFromIndex(i.siblingAtColumn(1))
                                 ? FGroups->itemFromIndex(i.siblingAtColumn(1))->text()
                                 : QString();
        // Provider and Search nodes have an empty second column and so add no category.
        if (!guid.isEmpty())
            FShownCategories.push_back(NewsIdentOf(guid));
    }
}

void TNewsArchiveForm::RebuildHeadlines()
{
    // Cleared before the work, so a request raised during it is posted anew and not lost.
    FRebuildPosted = false;
    FRows->ShowCategories([this](const TGUID& category) { return IsCategoryShown(category); });
}

void TNewsArchiveForm::PostRebuild()
{
    // Several selection changes before the event loop turns share one rebuild, which then uses the
    // latest selection.
    if (FRebuildPosted)
        return;
    FRebuildPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { RebuildHeadlines(); }, Qt::QueuedConnection);
}

void TNewsArchiveForm::NodeChanged()
{
    const QModelIndex current = trvNewsgroup->currentIndex().siblingAtColumn(0);
    if (!current.isValid())
        return;
    const bool news = !current.parent().isValid() && current.row() == 0;
    // True for a direct child of a top-level node, that is, a category under News or under a
    // provider.
    const bool level1 = current.parent().isValid() && !current.parent().parent().isValid();
    if (news || level1) {
        nbkPages->setCurrentWidget(FHeadlinePage);
        FHeadlinePage->setCurrentWidget(trvHeadline);
        PostRebuild();
        return;
    }
    // Other nodes choose a page by object name: " Search" is trimmed to "Search" and matches. A
    // node that matches no page leaves the current one in place.
    const QString text = FGroups->itemFromIndex(current)->text().trimmed();
    for (int i = 0; i < nbkPages->count(); ++i)
        if (nbkPages->widget(i)->objectName() == text)
            nbkPages->setCurrentIndex(i);
}

void TNewsArchiveForm::SelectNode(QStandardItem* node)
{
    const QModelIndex i = node->index();
    trvNewsgroup->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A zero ident means that no body is open. A selection made from code sends no mouse press, so
    // the body is closed here as eventFilter does it for a click.
    if (FCurrentNews != TGUID{}) {
        FHeadlinePage->setCurrentWidget(trvHeadline);
        FCurrentNews = TGUID{};
    }
}

void TNewsArchiveForm::OpenBody()
{
    const QModelIndexList rows = trvHeadline->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    // The selection's order is not the order on screen, so the topmost row is searched for: of
    // rows 7, 3 and 5, row 3 is opened.
    const QModelIndex first = *std::min_element(
        rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const TNewsRow row = FRows->Row(first.row());
    // The ident and the character set are stored before the request, because the body callback
    // needs both when the answer comes.
    FCurrentNews = row.Ident;
    lblHeadline->setProperty("CharSet", row.CharSet);
    lblHeadline->setText(row.Header);
    FHeadlinePage->setCurrentWidget(pnlBody);
    FContainer->RequestNewsBody(OnlineFeedName(), FCurrentNews);
}

void TNewsArchiveForm::CreateProviderNodes(const std::vector<TNewsgroupObject>& objects)
{
    for (const TNewsgroupObject& o : objects) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&o);
        const std::string name = ShortString(bytes + offsetof(TNewsgroupObject, Name), 20);
        auto* node = new QStandardItem(" " + NewsText(name, 1));
        // AddCategories finds the node again by these bytes.
        node->setData(GuidBytes(IdentOf(o)), GuidRole);
        // Inserting before the last row keeps Search at the end, where SearchNode expects it.
        FGroups->insertRow(FGroups->rowCount() - 1, {node, new QStandardItem()});
    }
}

void TNewsArchiveForm::AddCategories(const TGUID& newsgroup, const std::vector<TGUID>& categories)
{
    const QByteArray key = GuidBytes(newsgroup);
    for (int r = 0; r < FGroups->rowCount(); ++r) {
        QStandardItem* provider = FGroups->item(r);
        // A node without a GUID gives an empty array, which never equals the key, so News and
        // Search are passed over.
        if (provider->data(GuidRole).toByteArray() != key)
            continue;
        for (const TGUID& c : categories) {
            QString name;
            int charSet = 1;
            FindNewsgroup(c, name, charSet);
            provider->appendRow({new QStandardItem(" " + name), new QStandardItem(NewsIdentText(c))});
        }
    }
}

bool TNewsArchiveForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == trvNewsgroup->viewport() && event->type() == QEvent::MouseButtonPress && FCurrentNews != TGUID{}) {
        FHeadlinePage->setCurrentWidget(trvHeadline);
        FCurrentNews = TGUID{};
    }
    // The press is passed on after the body is closed, so the tree still selects the clicked node.
    return TWorkspaceForm::eventFilter(watched, event);
}

void TNewsArchiveForm::SaveToStream(TStream& stream)
{
    TWorkspaceForm::SaveToStream(stream);
    TNewsArchiveParams params;
    // The block is written with the parameters' initial values; LoadFromStream expects it right
    // behind the base class's data.
    WritePersistent(stream, &params);
}

void TNewsArchiveForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    TNewsArchiveParams params;
    // The block is read in the order it was written, and its values end with this call.
    ReadPersistent(stream, &params);
}
