// The program under X against the workspace-sharing test server in hostile
// modes: replies nobody asked for while the dialog closes, a delete never
// answered, 100,000 classes, 200,000 workspaces, an envelope of 300
// workspaces, a 2 GB frame after the greeting, a workspace that cannot be
// read and a server that answers nothing. In each the program keeps
// answering (its clock goes on) and its memory stays bounded while the
// user goes through File > Load from Web..., the user is told where
// something was refused or given up, and the program ends soon after it is
// told to (File > Exit, or a termination request with the dialog open).
#include "app/WorkspaceEnvelope.h"
#include "app/WorkspaceSharingForm.h"
#include "core/Workspace.h"
#include "platform/Stream.h"
#include "tests/Eventually.h"
#include "tests/app/EndToEnd.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

constexpr unsigned long DeleteKey = 0xFFFF, EscapeKey = 0xFF1B;
// How long the user may wait to be told: the program's own wait for a reply
// that never comes, then what a step may take to show it.
constexpr int ToldWithinMs = DefaultReplyTimeoutMs + E2EStepMs;
// How long the clock and the memory are watched on under the server's doing
// once the user was told.
constexpr int WatchedOnMs = 5000;

// What a case stores, what the user does in the dialog, what the user must
// then be told (in a message box or the dialog's status line) and how the
// program is told to end.
struct TSharingCase {
    const char* Name;
    const char* Options; // of the sharing server; %1 is the folder of the stored envelopes
    const char* Act;     // "", "open NAME" or "delete NAME"
    const char* Told;    // part of what the user must see ("" nothing in particular)
    bool ExitByMenu;     // File > Exit once the dialog is closed; else a termination request with it open
    bool NoNewTab;       // the act leaves no workspace tab behind
};

