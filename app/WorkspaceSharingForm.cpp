/*
 * Runs a dialog that lists the workspaces kept on a sharing server and opens, publishes or deletes
 * one of them. Setup has to come before the dialog is shown, because showEvent picks the first
 * space from what Setup stored and starts the listing. A listing goes from classes to their
 * objects to the objects' names, with PumpListing sending the next requests as replies come in and
 * ListingDone closing it. An open, publish or delete instead waits for a single request id in
 * FWaitId. One timer watches both kinds of wait, and failures end in Fail, which makes the dialog
 * usable again.
 */
#include "app/WorkspaceSharingForm.h"

#include "app/WorkspaceEnvelope.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"

#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// Start of the class paths on the server; ClassPath appends the space and, where there is one, the
// owner. Changing it would make workspaces already published unreachable.
const char* const WorkspaceClassPrefix = "com.mervan.halvern.workspace.";
const char* const NickNamePrompt = "Please specify your nick name (letters A..Z and a..z only):";

namespace {

// Indexed by TSharingSpace, so the order must follow the enum. The words are also parts of class
// paths on the server, not only text for messages.
const char* const SpaceNames[] = {"(none)", "common", "shared", "private"};
// Both roles sit on column 0 of a workspace row: the GUID as text, and the name of the class that
// holds the object.
constexpr int GuidRole = Qt::UserRole;
constexpr int ClassRole = Qt::UserRole + 1;

// The name and the space used last in this run of the program.
std::string& LastName()
{
    // A function-local static outlives the dialog, so the next one can propose the same name. It
    // holds code page bytes, not UTF-8.
    static std::string name;
    return name;
}

TSharingSpace& LastSpace()
{
    static TSharingSpace space = ssNone;
    return space;
}

QString Seconds(int ms)
{
    // Rounds up, so a short wait is not shown as zero: 1 ms gives "1 s", 1500 ms gives "2 s", and
    // 2000 ms stays "2 s".
    return QString::number((ms + 999) / 1000) + " s";
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    // A string of blanks only, or an empty one, ends here; the substr below needs a first
    // character that is not blank.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool SameText(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string Replace(std::string text, const std::string& value)
{
    // Only the first "%s" is filled in and the inserted value is not scanned again, so a workspace
    // name that itself contains "%s" comes out unchanged.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

void ForgetLastSharingChoice()
{
    LastName().clear();
    LastSpace() = ssNone;
}

// Gives exactly SharedNameLength bytes: a longer name is cut, a shorter one filled with blanks.
// The fixed size lets a listing read just the name at the start of an object, and an open or an
// overwrite begin right behind it.
std::string PaddedSharedName(const std::string& name)
{
    std::string padded = name.substr(0, SharedNameLength);
    padded.resize(SharedNameLength, ' ');
    return padded;
}

// A dot separates the parts of a class path and a slash ends the path of a listing, so a name such
// as "a.b" would read as two parts. An empty name passes; callers that need one must check for
// that themselves.
bool IsValidSharingName(const std::string& name)
{
    return name.find_first_of("./\r\n") == std::string::npos;
}

bool IsValidNickName(const std::string& nick)
{
    // The empty test is needed because all_of is true for an empty range. Comparing with plain
    // ranges keeps accented letters out, whatever the locale.
    return !nick.empty() && std::all_of(nick.begin(), nick.end(),
                                        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

TfrmWorkspace::TfrmWorkspace(QWidget* parent, TWorkspaceSharingHost host)
    : QDialog(parent), FHost(std::move(host)), FClient(std::make_unique<TObjectHolderClient>())
{
    setObjectName("frmWorkspace");
    FClient->AutoReconnect = true;
    // The client's events run in the GUI thread (its reads are synchronised);
    // its connection events come from its own thread and are posted here.
    FClient->OnReady = [this](TObjectHolderClient&) {
        // Naming this form as the context makes Qt drop the queued call if the form is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this] { Connected(); }, Qt::QueuedConnection);
    };
    FClient->OnDisconnected = [this](TXvCustomIPClient*, bool) {
        QMetaObject::invokeMethod(
            this, [this] { Disconnected(); }, Qt::QueuedConnection);
    };
    // Posted after the error and the disconnection of the attempt, so the
    // line tells what that attempt met.
    FClient->OnReconnectScheduled = [this](TXvCustomIPClient*, uint32_t delayMs) {
        QMetaObject::invokeMethod(
            this,
            [this, delayMs] {
                SetStatus(Unreachable() + "; trying again in " + Seconds(int(delayMs)) + ".");
                // Must follow SetStatus, which clears the flag. Connected wipes the status line
                // only while the flag is set, so it does not remove some other message.
                FRetryShown = true;
            },
            Qt::QueuedConnection);
    };
    FClient->OnError = [this](TXvCustomIPClient*, std::exception_ptr e, bool& handled) {
        handled = true;
        bool unknownHost = false;
        std::string text;
        try {
            // Rethrown only to learn its type: an unknown host gets its own wording in
            // Unreachable. The text is copied into the posted call, which runs after this handler
            // has returned.
            std::rethrow_exception(e);
        } catch (const EUnknownHost& x) {
            unknownHost = true;
            text = x.what();
        } catch (const std::exception& x) {
            text = x.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, text, unknownHost] {
                FLastError = text;
                FHostNotFound = unknownHost;
            },
            Qt::QueuedConnection);
    };
    // The handlers below match a reply by its request id, against FListing for listings and
    // FWaitId for the single actions, and ignore one they do not know. Create and update share
    // ObjectSaved, which tells them apart by r.Op.
    FClient->OnClassesEnumerate = [this](auto&, TRequestInfo& r, const TOhClassesInfo& c) { ClassesEnumerated(r, c); };
    FClient->OnObjectsEnumerate = [this](auto&, TRequestInfo& r, const TOhObjectsInfo& o) { ObjectsEnumerated(r, o); };
    FClient->OnObjectGet = [this](auto&, TRequestInfo& r, const std::string& content) { ObjectGot(r, content); };
    FClient->OnClassCreate = [this](auto&, TRequestInfo& r) { ClassCreated(r); };
    FClient->OnObjectCreate = [this](auto&, TRequestInfo& r) { ObjectSaved(r); };
    FClient->OnObjectUpdate = [this](auto&, TRequestInfo& r) { ObjectSaved(r); };
    FClient->OnObjectDelete = [this](auto&, TRequestInfo& r) { ObjectDeleted(r); };
    // Does not look at the request: an unreadable reply ends whatever is under way.
    FClient->OnReplyError = [this](auto&, TRequestInfo&, const std::string& text) {
        Fail("The workspace sharing server sent a reply that cannot be read: " + text);
    };

    // The workspace icon is the one the desktop gives a workspace file: a
    // temporary file in a folder of this user alone asks for it.
    FIconDir = std::make_unique<QTemporaryDir>();
    QIcon icon;
    // If the folder or the file cannot be made, the icon stays null and the rows simply have none.
    // The suffix of the template is kept, since the icon is chosen by it.
    if (FIconDir->isValid()) {
        QTemporaryFile probe(FIconDir->filePath("XXXXXX.hvw"));
        if (probe.open())
            icon = QFileIconProvider().icon(QFileInfo(probe.fileName()));
    }

    auto* layout = new QHBoxLayout(this);
    sbSpaces = new QListWidget(this);
    sbSpaces->setObjectName("sbSpaces");
    sbSpaces->setMaximumWidth(110);
    // Captions and path names differ: "General" is the common space and "Personal" the private
    // one. The space is stored with the item, so code finds it without relying on rows, which
    // shift when Setup removes some.
    for (auto [caption, space] : {std::pair{"General", ssCommon}, {"Shared", ssShared}, {"Personal", ssPrivate}}) {
        auto* item = new QListWidgetItem(caption, sbSpaces);
        item->setData(Qt::UserRole, int(space));
    }
    connect(sbSpaces, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) {
            // A space picked by hand stays shown even if it is empty; only the automatic start
            // moves on to the next.
            FAdvanceWhenEmpty = false;
            SelectSpace(TSharingSpace(item->data(Qt::UserRole).toInt()));
        }
    });
    layout->addWidget(sbSpaces);

    auto* right = new QVBoxLayout;
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Look in:", this));
    auto* cbxServer = new QComboBox(this);
    cbxServer->setObjectName("cbxServer");
    cbxServer->addItem("Workspace sharing server");
    cbxServer->setEnabled(false);
    top->addWidget(cbxServer, 1);
    aniFind = new QProgressBar(this);
    aniFind->setObjectName("aniFind");
    // An empty range makes the bar a running busy sign, as the length of a listing is not known
    // beforehand.
    aniFind->setRange(0, 0);
    aniFind->setMaximumWidth(80);
    aniFind->hide();
    top->addWidget(aniFind);
    right->addLayout(top);

    lvWorkspaces = new QTreeWidget(this);
    lvWorkspaces->setObjectName("lvWorkspaces");
    lvWorkspaces->setRootIsDecorated(false);
    // One line a row: a listing of thousands lays out without measuring each.
    lvWorkspaces->setUniformRowHeights(true);
    lvWorkspaces->setHeaderLabels({"Name", "Nick"});
    lvWorkspaces->setContextMenuPolicy(Qt::CustomContextMenu);
    // Kept on the list so that AddListedObject can give the same icon to each new row without
    // asking the desktop again.
    lvWorkspaces->setProperty("workspaceIcon", icon);
    // An item the user selects names the workspace; the current item the
    // list takes on its own as it gets the focus (not selected) does not.
    connect(lvWorkspaces, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (QTreeWidgetItem* item = lvWorkspaces->currentItem(); item && item->isSelected())
            edtName->setText(item->text(0).trimmed());
    });
    connect(lvWorkspaces, &QTreeWidget::itemDoubleClicked, this, [this] { SelectWorkspace(); });
    auto* popup = new QMenu(this);
    QAction* actDelete = popup->addAction("Delete", this, [this] { DeleteWorkspace(); });
    actDelete->setObjectName("actDeleteWorkspace");
    connect(lvWorkspaces, &QWidget::customContextMenuRequested, this, [this, popup, actDelete](const QPoint& at) {
        // Worked out as the menu opens, since it depends on the space, the current row and whether
        // a request is running.
        actDelete->setEnabled(CanDeleteSelected());
        popup->popup(lvWorkspaces->viewport()->mapToGlobal(at));
    });
    right->addWidget(lvWorkspaces, 1);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Name:", this));
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtName->setMaxLength(SharedNameLength);
    nameRow->addWidget(edtName, 1);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { SelectWorkspace(); });
    nameRow->addWidget(btnOK);
    right->addLayout(nameRow);

    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel("Type", this));
    auto* cbxType = new QComboBox(this);
    cbxType->setObjectName("cbxType");
    cbxType->addItem(icon, "Workspace");
    cbxType->setEnabled(false);
    typeRow->addWidget(cbxType, 1);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    typeRow->addWidget(btnCancel);
    right->addLayout(typeRow);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);
    right->addWidget(lblStatus);
    layout->addLayout(right, 1);
    resize(560, 380);

    FReplyTimer = new QTimer(this);
    FReplyTimer->setSingleShot(true);
    connect(FReplyTimer, &QTimer::timeout, this, [this] { TimedOut(); });
}

