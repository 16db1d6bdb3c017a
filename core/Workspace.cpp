/*
 * Keeps the list of a workspace's windows and reads and writes them as one file. A registry maps
 * the class names found in a file to functions that create the windows. LoadFromStream() copies
 * the source to memory, checks the header, lets the reader for that version create each window and
 * hand it its data, and ends with FinishLoad(). If an exception gets that far, the windows created
 * are discarded and the caption and modified flags restored. Saving writes the layout that
 * ReadVersion7() reads.
 */
#include "core/Workspace.h"

#include "base/Carrier.h"
#include "base/Conversions.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "platform/ComponentStream.h"

#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

const char* const SNotWorkspace = "File was not recognized as workspace. May be, it is not workspace file or "
                                  "it has old pre-release format";
const char* const SNewerWorkspace = "Workspace file has more new version. Upgrade your software.";

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: tolower() is undefined for negative values, which bytes
    // above 127 would be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::map<std::string, TWorkspaceWindowClass>& Classes()
{
    // Built at first use, so classes can be registered during static initialisation in whatever
    // order.
    static std::map<std::string, TWorkspaceWindowClass> classes;
    return classes;
}

int64_t BytesLeft(TStream& stream) { return stream.GetSize() - stream.GetPosition(); }

} // namespace

void RegisterWorkspaceWindowClass(const std::string& name, std::function<QWidget*(QWidget*)> create)
{
    // The key ignores case while the entry keeps the spelling given; registering a name again in
    // another case replaces the earlier entry.
    Classes()[Lower(name)] = TWorkspaceWindowClass{name, std::move(create)};
}

void UnRegisterWorkspaceWindowClass(const std::string& name) { Classes().erase(Lower(name)); }

const TWorkspaceWindowClass* FindWorkspaceWindowClass(const std::string& name)
{
    const auto it = Classes().find(Lower(name));
    // The pointer stays valid until the class is unregistered, as map entries do not move.
    return it == Classes().end() ? nullptr : &it->second;
}

int ScreenFormIndex(const std::vector<QWidget*>& forms, const QWidget* form)
{
    const auto it = std::find(forms.begin(), forms.end(), form);
    return it == forms.end() ? -1 : static_cast<int>(it - forms.begin());
}

TWorkspace::TWorkspace(IWorkspaceOwner* owner) : FOwner(owner) {}

TWorkspace::~TWorkspace()
{
    // The windows themselves are not deleted here; only their links to the workspace are cut.
    for (const TEntry& e : FWindows)
        QObject::disconnect(e.Form, nullptr, this, nullptr);
}

void TWorkspace::AddWindow(QWidget* form)
{
    IWorkspaceWindow* intf = FormSupports<IWorkspaceWindow>(form);
    if (!intf)
        throw EWorkspaceError("The window is not a workspace window");
    if (HasWindow(form))
        return;
    FWindows.push_back({form, intf});
    connect(form, &QObject::destroyed, this, &TWorkspace::FormDestroyed);
}

void TWorkspace::RemoveWindow(QWidget* form)
{
    const auto it = std::find_if(FWindows.begin(), FWindows.end(), [form](const TEntry& e) { return e.Form == form; });
    if (it == FWindows.end())
        return;
    // Disconnected first, so the form's later destruction does not come back to FormDestroyed().
    QObject::disconnect(form, nullptr, this, nullptr);
    FWindows.erase(it);
    FModified = true;
}

// The form is half destroyed by now: only its address is used.
void TWorkspace::FormDestroyed(QObject* form)
{
    const auto it = std::find_if(FWindows.begin(), FWindows.end(), [form](const TEntry& e) { return e.Form == form; });
    if (it == FWindows.end())
        return;
    FWindows.erase(it);
    FModified = true;
    if (ActiveWindow == form)
        ActiveWindow = nullptr;
}

bool TWorkspace::HasWindow(const QWidget* form) const
{
    return std::any_of(FWindows.begin(), FWindows.end(), [form](const TEntry& e) { return e.Form == form; });
}

QWidget* TWorkspace::GetWindow(int index) const
{
    if (index < 0 || index >= GetWindowCount())
        throw EListError("Window index out of bounds (" + std::to_string(index) + ")");
    return FWindows[static_cast<size_t>(index)].Form;
}

IWorkspaceWindow* TWorkspace::GetWindowIntf(int index) const
{
    // Called for its range check, which throws on a bad index.
    GetWindow(index);
    return FWindows[static_cast<size_t>(index)].Intf;
}

bool TWorkspace::IsModified() const
{
    // A workspace without a file name counts as modified, even just after ClearModified().
    if (FFileName.empty() || FModified)
        return true;
    return std::any_of(FWindows.begin(), FWindows.end(), [](const TEntry& e) { return e.Intf->IsModified(); });
}

void TWorkspace::ClearModified()
{
    for (const TEntry& e : FWindows)
        e.Intf->ClearModified();
    FModified = false;
}