void PrintTo(const TSharingCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The sharing server's options while this lives (run.sh passes them on).
class TSharingOptions {
public:
    explicit TSharingOptions(const QString& options)
    {
        ::setenv("HALVERN_SHARING_OPTIONS", options.toLocal8Bit().constData(), 1);
    }
    ~TSharingOptions() { ::unsetenv("HALVERN_SHARING_OPTIONS"); }
};

std::vector<uint8_t> SharedEmptyWorkspace()
{
    TWorkspace w;
    TMemoryStream s;
    w.SaveToStream(s);
    return s.Bytes();
}

// The envelopes the cases store: a good one, one holding 300 workspaces, and
// one whose data is no workspace file.
void WriteEnvelopes(const std::string& folder)
{
    const std::string one = BuildWorkspaceEnvelope(SharedEmptyWorkspace());
    const size_t from = one.find("<Object"), to = one.find("</Object>\r\n") + 11;
    std::string many = one.substr(0, from);
    for (int i = 0; i < 300; ++i)
        many += one.substr(from, to - from);
    many += one.substr(to);
    const std::string junk = "not a workspace at all";
    std::ofstream(folder + "/good.xml", std::ios::binary) << one;
    std::ofstream(folder + "/many.xml", std::ios::binary) << many;
    std::ofstream(folder + "/junk.xml", std::ios::binary)
        << BuildWorkspaceEnvelope(std::vector<uint8_t>(junk.begin(), junk.end()));
}

// The first field after prefix of the first line that starts with it.
QString LineAfter(const QStringList& lines, const QString& prefix)
{
    for (const QString& l : lines)
        if (l.startsWith(prefix))
            return l.mid(prefix.size());
    return {};
}

QPoint CentreOf(const QString& line)
{
    const QStringList f = line.split(' ');
    if (f.size() < 4)
        return {-1, -1};
    return {f[f.size() - 4].toInt() + f[f.size() - 2].toInt() / 2,
            f[f.size() - 3].toInt() + f[f.size() - 1].toInt() / 2};
}

// Watches the program while done does not hold: its clock must go on (the
// GUI thread answers) and its memory is sampled.
struct TWatch {
    long StartKb = 0, MostKb = 0;
    TClockStill Clock; // the longest time the clock showed one text
    QStringList Lines;

    bool Until(TProgramRun& program, const std::function<bool(const QStringList&)>& done, int timeoutMs)
    {
        QElapsedTimer sampled;
        sampled.start();
        const bool ok = E2EPoll(
            [&] {
                if (!program.Running())
                    return true;
                Lines = program.Report();
                Clock.Look(Lines, program.Sched());
                if (sampled.elapsed() > 500) {
                    MostKb = std::max(MostKb, program.ProgramKb());
                    sampled.restart();
                }
                return done(Lines);
            },
            timeoutMs);
        MostKb = std::max(MostKb, program.ProgramKb());
        return ok && program.Running();
    }
};

bool Told(const QStringList& lines, const QString& text)
{
    for (const QString& l : lines)
        if (l.startsWith("dialoglabel ") && l.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

// The keyboard to the dialog (no window manager gives it one here), then
// the key.
void KeyToDialog(TProgramRun& program, TXInput& input, const QStringList& lines, unsigned long key)
{
    const QStringList f = LineAfter(lines, "dialogat ").split(' ');
    if (f.size() == 2)
        MainWindowE2EFocusAt(program.Display, f[0].toInt(), f[1].toInt());
    input.Key(key);
}

// Message boxes on top of the sharing dialog are answered with their
// default button until only the dialog (or nothing) is left.
bool AnswerMessages(TProgramRun& program, TXInput& input, TWatch& watch)
{
    for (int i = 0; i < 5; ++i) {
        QString box;
        int count = 0;
        for (int l = 0; l < watch.Lines.size(); ++l)
            if (watch.Lines[l].startsWith("dialog ")) {
                ++count;
                if (watch.Lines[l] != "dialog Open Workspace" && l + 1 < watch.Lines.size())
                    box = watch.Lines[l + 1];
            }
        if (box.isEmpty())
            return true;
        const QStringList f = box.split(' ');
        if (f.size() == 3)
            MainWindowE2EFocusAt(program.Display, f[1].toInt(), f[2].toInt());
        input.Key(TXInput::Return);
        watch.Until(
            program, [&](const QStringList& l) { return l.filter(QRegularExpression("^dialog ")).size() < count; },
            E2ERetryMs);
    }
    return false;
}

class SharingHostile : public ::testing::TestWithParam<TSharingCase> {};

TEST_P(SharingHostile, TheProgramAnswersTellsAndEnds)
{
    const TSharingCase& c = GetParam();
    E2E_DISPLAY(x, input);
    TTempFolder envelopes("hv-e2e-sharing");
    WriteEnvelopes(envelopes.Path());
    TSharingOptions options(QString(c.Options).replace("%1", QString::fromStdString(envelopes.Path())));
    E2EJudgeEnd(std::string("the run against ") + c.Name, [&](TProgramEnd& end) {
        TProgramRun program(x, {}, {}, true);

        // Up, no dialog, the keyboard on the main window.
        TWatch watch;
        ASSERT_TRUE(watch.Until(
            program,
            [](const QStringList& l) {
                return l.contains("status ConnectPane Connected") && !HasLineStartingWith(l, "dialog ") &&
                       HasLineStartingWith(l, "menutitle &File ") && HasLineStartingWith(l, "status pnlDateTime ");
            },
            E2EStartMs))
            << watch.Lines.join(" | ").toStdString() << program.Output.toStdString();
        const QStringList geometry = LineAfter(watch.Lines, "geometry ").split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(geometry.size(), 4);
        input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
        const int tabsBefore = int(watch.Lines.filter(QRegularExpression("^workspacetab ")).size());
        watch.StartKb = program.ProgramKb();
        watch.Clock = {};

        ASSERT_TRUE(E2EPickMenu(input, program.Shot, "&File", {"Load from Web..."}));
        ASSERT_TRUE(watch.Until(
            program, [](const QStringList& l) { return l.contains("dialog Open Workspace"); }, E2EStepMs))
            << watch.Lines.join(" | ").toStdString();

        const QString act = c.Act;
        if (!act.isEmpty()) {
            const QString name = act.section(' ', 1);
            const QString row = "item lvWorkspaces " + name + " ";
            ASSERT_TRUE(watch.Until(
                program, [&](const QStringList& l) { return HasLineStartingWith(l, row); }, E2EStepMs))
                << watch.Lines.join(" | ").toStdString();
            const QPoint at = CentreOf(LineAfter(watch.Lines, row));
            input.Click(at.x(), at.y());
            if (act.startsWith("open")) {
                ASSERT_TRUE(watch.Until(
                    program, [&](const QStringList& l) { return l.contains("edittext edtName " + name); }, E2EStepMs));
                const QPoint ok = CentreOf(LineAfter(watch.Lines, "control btnOK "));
                input.Click(ok.x(), ok.y());
            } else {
                program.Settle(); // the row taken before the key
                input.Key(DeleteKey);
                ASSERT_TRUE(watch.Until(
                    program, [&](const QStringList& l) { return Told(l, "Delete workspace '" + name + "'?"); },
                    E2EStepMs))
                    << watch.Lines.join(" | ").toStdString();
                ASSERT_TRUE(AnswerMessages(program, input, watch));
            }
        }

        // What the user is told; or, with nothing to tell, the dialog done.
        const QString told = c.Told;
        if (!told.isEmpty()) {
            EXPECT_TRUE(watch.Until(
                program, [&](const QStringList& l) { return Told(l, told); }, ToldWithinMs))
                << "the user was not told \"" << c.Told << "\": " << watch.Lines.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(watch.Until(
                program, [&](const QStringList& l) { return !l.contains("dialog Open Workspace"); }, E2EStepMs))
                << watch.Lines.join(" | ").toStdString();
        }
        watch.Until(
            program, [](const QStringList&) { return false; }, WatchedOnMs);
        // The screen as the user sees it now, kept in the build folder to be looked at.
        if (program.Picture()) {
            const QString kept = QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() /
                                                         (std::string("e2e_sharing_") + c.Name + ".png"))
                                                            .string());
            QFile::remove(kept);
            QFile::copy(program.Shot, kept);
        }
        watch.Clock.Print("longest the program's clock stood still");
        EXPECT_LT(watch.Clock.Longest(), 2500) << "the clock stood still that long (ms)";
        EXPECT_LT(watch.MostKb - watch.StartKb, 300 * 1024) << "kB the program grew from " << watch.StartKb;
        if (c.NoNewTab) {
            EXPECT_EQ(watch.Lines.filter(QRegularExpression("^workspacetab ")).size(), tabsBefore)
                << watch.Lines.join(" | ").toStdString();
        }

        if (c.ExitByMenu) {
            ASSERT_TRUE(AnswerMessages(program, input, watch));
            if (watch.Lines.contains("dialog Open Workspace"))
                KeyToDialog(program, input, watch.Lines, EscapeKey);
            ASSERT_TRUE(watch.Until(
                program, [](const QStringList& l) { return !HasLineStartingWith(l, "dialog "); }, E2EStepMs))
                << watch.Lines.join(" | ").toStdString();
            input.Click(geometry[0].toInt() + geometry[2].toInt() / 2, geometry[1].toInt() + geometry[3].toInt() - 4);
            // "Are you sure?" is answered with its default button (Yes), a
            // question whether to save No (its "N" key).
            end = program.Exit(input, [](const QStringList& l) {
                return Told(l, "want to save") ? (unsigned long)'n' : TXInput::Return;
            });
        } else {
            end = program.Terminate();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SharingHostile,
    ::testing::Values(TSharingCase{"RepliesNobodyAskedForWhileClosing", "--chatty --seed private=Morning=%1/good.xml",
                                   "open Morning", "", true, false},
                      TSharingCase{"ADeleteNeverAnswered", "--silent 57 --seed private=Morning=%1/good.xml",
                                   "delete Morning", "did not answer", false, false},
                      TSharingCase{"HundredThousandClasses", "--classes 100000", "", "left out", false, false},
                      TSharingCase{"TwoHundredThousandWorkspaces", "--objects 200000", "", "left out", true, false},
                      TSharingCase{"AnEnvelopeOf300", "--seed private=Crowd=%1/many.xml", "open Crowd",
                                   "299 were ignored", false, false},
                      TSharingCase{"A2GBFrameAfterTheGreeting", "--huge 10", "", "trying again in", true, false},
                      TSharingCase{"AnUnreadableWorkspace", "--seed private=Broken=%1/junk.xml", "open Broken",
                                   "cannot be opened", false, true},
                      TSharingCase{"ASilentServer", "--silent 0", "", "did not answer", true, false}),
    [](const ::testing::TestParamInfo<TSharingCase>& i) { return std::string(i.param.Name); });

} // namespace

#endif