// The client's thread never waits for this one without watching for its
// end, so ending it here takes no longer than its thread needs to notice.
TfrmWorkspace::~TfrmWorkspace()
{
    // The client's callbacks capture this form, so the client is stopped while the widgets and
    // fields they use still exist.
    FClient->Shutdown();
}

QString TfrmWorkspace::StatusText() const
{
    return lblStatus->text();
}

void TfrmWorkspace::SetStatus(const QString& text)
{
    // Any new text replaces a retry notice, so the flag goes with it; the reconnect handler sets
    // it again afterwards.
    FRetryShown = false;
    lblStatus->setText(text);
}

void TfrmWorkspace::Setup(TMode mode, const std::string& host, uint16_t port, const std::string& userName,
                          const std::string& nickName, unsigned spaces)
{
    FMode = mode;
    FClient->Host = host;
    FClient->Port = port;
    FClient->UserName = userName;
    FUserName = userName;
    FNickName = nickName;
    FSpaces = spaces;
    setWindowTitle(mode == wmOpen ? "Open Workspace" : "Save Workspace");
    // Goes backwards because taking an item out moves the later ones up a row. takeItem hands over
    // ownership, hence the delete. The argument is a bit set: with only the bit of ssShared in it,
    // "Shared" alone remains.
    for (int i = sbSpaces->count() - 1; i >= 0; --i)
        if (!(spaces & SpaceSet(TSharingSpace(sbSpaces->item(i)->data(Qt::UserRole).toInt()))))
            delete sbSpaces->takeItem(i);
    // A publish proposes the active workspace's name; an open, the name
    // last opened or published in this run.
    QString name = mode == wmSave && FHost.ActiveName ? FHost.ActiveName().trimmed() : QString();
    if (name.isEmpty())
        name = CodePageToQString(Trim(LastName()));
    edtName->setText(name);
}

