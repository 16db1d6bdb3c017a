#pragma once
// The workspace-sharing dialog: lists the workspaces of a space of the
// sharing store, opens one into a new workspace tab, publishes the active
// workspace, and deletes the user's own ones. A stored workspace is a
// 92-character name followed by its envelope (WorkspaceEnvelope.h).
//
// Spaces: 1 "common", 2 "shared" (one class per nick name), 3 "private" (one
// class per user). The store enforces no rights, so the dialog keeps its own
// checks: only the user's private workspaces may be overwritten or deleted.
//
// Nothing here waits for the server: every request is answered through the
// client's events, each wait has a deadline after which the user is told,
// and Cancel closes the dialog at any time. What a server lists is bounded:
// at most MaxListedWorkspaces rows (a line says the rest were left out), with
// at most ListingWindow requests of the listing under way at once.
#include "app/ObjectHolderClient.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

class IUserPrompts;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

enum TSharingSpace { ssNone = 0, ssCommon = 1, ssShared = 2, ssPrivate = 3 };
constexpr unsigned SpaceSet(TSharingSpace s)
{
    return 1u << s;
}
constexpr unsigned OpenSpaces = SpaceSet(ssCommon) | SpaceSet(ssShared) | SpaceSet(ssPrivate); // 14
constexpr unsigned PublishSpaces = SpaceSet(ssShared) | SpaceSet(ssPrivate);                   // 12

constexpr int SharedNameLength = 92;
constexpr int MaxListedWorkspaces = 2000;
constexpr int MaxListedClasses = 2000;
constexpr size_t ListingWindow = 32;
constexpr int DefaultReplyTimeoutMs = 30000;
extern const char* const NickNamePrompt;
extern const char* const WorkspaceClassPrefix; // "com.mervan.halvern.workspace."

// What the dialog needs of the main window.
struct TWorkspaceSharingHost {
    // The active workspace written as a workspace file.
    std::function<std::vector<uint8_t>()> SaveActive;
    // Opens a new workspace tab holding the file, captioned with the name
    // it was published under (Windows-1252); raises when it cannot be read.
    std::function<void(const std::vector<uint8_t>& file, const std::string& name)> OpenNew;
    IUserPrompts* Prompts = nullptr;
    // The "Nick Name" input box (NickNamePrompt), showing nick; false when
    // cancelled.
    std::function<bool(std::string& nick)> AskNickName;
    // The name of the active workspace as its tab shows it, which a publish
    // proposes until a name has been used in this run; empty when none.
    std::function<QString()> ActiveName;
};

// Forgets the name and the space used last in this run (the next showing
// starts as the first of the run does).
void ForgetLastSharingChoice();

// The name cut to 92 characters and padded with blanks (Windows-1252 bytes).
std::string PaddedSharedName(const std::string& name);
// False for a name that holds ".", "/", CR or LF (it would change the class path).
bool IsValidSharingName(const std::string& name);
// True for a non-empty run of the letters A-Z and a-z.
bool IsValidNickName(const std::string& nick);

class TfrmWorkspace : public QDialog {
    Q_OBJECT
public:
    enum TMode { wmOpen = 0, wmSave = 1 };

    TfrmWorkspace(QWidget* parent, TWorkspaceSharingHost host);
    ~TfrmWorkspace() override;

    void Setup(TMode mode, const std::string& host, uint16_t port, const std::string& userName,
               const std::string& nickName, unsigned spaces);
    const std::string& NickName() const { return FNickName; }
    TSharingSpace Space() const { return FSpace; }
    void SelectSpace(TSharingSpace space);
    void RefreshList();
    bool Busy() const { return FBusy; }
    // How long a request (or the connection) may stay unanswered.
    void SetReplyTimeout(int ms) { FReplyTimeoutMs = ms; }
    // The line under the list: what was left out, the connection's state.
    QString StatusText() const;
    // The class path of the current space (for creating, or for listing).
    std::string ClassPath(bool forCreate) const;
    TObjectHolderClient& Client() { return *FClient; }
    QTreeWidget* List() const { return lvWorkspaces; }