std::string TWorkspace::GetName() const
{
    std::string name = FFileName;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The folder is cut first, so its dots do not matter, and the name ends at its first dot:
    // "/data.d/my.list.hvw" becomes "my.list.hvw" and then "my".
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// ---- Reading

QWidget* TWorkspace::CreateWindow(const std::string& className, std::vector<QPointer<QWidget>>& created)
{
    const std::string name = className.substr(0, MaxClassNameLength);
    const TWorkspaceWindowClass* cls = FindWorkspaceWindowClass(name);
    if (!cls)
        throw EWorkspaceError("Class " + name + " is not a workspace window class");
    QWidget* form = FOwner ? FOwner->CreateWorkspaceWindow(*cls) : cls->Create(nullptr);
    if (!form)
        throw EWorkspaceError("Could not create a window of class " + name);
    // Recorded before the check below, so LoadFromStream() can discard this form too when the
    // exception reaches it.
    created.emplace_back(form);
    if (!FormSupports<IWorkspaceWindow>(form))
        throw EWorkspaceError("Class " + name + " is not a workspace window class");
    // A window read from this file belongs to this workspace even when the
    // owner has put it elsewhere (or nowhere).
    AddWindow(form);
    return form;
}

void TWorkspace::ReadVersion7(TStream& stream, std::vector<QPointer<QWidget>>& created)
{
    int32_t count;
    {
        // The reader is confined to this block, so it has ended before the stream itself is
        // measured and read.
        TReader reader(stream);
        count = reader.ReadInteger();
    }
    // Every window takes at least a type byte and a length byte.
    if (count < 0 || count > BytesLeft(stream) / 2)
        throw EWorkspaceError("Workspace file is damaged: " + std::to_string(count) + " windows cannot fit in it");
    for (int32_t i = 0; i < count; ++i) {
        std::string className;
        {
            TReader reader(stream);
            className = reader.ReadString();
        }
        QWidget* form = CreateWindow(className, created);
        FormSupports<IWorkspaceWindow>(form)->LoadFromStream(stream);
    }
}

void TWorkspace::ReadVersion8(TStream& stream, std::vector<QPointer<QWidget>>& created)
{
    TWorkspaceParams params;
    ReadPersistent(stream, &params);
    // Only the caption flag is taken over from the parameters read.
    FParams.CaptionHiden = params.CaptionHiden;
    const int32_t count = stream.ReadValue<int32_t>();
    // Each block needs at least its four length bytes: with 40 bytes left, a count of 10 passes
    // and 11 is refused.
    if (count < 0 || count > BytesLeft(stream) / 4)
        throw EWorkspaceError("Workspace file is damaged: " + std::to_string(count) + " windows cannot fit in it");
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = stream.ReadValue<int32_t>();
        // Checked before the buffer is allocated, so a damaged length cannot demand huge memory.
        // This throw lies outside the try below and ends the whole load, since the start of the
        // next block is unknown.
        if (length < 0 || length > BytesLeft(stream))
            throw EWorkspaceError("Workspace file is damaged: a window block of " + std::to_string(length) +
                                  " bytes passes the end of the file");
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        stream.ReadBuffer(bytes.data(), length);
        // The window reads from its own stream. However much it takes, the outer stream already
        // stands at the next block.
        TMemoryStream block(std::move(bytes));
        // A damaged block costs only its own window.
        QPointer<QWidget> form;
        // Only Exception and its subclasses are absorbed here; anything else goes up and undoes
        // the whole load.
        try {
            const std::string className = ReadChunkedString(block, 255);
            form = CreateWindow(className, created);
            FormSupports<IWorkspaceWindow>(form)->LoadFromStream(block);
        } catch (const Exception&) {
            if (form) {
                // Taken off the list before it is freed, so the destruction does not call
                // FormDestroyed().
                RemoveWindow(form);
                if (FOwner)
                    FOwner->FreeWorkspaceWindow(form);
                else
                    delete form.data();
            }
        }
    }
}

void TWorkspace::DiscardWindow(QWidget* form)
{
    if (!form)
        return;
    // Removal comes first for the same reason as in the readers; without an owner the workspace
    // deletes the window itself.
    RemoveWindow(form);
    if (FOwner)
        FOwner->FreeWorkspaceWindow(form);
    else
        delete form;
}

void TWorkspace::FinishLoad(const std::vector<QPointer<QWidget>>& created)
{
    // Loops over a copy, so AfterLoad() may change the window list without upsetting the
    // iteration. Windows that were here before this load are told too, while the caption step
    // below takes only the created ones.
    for (const TEntry& e : std::vector<TEntry>(FWindows))
        e.Intf->AfterLoad();
    if (FParams.CaptionHiden)
        for (const QPointer<QWidget>& form : created)
            if (form) {
                // Showing and hiding again rebuilds the frame without a caption.
                SetCaptionVisible(form, true);
                // SetCaptionVisible() returns early when the state already matches, so without the
                // call above a form that is already caption-less would not be rebuilt.
                SetCaptionVisible(form, false);
            }
}