// Opens on the space used last in this run; otherwise on the first allowed
// one, an open moving on to the next when it lists nothing.
void TfrmWorkspace::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog shown again keeps its space and its listing.
    if (FSpace != ssNone)
        return;
    if (LastSpace() != ssNone && (FSpaces & SpaceSet(LastSpace()))) {
        SelectSpace(LastSpace());
        return;
    }
    for (TSharingSpace s : {ssCommon, ssShared, ssPrivate})
        if (FSpaces & SpaceSet(s)) {
            FAdvanceWhenEmpty = FMode == wmOpen; // a publish stays where it starts
            SelectSpace(s);
            break;
        }
}

void TfrmWorkspace::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete && lvWorkspaces->hasFocus()) {
        // The key is swallowed even when the row cannot be deleted, so it does not reach the
        // dialog's own handling.
        if (CanDeleteSelected())
            DeleteWorkspace();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmWorkspace::SelectSpace(TSharingSpace space)
{
    // Choosing the space already shown starts no new listing.
    if (space == FSpace)
        return;
    FSpace = space;
    {
        // Without the block, setting the row would run the handler for a choice by hand, which
        // clears FAdvanceWhenEmpty, and an open would stop at the first empty space.
        const QSignalBlocker block(sbSpaces);
        for (int i = 0; i < sbSpaces->count(); ++i)
            if (sbSpaces->item(i)->data(Qt::UserRole).toInt() == int(space))
                sbSpaces->setCurrentRow(i);
    }
    RefreshList();
}

// Builds the path after the prefix. For the user "anna" with the nick "Bob", a listing asks for
// "common/", "shared." or "private.anna/", and a publish creates "common", "shared.Bob" or
// "private.anna". The shared listing stops at the dot because it is not limited to one nick.
std::string TfrmWorkspace::ClassPath(bool forCreate) const
{
    std::string path = std::string(WorkspaceClassPrefix) + SpaceNames[FSpace];
    if (FSpace == ssShared) {
        path += ".";
        if (FMode == wmSave && forCreate)
            path += FNickName;
    } else if (FSpace == ssPrivate) {
        path += "." + FUserName;
    }
    if (!forCreate && FSpace != ssShared)
        path += "/";
    return path;
}

void TfrmWorkspace::SetBusy(bool busy)
{
    // Cancel is left enabled, so the user can leave while the server is slow. The flag is also
    // tested by SelectWorkspace and CanDeleteSelected, which do not rely on the disabled widgets
    // alone.
    FBusy = busy;
    aniFind->setVisible(busy);
    for (QWidget* w : {static_cast<QWidget*>(sbSpaces), static_cast<QWidget*>(lvWorkspaces),
                       static_cast<QWidget*>(edtName), static_cast<QWidget*>(btnOK)})
        w->setEnabled(!busy);
}

// Starts (or, for a listing that moves on, restarts) the wait for the server.
void TfrmWorkspace::Await(TAwaiting what)
{
    FAwaiting = what;
    // Starting a running timer begins its time anew. A long listing therefore has FReplyTimeoutMs
    // between one reply and the next, not for the whole of it.
    if (what == awNone)
        FReplyTimer->stop();
    else
        FReplyTimer->start(FReplyTimeoutMs);
}

void TfrmWorkspace::TimedOut()
{
    const char* what = "";
    switch (FAwaiting) {
    case awNone: return;
    case awListing: what = "the listing"; break;
    case awOpen: what = "opening the workspace"; break;
    case awSave: what = "publishing the workspace"; break;
    case awDelete: what = "deleting the workspace"; break;
    }
    std::string text;
    if (!FClient->Connected()) {
        text = Unreachable().toStdString();
    } else {
        text = "The workspace sharing server did not answer within " + Seconds(FReplyTimeoutMs).toStdString();
    }
    text += std::string(": ") + what + " was given up.";
    // Giving up only stops the waiting here; a delete already sent is not called back, and the
    // user should know it.
    if (FAwaiting == awDelete)
        text += " The workspace may still be deleted when the server gets to it.";
    // Otherwise a later reconnection would start the listing the user has just been told was given
    // up.
    FEnumerateOnConnect = false;
    Fail(text);
}

// Starts a listing of the current space from nothing. It asks at once when connected; otherwise it
// sets FEnumerateOnConnect and opens the connection, and Connected sends the request.
void TfrmWorkspace::RefreshList()
{
    SetBusy(true);
    FClient->ClearRequests();
    FListing.clear();
    FClassQueue.clear();
    FNameQueue.clear();
    // The map holds bare pointers to rows that the clear of the list below deletes, so both must
    // be emptied together.
    FItems.clear();
    FLeftOut = 0;
    FClassesLeftOut = 0;
    FWaiting = false;
    lvWorkspaces->clear();
    SetStatus({});
    lvWorkspaces->setColumnWidth(1, FSpace == ssShared ? 150 : 0);
    lvWorkspaces->setColumnHidden(1, FSpace != ssShared);
    // The name takes what the nick column leaves, less 5 pixels, but at least 50. A viewport 400
    // wide gives 400 - 150 - 5 = 245 in the shared space and 395 in the others.
    lvWorkspaces->setColumnWidth(0,
                                 std::max(50, lvWorkspaces->viewport()->width() - (FSpace == ssShared ? 150 : 0) - 5));
    Await(awListing);
    if (FClient->Connected()) {
        FEnumerateOnConnect = false;
        try {
            FListing.insert(FClient->ClassesEnumerate(ClassPath(false)));
        } catch (const Exception&) {
            FEnumerateOnConnect = true; // dropped meanwhile: asked again on the next connection
        }
    } else {
        FEnumerateOnConnect = true;
        FClient->Open();
    }
}

// Tells the most specific cause first: no address for the host, then no connection made so far,
// then a connection that was lost. The text has no closing stop because the callers add to it.
QString TfrmWorkspace::Unreachable() const
{
    const QString host = QString::fromStdString(FClient->Host);
    if (FHostNotFound)
        return "The workspace sharing server \"" + host + "\" was not found (no address is known for that name)";
    if (!FEverConnected) {
        QString text = "Cannot reach the workspace sharing server " + host + ":" + QString::number(FClient->Port);
        if (!FLastError.empty())
            text += " (" + QString::fromStdString(FLastError) + ")";
        return text;
    }
    return "The connection to the workspace sharing server was lost";
}

void TfrmWorkspace::Connected()
{
    FEverConnected = true;
    FHostNotFound = false;
    FLastError.clear();
    if (FRetryShown)
        SetStatus({});
    FRetryShown = false;
    // This call was queued, so the connection may be gone again by now; the flag then stays set
    // for the next one.
    if (FEnumerateOnConnect && FClient->Connected()) {
        FEnumerateOnConnect = false;
        try {
            FListing.insert(FClient->ClassesEnumerate(ClassPath(false)));
        } catch (const Exception&) {
            // dropped meanwhile: the next connection asks again
            FEnumerateOnConnect = true;
        }
    }
}

// A listing still to be sent survives a lost connection, as the next one sends it. A request
// already sent fails here, since its reply cannot come any more.
void TfrmWorkspace::Disconnected()
{
    // Requests on the lost connection get no reply: the dialog stops waiting.
    if (FAwaiting == awNone || (FAwaiting == awListing && FEnumerateOnConnect))
        return;
    std::string text = "The connection to the workspace sharing server was lost";
    if (!FLastError.empty())
        text += ": " + FLastError;
    // Cleared once told, so the same cause is not attached to a later failure.
    FLastError.clear();
    FEnumerateOnConnect = false;
    Fail(text);
}

// Common end of a failed listing or action. The state is reset before the prompt, so a prompt that
// runs its own event loop finds the dialog idle, with no timer running.
void TfrmWorkspace::Fail(const std::string& text)
{
    FClient->ClearRequests(); // late replies are ignored
    FListing.clear();
    FClassQueue.clear();
    FNameQueue.clear();
    FWaiting = false;
    Await(awNone);
    // ClassesEnumerated turns painting off; a listing that fails halfway would otherwise leave the
    // list frozen.
    lvWorkspaces->setUpdatesEnabled(true);
    SetBusy(false);
    SetStatus(QString::fromStdString(text));
    if (FHost.Prompts)
        FHost.Prompts->ShowWarning(text);
}

void TfrmWorkspace::ListingDone()
{
    Await(awNone);
    lvWorkspaces->setUpdatesEnabled(true);
    SetBusy(false);
    if (FLeftOut > 0)
        SetStatus(QString("Only the first %1 workspaces are listed; the server lists more, which were left out.")
                      .arg(MaxListedWorkspaces));
    else if (FClassesLeftOut > 0)
        SetStatus(QString("Only the workspaces of the first %1 owners are listed; the server lists more owners, whose "
                          "workspaces were left out.")
                      .arg(MaxListedClasses));
    // The flag stays set while moving on, so the next space is judged the same way. If the common
    // and shared spaces are both empty, an open allowed in all three ends in the private one,
    // where the loop finds no further space and the flag is cleared.
    if (FAdvanceWhenEmpty && lvWorkspaces->topLevelItemCount() == 0)
        for (int next = FSpace + 1; next <= ssPrivate; ++next)
            if (FSpaces & SpaceSet(TSharingSpace(next)))
                return SelectSpace(TSharingSpace(next));
    FAdvanceWhenEmpty = false;
    if (lvWorkspaces->isEnabled())
        lvWorkspaces->setFocus();
}

// Keeps at most ListingWindow requests under way and is called again after a reply. Names go
// first: another class is asked for only when no row's name is left to send, so rows do not pile
// up unnamed.
void TfrmWorkspace::PumpListing()
{
    try {
        while (FListing.size() < ListingWindow && !FNameQueue.empty()) {
            FListing.insert(FClient->ObjectGet(FNameQueue.front(), 0, SharedNameLength));
            // Removed only after the request was made; if that throws, the entry is still in the
            // queue.
            FNameQueue.pop_front();
        }
        while (FListing.size() < ListingWindow && !FClassQueue.empty()) {
            if (lvWorkspaces->topLevelItemCount() >= MaxListedWorkspaces) {
                // The sizes of the classes not asked for are unknown, so each counts as one. That
                // is enough, as ListingDone only tests whether the count is above zero.
                FLeftOut += int64_t(FClassQueue.size());
                FClassQueue.clear();
                break;
            }
            FListing.insert(FClient->ObjectsEnumerate(FClassQueue.front()));
            FClassQueue.pop_front();
        }
    } catch (const Exception&) {
        return; // the connection dropped: Disconnected tells
    }
    // Nothing under way means nothing is queued either, as the loops above would have sent it. A
    // space without classes ends here right after its first reply.
    if (FListing.empty())
        ListingDone();
}

void TfrmWorkspace::ClassesEnumerated(TRequestInfo& r, const TOhClassesInfo& classes)
{
    // An id that is not in the set belongs to an earlier listing, and its reply must not add to
    // this one.
    if (!FListing.erase(r.Id))
        return;
    if (r.Status != 0)
        return Fail("Unable to list workspaces (server error = " + std::to_string(r.Status) + ")");
    Await(awListing);
    lvWorkspaces->setUpdatesEnabled(false);
    // The server may hold more than it sends: a total of 1200 with 1000 classes in the reply
    // leaves out 200.
    FClassesLeftOut += r.Total - int64_t(classes.size());
    for (const TOhClassInfo& c : classes)
        if (c.Int == 1) {
            if (FClassQueue.size() < size_t(MaxListedClasses))
                FClassQueue.push_back(c.Name);
            else
                ++FClassesLeftOut;
        }
    PumpListing();
}

// Returns what follows the space's dot: "Bob" for the class "shared.Bob" behind the prefix, and
// the user name in the private space. The common class has no such dot and gives an empty string.
std::string TfrmWorkspace::NickOfClass(const std::string& className) const
{
    const std::string space = std::string(WorkspaceClassPrefix) + SpaceNames[FSpace] + ".";
    return className.compare(0, space.size(), space) == 0 ? className.substr(space.size()) : std::string();
}

void TfrmWorkspace::AddListedObject(TOhObjectInfo o)
{
    const QString key = QString::fromStdString(GUIDToString(o.GUID));
    if (FItems.contains(key))
        return; // listed twice: one row
    // The list owns the row from here on. The text is a placeholder until ObjectGot fills in the
    // name requested through FNameQueue.
    auto* item = new QTreeWidgetItem(lvWorkspaces, {"Loading..."});
    item->setIcon(0, lvWorkspaces->property("workspaceIcon").value<QIcon>());
    item->setData(0, GuidRole, key);
    item->setData(0, ClassRole, QString::fromStdString(o.Name));
    if (FSpace == ssShared)
        item->setText(1, QString::fromStdString(NickOfClass(o.Name)));
    FItems.insert(key, item);
    FNameQueue.push_back(o.GUID);
}

void TfrmWorkspace::ObjectsEnumerated(TRequestInfo& r, const TOhObjectsInfo& objects)
{
    if (!FListing.erase(r.Id))
        return;
    if (r.Status != 0)
        return Fail("Unable to list workspaces (server error = " + std::to_string(r.Status) + ")");
    Await(awListing);
    FLeftOut += r.Total - int64_t(objects.size());
    for (TOhObjectInfo o : objects) {
        // A null GUID stands for "no such workspace" in SelectWorkspace, so a row with one could
        // not be opened.
        if (o.GUID.IsNull())
            continue;
        if (lvWorkspaces->topLevelItemCount() >= MaxListedWorkspaces) {
            ++FLeftOut;
            continue;
        }
        // Replaced by the name held in the request, which AddListedObject stores with the row and
        // NickOfClass later takes the owner from.
        o.Name = r.ObjectInfo.Name;
        AddListedObject(std::move(o));
    }
    PumpListing();
}

QTreeWidgetItem* TfrmWorkspace::ItemOf(const TGUID& guid) const
{
    return FItems.value(QString::fromStdString(GUIDToString(guid)), nullptr);
}

void TfrmWorkspace::ObjectGot(TRequestInfo& r, const std::string& content)
{
    // Names for the listing and the contents of an opened workspace both arrive here; membership
    // in FListing tells them apart. An empty name reply leaves the row's text as it is, and the
    // listing goes on.
    if (FListing.erase(r.Id)) {
        Await(awListing);
        if (QTreeWidgetItem* item = ItemOf(r.ObjectInfo.GUID); item && !content.empty())
            item->setText(0, CodePageToQString(Trim(content.substr(0, SharedNameLength))));
        PumpListing();
        return;
    }
    if (!FWaiting || r.Id != FWaitId)
        return;
    FWaiting = false;
    Await(awNone);
    SetBusy(false);
    if (r.Status != 0)
        return Fail("Unable to open workspace (server error = " + std::to_string(r.Status) + ")");
    size_t ignored = 0;
    try {
        const std::vector<std::vector<uint8_t>> files = ReadWorkspaceEnvelope(content);
        if (files.empty())
            throw EEnvelopeError("The shared workspace holds no workspace");
        // One shared workspace opens one tab: what else its envelope holds is ignored.
        FHost.OpenNew(files.front(), Trim(FTargetName));
        // With three workspaces in the envelope this is 2, and the message says it holds 3, of
        // which the other 2 were ignored.
        ignored = files.size() - 1;
    } catch (const std::exception& e) {
        return Fail(std::string("The shared workspace cannot be opened: ") + e.what());
    }
    // Only a name that worked is proposed again.
    LastName() = Trim(FTargetName);
    LastSpace() = FSpace;
    accept();
    if (ignored > 0 && FHost.Prompts)
        FHost.Prompts->ShowWarning("The shared workspace '" + Trim(FTargetName) + "' holds " +
                                   std::to_string(ignored + 1) + " workspaces: the first was opened, the other " +
                                   std::to_string(ignored) + " were ignored.");
}

// Only rows of the private space can be the user's own. A nick in the shared space proves nothing
// about its owner, so those rows can be neither overwritten nor deleted from here.
bool TfrmWorkspace::IsOwn(const QTreeWidgetItem* item) const
{
    return item && FSpace == ssPrivate &&
           SameText(NickOfClass(item->data(0, ClassRole).toString().toStdString()), FUserName);
}

bool TfrmWorkspace::CanDeleteSelected() const
{
    return !FBusy && IsOwn(lvWorkspaces->currentItem());
}

// Reached from OK and from a double click. It checks the name, looks it up among the listed rows
// and then starts the open or the publish; a refusal leaves the dialog open with nothing sent.
void TfrmWorkspace::SelectWorkspace()
{
    if (FBusy)
        return;
    QString text = edtName->text();
    if (Trim(QStringToCodePage(text)).empty() && lvWorkspaces->currentItem())
        text = lvWorkspaces->currentItem()->text(0);
    // The server keeps names in its 8-bit code page: a name it cannot carry
    // would be stored with "?" in place of what it lacks, where another name
    // of the same length may be stored already. Nothing is sent for it.
    if (const QString missing = CodePageMissing(text); !missing.isEmpty()) {
        QStringList each;
        // Split by code points, so a character stored as a surrogate pair is shown whole and not
        // as two broken halves.
        for (const char32_t c : missing.toUcs4())
            each << QString::fromUcs4(&c, 1);
        const QString refused = QString("The workspace name '%1' holds characters the workspace sharing server "
                                        "cannot carry: %2. Please choose a name without them.")
                                    .arg(text.trimmed(), each.join(' '));
        SetStatus(refused);
        FHost.Prompts->ShowWarningText(refused);
        return;
    }
    const std::string name = Trim(QStringToCodePage(text));
    if (name.empty()) {
        FHost.Prompts->ShowWarning("Please select a workspace name");
        return;
    }
    // Names are compared without regard to case, so publishing "plan" finds a listed "Plan" and
    // counts as overwriting it.
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < lvWorkspaces->topLevelItemCount() && !found; ++i)
        if (SameText(Trim(QStringToCodePage(lvWorkspaces->topLevelItem(i)->text(0))), name))
            found = lvWorkspaces->topLevelItem(i);
    const TGUID guid = found ? StrToGUIDDef(found->data(0, GuidRole).toString().toStdString()) : TGUID{};
    if (FMode == wmOpen && guid.IsNull()) {
        FHost.Prompts->ShowWarning(Replace("Workspace '%s' doesn't exist", name));
        return;
    }
    if (FMode == wmSave && !guid.IsNull()) {
        if (!IsOwn(found)) {
            FHost.Prompts->ShowWarning(Replace("Cannot overwrite existent %s workspace", SpaceNames[FSpace]));
            return;
        }
        if (!FHost.Prompts->Confirm(Replace("Workspace '%s' already exists.", name) +
                                    "\rOverwrite existent workspace?"))
            return;
    }
    // A workspace opened keeps the name it is listed under.
    FTargetName = PaddedSharedName(FMode == wmOpen ? Trim(QStringToCodePage(found->text(0))) : name);
    // A null target makes ClassCreated store a new object; any other has its content replaced.
    FTarget = guid;
    if (FMode == wmOpen)
        StartOpen();
    else
        StartSave();
}