    void SelectWorkspace(); // OK
    void DeleteWorkspace();
    bool CanDeleteSelected() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    enum TAwaiting { awNone, awListing, awOpen, awSave, awDelete };
    void SetBusy(bool busy);
    void Await(TAwaiting what);
    void TimedOut();
    void SetStatus(const QString& text);
    // Sends what the listing still has to ask, ListingWindow at a time.
    void PumpListing();
    void AddListedObject(TOhObjectInfo o);
    void ListingDone();
    // A listing or request that failed: the busy state ends and text is shown.
    void Fail(const std::string& text);
    bool IsOwn(const QTreeWidgetItem* item) const;
    std::string NickOfClass(const std::string& className) const;
    QTreeWidgetItem* ItemOf(const TGUID& guid) const;
    void StartOpen();
    void StartSave();
    void Connected();
    void Disconnected();
    // Why the server is not reached: a name not found, a server never
    // reached (with the last error), or a connection lost.
    QString Unreachable() const;

    void ClassesEnumerated(TRequestInfo& r, const TOhClassesInfo& classes);
    void ObjectsEnumerated(TRequestInfo& r, const TOhObjectsInfo& objects);
    void ObjectGot(TRequestInfo& r, const std::string& content);
    void ClassCreated(TRequestInfo& r);
    void ObjectSaved(TRequestInfo& r);
    void ObjectDeleted(TRequestInfo& r);

    TWorkspaceSharingHost FHost;
    std::unique_ptr<TObjectHolderClient> FClient;
    std::unique_ptr<QTemporaryDir> FIconDir;
    TMode FMode = wmOpen;
    unsigned FSpaces = OpenSpaces;
    TSharingSpace FSpace = ssNone;
    std::string FUserName, FNickName;
    bool FBusy = false;
    bool FEnumerateOnConnect = false;
    bool FAdvanceWhenEmpty = false;          // the first listing of a showing moves on past an empty space
    std::unordered_set<uint32_t> FListing;   // requests of the listing still unanswered
    std::deque<std::string> FClassQueue;     // classes whose objects are still to be asked for
    std::deque<TGUID> FNameQueue;            // rows whose names are still to be asked for
    QHash<QString, QTreeWidgetItem*> FItems; // rows by GUID text
    int64_t FLeftOut = 0;                    // workspaces the listing left out (or did not ask for)
    int64_t FClassesLeftOut = 0;             // classes (owners) the listing left out
    uint32_t FWaitId = 0;                    // the open, create, update or delete request awaited
    bool FWaiting = false;
    TAwaiting FAwaiting = awNone;
    int FReplyTimeoutMs = DefaultReplyTimeoutMs;
    QTimer* FReplyTimer;
    std::string FTargetName;
    TGUID FTarget;
    std::string FLastError;      // of the connection, shown when it drops a request
    bool FHostNotFound = false;  // the last attempt found no address for the server's name
    bool FEverConnected = false; // a connection was made in this showing
    bool FRetryShown = false;    // the status line tells of a connection tried again

    QListWidget* sbSpaces;
    QTreeWidget* lvWorkspaces;
    QLineEdit* edtName;
    QProgressBar* aniFind;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* lblStatus;
};

// Entry points of the main window. ShowWorkspaceSharingDialog warns "User
// name is empty" or "Host parameter is empty" and opens nothing then;
// nickName comes back possibly changed. Returns the dialog's result.
int ShowWorkspaceSharingDialog(TfrmWorkspace::TMode mode, const std::string& host, uint16_t port,
                               const std::string& userName, unsigned spaces, std::string& nickName,
                               TWorkspaceSharingHost sharingHost, QWidget* parent = nullptr);
