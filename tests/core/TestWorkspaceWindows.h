/*
 * Gives workspace tests real widgets whose state can be written to a stream and read back.
 * RegisterTestWorkspaceWindows ties class names to factories; the owner calls such a factory, puts
 * the window at the front of its stacking list and, when a workspace is active, adds it there too.
 * The windows share one base for the modified flag, the load counter and the bounds conversion.
 * Each LoadFromStream reads in the order its SaveToStream wrote, so the two must change together.
 */
#pragma once
// Small workspace windows of three kinds for tests of the workspace and the
// workspace tabs: one that saves a parameters object with its bounds as the
// workspace window base does, one that saves a state byte, its bounds and a
// component stream as the chart window does, and one that saves nothing.
// An owner double creates them and keeps their stacking order.
#include "base/Carrier.h"
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "platform/ComponentStream.h"

#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

class TTestWindowParams : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Color MEMBER Color)
public:
    QString Caption;
    int Color = 0;
    int32_t Bounds[4] = {};
    // Bounds is a plain array and not a Q_PROPERTY, so these callbacks stream it as one block of
    // 16 bytes, four int32_t values.
    void DefineProperties(TFiler& filer) override
    {
        filer.DefineBinaryProperty(
            "Bounds", [this](TStream& s) { s.ReadBuffer(Bounds, 16); },
            [this](TStream& s) { s.WriteBuffer(Bounds, 16); }, true);
    }
};

class TTestChart : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Symbol MEMBER Symbol)
    Q_PROPERTY(int Bars MEMBER Bars)
public:
    using TComponent::TComponent;
    QString Symbol;
    int Bars = 0;
};

// Common part: modified flag, AfterLoad count, bounds as Left, Top, Right,
// Bottom.
class TTestWindowBase : public QWidget, public IWorkspaceWindow {
public:
    explicit TTestWindowBase(QWidget* owner) : QWidget(owner) { setGeometry(10, 20, 300, 200); }
    bool IsModified() override { return Modified; }
    void ClearModified() override { Modified = false; }
    void AfterLoad() override { ++AfterLoadCalls; }
    void GetBounds(int32_t b[4]) const
    {
        // Right and bottom are computed as edge plus size because QRect::right() and bottom() give
        // one less. The initial geometry 10, 20, 300, 200 becomes 10, 20, 310, 220, and SetBounds
        // gets the width back as 310 - 10 = 300.
        const QRect r = geometry();
        b[0] = r.left(), b[1] = r.top(), b[2] = r.left() + r.width(), b[3] = r.top() + r.height();
    }
    void SetBounds(const int32_t b[4]) { setGeometry(b[0], b[1], b[2] - b[0], b[3] - b[1]); }
    // A new window counts as modified until ClearModified is called.
    bool Modified = true;
    int AfterLoadCalls = 0;
};

class TTestSheetWindow : public TTestWindowBase {
public:
    using TTestWindowBase::TTestWindowBase;
    void GetWindowClassName(std::string& name) override { name = "TTestSheetWindow"; }
    // Title and bounds are taken from the widget just before writing; Color has no widget
    // counterpart, so the value in Params goes out as it stands.
    void SaveToStream(TStream& stream) override
    {
        Params.Caption = windowTitle();
        GetBounds(Params.Bounds);
        WritePersistent(stream, &Params);
    }
    void LoadFromStream(TStream& stream) override
    {
        ReadPersistent(stream, &Params);
        setWindowTitle(Params.Caption);
        SetBounds(Params.Bounds);
    }
    TTestWindowParams Params;
};

class TTestChartWindow : public TTestWindowBase {
public:
    using TTestWindowBase::TTestWindowBase;
    void GetWindowClassName(std::string& name) override { name = "TTestChartWindow"; }
    // The state byte and 16 bytes of bounds precede the component, so loading must consume the
    // same 17 bytes before its reader starts.
    void SaveToStream(TStream& stream) override
    {
        stream.WriteValue<uint8_t>(State);
        int32_t b[4];
        GetBounds(b);
        stream.WriteBuffer(b, 16);
        TWriter writer(stream);
        writer.WriteRootComponent(&Chart);
    }
    void LoadFromStream(TStream& stream) override
    {
        State = stream.ReadValue<uint8_t>();
        int32_t b[4];
        stream.ReadBuffer(b, 16);
        SetBounds(b);
        TReader reader(stream);
        reader.ReadRootComponent(&Chart);
    }
    uint8_t State = 0;
    TTestChart Chart;
};

class TTestEmptyWindow : public TTestWindowBase {
public:
    using TTestWindowBase::TTestWindowBase;
    void GetWindowClassName(std::string& name) override { name = "TTestEmptyWindow"; }
    void SaveToStream(TStream&) override {}
    void LoadFromStream(TStream&) override {}
};

// Each registered name repeats the text that the class returns from GetWindowClassName; a rename
// has to change both.
inline void RegisterTestWorkspaceWindows()
{
    RegisterWorkspaceWindowClass("TTestSheetWindow", [](QWidget* o) -> QWidget* { return new TTestSheetWindow(o); });
    RegisterWorkspaceWindowClass("TTestChartWindow", [](QWidget* o) -> QWidget* { return new TTestChartWindow(o); });
    RegisterWorkspaceWindowClass("TTestEmptyWindow", [](QWidget* o) -> QWidget* { return new TTestEmptyWindow(o); });
}

// Owns the windows it creates; new windows come to the front and join the
// workspace set as active.
class TTestWorkspaceOwner : public IWorkspaceOwner {
public:
    ~TTestWorkspaceOwner() override
    {
        // The loop runs over a copy because each delete fires the destroyed handler from Add,
        // which erases from Forms and would invalidate the iteration.
        for (QWidget* w : std::vector<QWidget*>(Forms))
            delete w;
    }
    QWidget* CreateWorkspaceWindow(const TWorkspaceWindowClass& cls) override
    {
        QWidget* w = cls.Create(nullptr);
        Add(w);
        if (Active)
            Active->AddWindow(w);
        return w;
    }
    std::vector<QWidget*> ScreenForms() const override { return Forms; }
    void FreeWorkspaceWindow(QWidget* form) override { delete form; }

    // Makes a window directly from its type, without the class registry, and sets the title before
    // the workspace sees the window.
    template <class T> T* New(const QString& title)
    {
        auto* w = new T(nullptr);
        w->setWindowTitle(title);
        Add(w);
        if (Active)
            Active->AddWindow(w);
        return w;
    }
    void Add(QWidget* w)
    {
        Forms.insert(Forms.begin(), w);
        // Drops the window from Forms however it is deleted, so the list holds no dangling
        // pointer. The handler only compares the address, as the QWidget part is already gone when
        // destroyed is emitted.
        QObject::connect(w, &QObject::destroyed,
                         [this, w] { Forms.erase(std::remove(Forms.begin(), Forms.end(), w), Forms.end()); });
    }
    // Expects a window that went through Add, since only Add connects the handler that removes it
    // on deletion.
    void BringToFront(QWidget* w)
    {
        Forms.erase(std::remove(Forms.begin(), Forms.end(), w), Forms.end());
        Forms.insert(Forms.begin(), w);
    }

    std::vector<QWidget*> Forms; // front-most first
    // Not owned. While it is null, new windows join Forms but no workspace.
    TWorkspace* Active = nullptr;
};