void TfrmWorkspace::StartOpen()
{
    try {
        // Begins behind the name field, so the reply holds only the envelope that ObjectGot reads.
        FWaitId = FClient->ObjectGet(FTarget, SharedNameLength, 0);
    } catch (const Exception& e) {
        return Fail(std::string("Cannot open the workspace: ") + e.what());
    }
    SetBusy(true);
    // Set after the request is sent. That order works because replies are handled in this same
    // thread and cannot come in before this method returns.
    FWaiting = true;
    Await(awOpen);
}

// First step of a publish: it settles the nick and creates the class. ClassCreated then sends the
// workspace and ObjectSaved ends it.
void TfrmWorkspace::StartSave()
{
    if (FSpace == ssShared) {
        FNickName = Trim(FNickName);
        std::string answer = FNickName; // a refused answer is shown again to be mended
        // Repeats until the nick is letters only or the user gives up, which sends nothing. " Bob
        // " is trimmed and taken; "Bob1" is refused and offered again for correction.
        while (!IsValidNickName(FNickName)) {
            if (!FHost.AskNickName || !FHost.AskNickName(answer)) {
                FHost.Prompts->ShowWarning("Cannot upload workspace as shared without nickname");
                return;
            }
            answer = Trim(answer);
            if (IsValidNickName(answer))
                FNickName = answer;
            else
                FHost.Prompts->ShowWarning("Nick name must only contain symbols: A..Z, a..z");
        }
    }
    try {
        FWaitId = FClient->ClassCreate(ClassPath(true), 1);
    } catch (const Exception& e) {
        return Fail(std::string("Cannot publish the workspace: ") + e.what());
    }
    SetBusy(true);
    FWaiting = true;
    Await(awSave);
}