void TWorkspace::LoadFromStream(TStream& source)
{
    // Parsed from memory: the readers take many small values, which a file
    // stream would turn into as many system calls. The source is left just
    // after what was read.
    const int64_t start = source.GetPosition();
    // Measured from the current position, as the workspace may begin in the middle of the source.
    if (source.GetSize() - start > MaxFileSize)
        throw EWorkspaceError("Workspace file is too large: " + std::to_string(source.GetSize() - start) + " bytes");
    TMemoryStream stream;
    // Read to the end in pieces, so a progress stream reports as it goes.
    std::vector<uint8_t> piece(16384);
    // With full reads, 40000 bytes arrive as 16384, 16384 and 7232, and the next read returns 0
    // and ends the loop.
    for (int64_t n; (n = source.Read(piece.data(), static_cast<int64_t>(piece.size()))) > 0;)
        stream.WriteBuffer(piece.data(), n);
    stream.SetPosition(0);
    // Its destructor runs on success and on exceptions alike. With a start of 100 and 250 bytes
    // parsed, the source ends up at 350. It is declared after the memory stream, so that stream
    // still exists when its position is asked.
    struct TLeaveSource {
        TStream& Source;
        TMemoryStream& Memory;
        int64_t Start;
        ~TLeaveSource() { Source.SetPosition(Start + Memory.GetPosition()); }
    } leave{source, stream, start};

    char magic[3] = {};
    uint8_t version = 0;
    // Tested before reading, so a file shorter than the header is reported as not being a
    // workspace.
    if (BytesLeft(stream) < 4)
        throw EWorkspaceError(SNotWorkspace);
    stream.ReadBuffer(magic, 3);
    version = stream.ReadValue<uint8_t>();
    // Versions below WrittenVersion get the same message as a wrong signature; those above
    // NewestVersion ask for an upgrade.
    if (std::memcmp(magic, "HVW", 3) != 0 || version < WrittenVersion)
        throw EWorkspaceError(SNotWorkspace);
    if (version > NewestVersion)
        throw EWorkspaceError(SNewerWorkspace);

    std::vector<QPointer<QWidget>> created;
    const bool oldCaptionHiden = FParams.CaptionHiden;
    const bool oldModified = FModified;
    try {
        if (version == 7) {
            ReadVersion7(stream, created);
            // The parameters are optional here: if the file ends after its last window, the
            // caption flag keeps its present value.
            if (BytesLeft(stream) > 0) {
                TWorkspaceParams params;
                ReadPersistent(stream, &params);
                FParams.CaptionHiden = params.CaptionHiden;
            }
        } else {
            ReadVersion8(stream, created);
        }
        FinishLoad(created);
    } catch (...) {
        // Nothing half-open: the windows of this file go again.
        for (const QPointer<QWidget>& form : created) {
            if (!form)
                continue;
            // Forms already freed have become null in the list and were skipped above.
            RemoveWindow(form);
            if (FOwner)
                FOwner->FreeWorkspaceWindow(form);
            else
                delete form.data();
        }
        FParams.CaptionHiden = oldCaptionHiden;
        // Restored after the loop, because RemoveWindow() sets the flag.
        FModified = oldModified;
        throw;
    }
    // Reached only when the load succeeded; a failed one leaves the old version number.
    FVersion = version;
}

// ---- Writing

std::vector<QWidget*> TWorkspace::WindowsInSaveOrder() const
{
    const std::vector<QWidget*> forms = FOwner ? FOwner->ScreenForms() : std::vector<QWidget*>();
    std::vector<QWidget*> order;
    order.reserve(FWindows.size());
    // Windows the owner does not list are kept too, behind all others.
    for (const TEntry& e : FWindows)
        if (ScreenFormIndex(forms, e.Form) < 0)
            order.push_back(e.Form);
    // The owner's list is walked backwards and forms that are not in this workspace are skipped.
    // With windows A, B, C, D and an owner listing C, A, B, the order is D, B, A, C, so the form
    // listed first is created last on loading.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (HasWindow(*it))
            order.push_back(*it);
    return order;
}

void TWorkspace::SaveToStream(TStream& stream)
{
    // Computed once, so the count written and the windows that follow agree.
    const std::vector<QWidget*> order = WindowsInSaveOrder();
    stream.WriteBuffer("HVW", 3);
    stream.WriteValue<uint8_t>(WrittenVersion);
    {
        TWriter writer(stream);
        writer.WriteInteger(static_cast<int32_t>(order.size()));
    }
    for (QWidget* form : order) {
        IWorkspaceWindow* intf = FormSupports<IWorkspaceWindow>(form);
        std::string className;
        intf->GetWindowClassName(className);
        {
            TWriter writer(stream);
            writer.WriteString(className);
        }
        intf->SaveToStream(stream);
    }
    // Comes last, where ReadVersion7()'s caller looks for it after the windows.
    WritePersistent(stream, &FParams);
}

void TWorkspace::SaveToFile(const std::string& fileName)
{
    // Everything is collected in memory first, so an exception while a window saves itself leaves
    // an existing file untouched.
    TMemoryStream stream;
    SaveToStream(stream);
    stream.SaveToFile(fileName);
}
