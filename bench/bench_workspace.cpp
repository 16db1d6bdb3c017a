// Saving and opening a workspace of 50 windows, beside the same windows'
// own settings written and read without the workspace around them.
//
// BM_WorkspaceSave: TWorkspace::SaveToFile (magic, count, class names, each
// window's settings, the options; written through a temporary file renamed
// over the old one) beside BM_WindowsOnlySave, which writes the windows'
// settings alone the same safe way. BM_WorkspaceLoad: reading the file,
// finding each class by name and creating the windows, beside
// BM_WindowsOnlyLoad, which creates the same windows directly and reads
// their settings from memory.
#include "core/WindowIntf.h"
#include "core/Workspace.h"
#include "platform/ComponentStream.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WindowCount = 50;

// A window with settings of a realistic size: a state byte, its bounds, a
// caption and a few dozen typed values, as a quote or chart window keeps.
class TBenchWindow : public QWidget, public IWorkspaceWindow {
public:
    explicit TBenchWindow(QWidget* owner) : QWidget(owner) {}
    void GetWindowClassName(std::string& name) override { name = "TBenchWindow"; }
    bool IsModified() override { return false; }
    void ClearModified() override {}
    void AfterLoad() override {}
    // Writes a fixed sequence of state byte, four bounds, caption and list that LoadFromStream
    // must read in the same order. No length is stored, and the windows-only benchmarks put the
    // windows back to back in one stream, so a mismatch here would shift every window after it.
    void SaveToStream(TStream& stream) override
    {
        stream.WriteValue<uint8_t>(0);
        const QRect r = geometry();
        // QRect's right() and bottom() are inclusive: a window at 10, 5 of 300 by 200 stores 10,
        // 5, 309, 204. LoadFromStream rebuilds it from two corner points, which are inclusive too,
        // so the size survives the round trip.
        const int32_t b[4] = {r.left(), r.top(), r.right(), r.bottom()};
        stream.WriteBuffer(b, 16);
        TWriter w(stream);
        w.WriteString(windowTitle().toStdString());
        w.WriteListBegin();
        for (int i = 0; i < 40; ++i) {
            w.WriteInteger(Values[i]);
            // The float follows from the integer, 1003 giving 250.75, so loading reads it only to
            // move past it.
            w.WriteFloat(Values[i] * 0.25);
        }
        w.WriteListEnd();
    }
    void LoadFromStream(TStream& stream) override
    {
        stream.ReadValue<uint8_t>();
        int32_t b[4];
        stream.ReadBuffer(b, 16);
        setGeometry(QRect(QPoint(b[0], b[1]), QPoint(b[2], b[3])));
        TReader r(stream);
        setWindowTitle(QString::fromStdString(r.ReadString()));
        r.ReadListBegin();
        // Reads integer and float pairs up to the end mark instead of counting to 40. Pairs beyond
        // the array are still consumed but not stored, which leaves the stream at the end mark for
        // ReadListEnd.
        for (int i = 0; !r.EndOfList(); ++i) {
            const int32_t v = r.ReadInteger();
            r.ReadFloat();
            if (i < 40)
                Values[i] = v;
        }
        r.ReadListEnd();
    }
    int32_t Values[40] = {};
};

class TBenchOwner : public IWorkspaceOwner {
public:
    // The window gets no parent, so Forms is what keeps it until Clear. Inserting at the front
    // puts the newest window first.
    QWidget* CreateWorkspaceWindow(const TWorkspaceWindowClass& cls) override
    {
        QWidget* w = cls.Create(nullptr);
        Forms.insert(Forms.begin(), w);
        return w;
    }
    std::vector<QWidget*> ScreenForms() const override { return Forms; }
    void FreeWorkspaceWindow(QWidget* form) override { delete form; }
    // Emptying the list after the deletes drops the dangling pointers and lets the owner be filled
    // again in the next iteration.
    void Clear()
    {
        for (QWidget* w : Forms)
            delete w;
        Forms.clear();
    }
    std::vector<QWidget*> Forms;
};

std::string Path(const char* name)
{
    // The directory is made once, at the first call, and shared by later ones. mkdtemp writes the
    // final name into its argument, so the template has to be a writable array.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/hv-bench-workspace-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    // An empty name gives the directory with a trailing slash, which main cuts off before removing
    // it.
    return dir + "/" + name;
}

