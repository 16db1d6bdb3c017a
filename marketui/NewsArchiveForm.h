#pragma once
// The news manager: the online feed's news kept in the window and browsed by
// newsgroup. Left a tree: "News" with the categories met in the news, the
// news providers with their categories, "Search"; right the headlines of the
// selected categories, over which one item's text is shown on demand.
// Registered as "TNewsArchiveForm"; its workspace state is the workspace
// window's, then an empty parameters stream.
//
// Besides its container the window is a direct listener of the online
// feed's newsgroup extension, whose calls come on the feed's thread: they
// copy what they get and post it to the window without waiting, and drop it
// once the window has gone (the pointer is cleared under FLink's lock
// before the window unregisters).
#include "core/WorkspaceForm.h"
#include "core/contract/DataFeedTypes.h"
#include "marketui/NewsListModel.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/Persistent.h"

#include <QHash>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QModelIndex;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTextEdit;
class QTreeView;
class QAbstractItemModel;
class TDataFeedContainer;

class TNewsArchiveParams : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
};

// A GUID as a QHash key: the hash of its 16 bytes.
size_t qHash(const TGUID& ident, size_t seed = 0) noexcept;

class TNewsArchiveForm : public TWorkspaceForm {
    Q_OBJECT
public:
    static void Register();

    explicit TNewsArchiveForm(QWidget* owner = nullptr);
    ~TNewsArchiveForm() override;

    TDataFeedContainer& Container() const { return *FContainer; }
    QTreeView* NewsgroupTree() const { return trvNewsgroup; }
    QTreeView* HeadlineTree() const { return trvHeadline; }
    QStandardItemModel& Newsgroups() const { return *FGroups; }
    TNewsListModel& Headlines() const { return *FRows; }
    // The list as shown (sorted when the user sorts).
    QAbstractItemModel& SortedHeadlines() const;
    QTextEdit* Body() const { return memBody; }
    QLabel* BodyHeadline() const { return lblHeadline; }
    // The body pane is in front of the headline list.
    bool BodyShown() const;
    QString PageShown() const;
    const TGUID& CurrentNews() const { return FCurrentNews; }
    int KeptCount() const { return FRows->KeptCount(); }
    // The node of the tree's "News" root and "Search" entry.
    QStandardItem* NewsNode() const;
    QStandardItem* SearchNode() const;

    void ContainerReceiveNewsgroups(const std::vector<TNewsgroupItem>& items);
    void AddHeadline(const TGUID& ident, const TGUID& category, TDateTime dateTime, const std::string& header);
    // The name and character set of a newsgroup; an empty name when absent.
    void FindNewsgroup(const TGUID& category, QString& name, int& charSet) const;
    bool IsCategoryShown(const TGUID& category) const;
    void RebuildHeadlines();
    // Selects the node (alone), as a click does, and runs the node change.
    void SelectNode(QStandardItem* node);
    // Opens the body of the first selected headline row.
    void OpenBody();
    // The provider handlers, as the posted deliveries run them.
    void CreateProviderNodes(const std::vector<TNewsgroupObject>& objects);
    void AddCategories(const TGUID& newsgroup, const std::vector<TGUID>& categories);

    // ---- IWorkspaceWindow
    bool IsModified() override { return false; }
    void ClearModified() override {}
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    struct TLink;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NodeChanged();
    void UpdateShownCategories();
    void PostRebuild();
    // The category's node under "News", added when missing; false, and no
    // node, for a category that is not in the newsgroup list.
    bool AddCategoryNode(const TGUID& category, int& charSet);

    TDataFeedContainer* FContainer;
    QTreeView* trvNewsgroup;
    QStandardItemModel* FGroups;
    QStackedWidget* nbkPages;
    QStackedWidget* FHeadlinePage;
    QTreeView* trvHeadline;
    TNewsListModel* FRows;
    QWidget* pnlBody;
    QLabel* lblHeadline;
    QTextEdit* memBody;
    QHash<TGUID, int> FCategoryCharSets; // categories with a node under "News"
    std::vector<TNewsgroupItem> FNewsgroups;
    TGUID FCurrentNews{};
    // What the selection shows, kept as the selection changes.
    bool FShowAll = false;
    std::vector<TGUID> FShownCategories;
    bool FRebuildPosted = false;
    std::shared_ptr<TLink> FLink;
};