void TfrmWorkspace::ClassCreated(TRequestInfo& r)
{
    if (!FWaiting || r.Id != FWaitId)
        return;
    // A publish creates the class each time, so one that exists already is the normal case from
    // the second publish on.
    if (r.Status != 0 && r.Status != ohClassExisted)
        return Fail("Unable to create class: error code = " + std::to_string(r.Status));
    std::string envelope;
    try {
        // The active workspace is saved only once the server has its class, so a refusal there
        // comes before any saving.
        envelope = BuildWorkspaceEnvelope(FHost.SaveActive());
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    try {
        // A new object gets the padded name and the envelope; an overwrite writes the envelope
        // behind the name field and leaves the stored name alone. The new id replaces the one just
        // answered while FWaiting stays set, which leads the next reply to ObjectSaved.
        if (FTarget.IsNull())
            FWaitId = FClient->ObjectCreate(ClassPath(true), 1, FTargetName + envelope);
        else
            FWaitId = FClient->ObjectUpdate(FTarget, envelope, SharedNameLength, 0);
    } catch (const Exception& e) {
        return Fail(std::string("Cannot publish the workspace: ") + e.what());
    }
    Await(awSave);
}

void TfrmWorkspace::ObjectSaved(TRequestInfo& r)
{
    if (!FWaiting || r.Id != FWaitId)
        return;
    FWaiting = false;
    Await(awNone);
    SetBusy(false);
    if (r.Status == 0) {
        LastName() = Trim(FTargetName);
        LastSpace() = FSpace;
        accept();
        FHost.Prompts->ShowInformation(Replace("Workspace '%s' was published.", Trim(FTargetName)));
        return;
    }
    Fail(std::string(r.Op == ohObjectCreate ? "Unable to save workspace (server error = "
                                            : "Unable to update workspace (server error = ") +
         std::to_string(r.Status) + ")");
}

void TfrmWorkspace::DeleteWorkspace()
{
    QTreeWidgetItem* item = lvWorkspaces->currentItem();
    // Also covers an empty list: without a current row the answer is false, so item is not null
    // below.
    if (!CanDeleteSelected())
        return;
    if (!FHost.Prompts->Confirm(Replace("Delete workspace '%s'?", item->text(0).trimmed().toStdString())))
        return;
    try {
        FWaitId = FClient->ObjectDelete(StrToGUIDDef(item->data(0, GuidRole).toString().toStdString()));
    } catch (const Exception& e) {
        return Fail(std::string("Cannot delete the workspace: ") + e.what());
    }
    SetBusy(true);
    FWaiting = true;
    Await(awDelete);
    SetStatus("Deleting the workspace...");
}

void TfrmWorkspace::ObjectDeleted(TRequestInfo& r)
{
    if (!FWaiting || r.Id != FWaitId)
        return;
    FWaiting = false;
    Await(awNone);
    SetBusy(false);
    SetStatus({});
    if (r.Status != 0)
        return Fail("Unable to delete workspace (server error = " + std::to_string(r.Status) + ")");
    const QString key = QString::fromStdString(GUIDToString(r.ObjectInfo.GUID));
    // Deleting the row also takes it out of the list. If the row is no longer known, take gives
    // null and the delete does nothing.
    delete FItems.take(key);
}

int ShowWorkspaceSharingDialog(TfrmWorkspace::TMode mode, const std::string& host, uint16_t port,
                               const std::string& userName, unsigned spaces, std::string& nickName,
                               TWorkspaceSharingHost sharingHost, QWidget* parent)
{
    // Prompts has to be set, as it is used here without a test. The reference is taken before the
    // host is moved into the form.
    IUserPrompts& prompts = *sharingHost.Prompts;
    if (userName.empty()) {
        prompts.ShowWarning("User name is empty");
        return QDialog::Rejected;
    }
    if (host.empty()) {
        prompts.ShowWarning("Host parameter is empty");
        return QDialog::Rejected;
    }
    // Names become parts of class paths: one that could reach another
    // user's class is refused.
    if (!IsValidSharingName(userName)) {
        prompts.ShowWarning("The user name cannot be used for sharing: it holds \".\", \"/\" or a line break");
        return QDialog::Rejected;
    }
    TfrmWorkspace form(parent, std::move(sharingHost));
    // A nick that would not fit a class path is replaced by an empty one, so a shared publish asks
    // for it. One that passes here, such as "Bob1", still meets the stricter check in StartSave.
    form.Setup(mode, host, port, userName, IsValidSharingName(nickName) ? nickName : std::string(), spaces);
    const int result = form.exec();
    // Handed back whatever the result, so a nick typed before a failed or cancelled publish is not
    // lost to the caller.
    nickName = form.NickName();
    return result;
}