struct TFixture {
    TFixture()
    {
        // Registration has to precede the loop, which dereferences the result of the lookup by
        // name.
        RegisterWorkspaceWindowClass("TBenchWindow", [](QWidget* o) -> QWidget* { return new TBenchWindow(o); });
        for (int i = 0; i < WindowCount; ++i) {
            auto* w =
                static_cast<TBenchWindow*>(Owner.CreateWorkspaceWindow(*FindWorkspaceWindowClass("TBenchWindow")));
            w->setGeometry(10 * i, 5 * i, 300, 200);
            w->setWindowTitle(QString("Window %1").arg(i));
            // Gives each window its own numbers: window 3 holds 3000 to 3039.
            for (int v = 0; v < 40; ++v)
                w->Values[v] = i * 1000 + v;
            Workspace.AddWindow(w);
        }
    }
    // Declared before Workspace, so it is built first and destroyed last, while Workspace holds
    // its address.
    TBenchOwner Owner;
    TWorkspace Workspace{&Owner};
};

// Built at the first call and not at program start, because widgets need the QApplication that
// main creates first. It also registers the class that loading looks up by name.
TFixture& Fixture()
{
    static TFixture f;
    return f;
}

void BM_WorkspaceSave(benchmark::State& state)
{
    TFixture& f = Fixture();
    const std::string file = Path("save.hvw");
    for (auto _ : state)
        f.Workspace.SaveToFile(file);
    // Counts windows, not files, so the reported rate is windows per second.
    state.SetItemsProcessed(state.iterations() * WindowCount);
}
BENCHMARK(BM_WorkspaceSave)->Unit(benchmark::kMicrosecond);

void BM_WindowsOnlySave(benchmark::State& state)
{
    TFixture& f = Fixture();
    const std::string file = Path("plain.bin");
    for (auto _ : state) {
        TMemoryStream s;
        // QWidget and IWorkspaceWindow are unrelated bases of the window class, so only a
        // dynamic_cast can cross from one to the other.
        for (QWidget* w : f.Owner.Forms)
            dynamic_cast<IWorkspaceWindow*>(w)->SaveToStream(s);
        s.SaveToFile(file);
    }
    state.SetItemsProcessed(state.iterations() * WindowCount);
}
BENCHMARK(BM_WindowsOnlySave)->Unit(benchmark::kMicrosecond);

void BM_WorkspaceLoad(benchmark::State& state)
{
    TFixture& f = Fixture();
    const std::string file = Path("load.hvw");
    // The file is written before the loop, so its cost stays out of the timing.
    f.Workspace.SaveToFile(file);
    TBenchOwner owner;
    for (auto _ : state) {
        TWorkspace w(&owner);
        TFileStream in(file, fmOpenRead);
        w.LoadFromStream(in);
        // Deleting the 50 windows is kept out of the measured time, and the emptied owner starts
        // the next iteration afresh.
        state.PauseTiming();
        owner.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WindowCount);
}
BENCHMARK(BM_WorkspaceLoad)->Unit(benchmark::kMicrosecond);

void BM_WindowsOnlyLoad(benchmark::State& state)
{
    TFixture& f = Fixture();
    TMemoryStream plain;
    for (QWidget* w : f.Owner.Forms)
        dynamic_cast<IWorkspaceWindow*>(w)->SaveToStream(plain);
    plain.SaveToFile(Path("plainload.bin"));
    TBenchOwner owner;
    for (auto _ : state) {
        TMemoryStream in;
        // The file is read again in every iteration, so its cost is part of the measurement, as in
        // BM_WorkspaceLoad.
        in.LoadFromFile(Path("plainload.bin"));
        for (int i = 0; i < WindowCount; ++i) {
            auto* w = new TBenchWindow(nullptr);
            owner.Forms.push_back(w);
            w->LoadFromStream(in);
        }
        state.PauseTiming();
        owner.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WindowCount);
}
BENCHMARK(BM_WindowsOnlyLoad)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin here, so the variable must be set before. The 0 passed to
    // setenv keeps a value the caller has already set.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture is a static that outlives app, so its widgets are deleted here while the
    // application still exists.
    Fixture().Owner.Clear();
    (void)std::system(("rm -rf " + Path("").substr(0, Path("").size() - 1)).c_str());
    return 0;
}
