#pragma once
// A workspace: the windows the user saves and reopens together, and the
// workspace file that holds them ("HVW", a version byte, the windows back to
// front with their class names and settings, then the workspace options).
// Version 7 is written; versions 7 and 8 are read.
//
// The workspace keeps its windows by their forms and drops a form from its
// list as soon as the form is destroyed, whether or not the workspace is the
// active one. It owns no window: the main window does.
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStream;
class IWorkspaceWindow;

HV_DECLARE_EXCEPTION(EWorkspaceError, EReadError);

// A class of workspace window, registered by name so that a workspace file
// can re-create its windows. Only these classes can be named by a file.
struct TWorkspaceWindowClass {
    std::string Name;
    // Makes a window of the class with the given owner (may be nullptr).
    std::function<QWidget*(QWidget* owner)> Create;
};

// Registers (or replaces) a class; its name is compared ignoring case.
void RegisterWorkspaceWindowClass(const std::string& name, std::function<QWidget*(QWidget* owner)> create);
template <class T> void RegisterWorkspaceWindowClass()
{
    RegisterWorkspaceWindowClass(T::staticMetaObject.className(),
                                 [](QWidget* owner) -> QWidget* { return new T(owner); });
}
void UnRegisterWorkspaceWindowClass(const std::string& name);
// nullptr when no workspace-window class has that name.
const TWorkspaceWindowClass* FindWorkspaceWindowClass(const std::string& name);

// What the workspace needs of the main window, which owns the windows.
class IWorkspaceOwner {
public:
    virtual ~IWorkspaceOwner() = default;
    // Creates a window of the class, owned by the main window; the new
    // window joins the active workspace.
    virtual QWidget* CreateWorkspaceWindow(const TWorkspaceWindowClass& windowClass) = 0;
    // The application's forms, front-most first.
    virtual std::vector<QWidget*> ScreenForms() const = 0;
    // Closes and frees a window that a failed load had created.
    virtual void FreeWorkspaceWindow(QWidget* form) = 0;
};

class TWorkspaceParams : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool CaptionHiden MEMBER CaptionHiden)
public:
    using TPersistent::TPersistent;
    // The workspace's windows have no caption bar.
    bool CaptionHiden = false;
};

class TWorkspace : public QObject {
    Q_OBJECT
public:
    static constexpr uint8_t WrittenVersion = 7;
    static constexpr uint8_t NewestVersion = 8;
    // A class name read from a file is cut to this many characters.
    static constexpr size_t MaxClassNameLength = 60;
    // A larger workspace file is refused before it is read into memory.
    static constexpr int64_t MaxFileSize = int64_t(256) << 20;

    explicit TWorkspace(IWorkspaceOwner* owner = nullptr);
    ~TWorkspace() override;

    // form must implement IWorkspaceWindow; adding a form twice keeps one entry.
    void AddWindow(QWidget* form);
    // Sets Modified when the form was in the list.
    void RemoveWindow(QWidget* form);
    bool HasWindow(const QWidget* form) const;
    QWidget* GetWindow(int index) const;
    IWorkspaceWindow* GetWindowIntf(int index) const;
    int GetWindowCount() const { return static_cast<int>(FWindows.size()); }

    // True without a file name, when a window is modified, or when a window
    // was removed since the last ClearModified.
    bool IsModified() const;
    void ClearModified();

    // The file name without folder and without everything from its first ".".
    std::string GetName() const;
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& fileName) { FFileName = fileName; }
    uint8_t Version() const { return FVersion; }
    TWorkspaceParams& Params() { return FParams; }

    // Creates the file's windows through the owner. A file that is not a
    // workspace, is too new, or fails to read half-way raises and leaves no
    // window of it open; the workspace is then as before the call.
    void LoadFromStream(TStream& stream);
    // Writes version 7: the windows back to front, so the front-most window
    // is created last when the file is read.
    void SaveToStream(TStream& stream);
    // Written through a temporary file renamed over the old one, so a failed
    // or interrupted save leaves the previous file.
    void SaveToFile(const std::string& fileName);

    // Kept for the main window only: a window of the workspace was maximised
    // when it was last hidden or saved, and the window that was active then.
    bool Maximized = false;
    QPointer<QWidget> ActiveWindow;

private:
    struct TEntry {
        QWidget* Form;
        IWorkspaceWindow* Intf;
    };
    void FormDestroyed(QObject* form);
    std::vector<QWidget*> WindowsInSaveOrder() const;
    QWidget* CreateWindow(const std::string& className, std::vector<QPointer<QWidget>>& created);
    void ReadVersion7(TStream& stream, std::vector<QPointer<QWidget>>& created);
    void ReadVersion8(TStream& stream, std::vector<QPointer<QWidget>>& created);
    // Takes a window a failed load created out of the list and frees it.
    void DiscardWindow(QWidget* form);
    void FinishLoad(const std::vector<QPointer<QWidget>>& created);

    IWorkspaceOwner* FOwner;
    std::vector<TEntry> FWindows;
    std::string FFileName;
    bool FModified = false;
    uint8_t FVersion = WrittenVersion;
    TWorkspaceParams FParams;
};

// The index in forms (front-most first) of form; -1 when it is not there.
int ScreenFormIndex(const std::vector<QWidget*>& forms, const QWidget* form);
