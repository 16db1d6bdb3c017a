// The main window under X on a 1280 x 800 screen, started as `make run`
// starts the program: the trade and mail bars each on a row of their own
// with every control in view; Symbol Details and a market scanner made
// through the lookup, each the active window; a termination signal to a
// program whose workspace has changed ends it within 10 s without a
// question and leaves the workspace file as it was saved; the next start
// brings the alert list, the journal and the scanner back with their
// contents. The pictures are kept in the build folder to be looked at.
#include "base/storage/CompoundStorage.h"
#include "core/ApplicationData.h"
#include "core/ApplicationStreams.h"
#include "core/alerts/Alerts.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "tests/TempFolder.h"
#include "tests/app/E2ELookup.h"
#include "tests/app/E2EWorkspace.h"
#include "tests/app/EndToEnd.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)
namespace {

const QRect MainWindowE2EScreen(0, 0, 1280, 800);

// An alert of the data server's ALPH and a journal line in the program's
// data before it starts; the alert is never tested on ticks, so it shows
// no pop-up.
void MainWindowE2EAlertAndJournal(const fs::path& home)
{
    const TUseHome use(home);
    ForceDirectories(ExtractFileDir(DataDir() + "console.cds"));
    TCompoundStorage storage(DataDir() + "console.cds");
    TApplicationData data;
    TAlert* alert = data.Alerts()->Add();
    alert->SymbolIdent = "ALPH";
    alert->DataFeed = "{926BC53C-723F-453E-916E-C57072C8B6B1}"; // the online feed
    alert->Detecting = false;
    alert->ShowDialog = false;
    alert->PlayMusic = false;
    data.Journal()->AddNewest("Kept from an earlier session", Now(), 0);
    TApplicationStreams(storage).SaveApplicationData(data);
}

// The report's title of the active window: "<class> <title>"; empty when none.
QString MainWindowE2EActive(const QStringList& lines)
{
    for (const QString& l : lines)
        if (l.startsWith("activewindow "))
            return l.mid(13);
    return {};
}

// Where the window of a class whose title starts with title is on the
// screen; null when it is not listed.
QRect MainWindowE2EWindowAt(const QStringList& lines, const QString& windowClass, const QString& title)
{
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " " + title);
        else if (inside && l.startsWith("windowat ")) {
            const QStringList f = l.split(' ');
            return QRect(f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt());
        }
    }
    return {};
}

// The rows of the grid of that name in the window of a class whose title
// starts with title; -1 when there is none.
int MainWindowE2ERows(const QStringList& lines, const QString& windowClass, const QString& title, const QString& grid)
{
    bool inside = false;
    for (const QString& l : lines) {
        if (l.startsWith("window "))
            inside = l.startsWith("window " + windowClass + " " + title);
        else if (inside && l.startsWith("grid " + grid + " rows "))
            return l.section(' ', 3, 3).toInt();
    }
    return -1;
}

TEST(EndToEnd, MainWindowE2EBarsLookupWindowsATerminationSignalAndTheNextStart)
{
    TXvfb x;
    if (!x.Start("1280x800x24"))
        GTEST_SKIP() << "Xvfb cannot start here";
    TXInput input(x.Display);
    if (!input.Ready())
        GTEST_SKIP() << "the display server takes no test input";
    E2EJudgeEnd("the main window's run", [&](TProgramEnd& end) {
        const TTempFolder home("hv-e2e-mainwindow");
        MainWindowE2EAlertAndJournal(home.Path());
        QString file;
        QByteArray saved;
        {
            TLiveProgramRun run(x, home.Path());
            const auto click = [&](const QString& kind, const QString& name) {
                return E2EClickPlaced(run, input, kind, name);
            };
            // A menu entry picked until what it opens shows: a loaded machine may
            // lose a click while the last pop-up closes.
            const auto pick = [&](const QString& title, const QStringList& path,
                                  const std::function<bool(const QStringList&)>& shown) {
                for (int attempt = 0; attempt < 3; ++attempt) {
                    if (attempt > 0)
                        E2ERetry(("what " + title + " > " + path.join(" > ") + " opens").toStdString());
                    if (E2EPickMenu(input, run.Shot, title, path) && run.WaitFor(shown, E2ERetryMs))
                        return true;
                }
                return false;
            };
            const auto shows = [](const QString& prefix) {
                return [prefix](const QStringList& l) { return HasLineStartingWith(l, prefix); };
            };
            ASSERT_TRUE(run.WaitFor(
                [](const QStringList& l) {
                    return l.contains("status ConnectPane Connected") &&
                           GridOf(l, "TTabSheetForm", "TreeList").Filled >= 10;
                },
                E2EStartMs))
                << run.Output.toStdString() << run.Lines.join(" | ").toStdString();
            run.Settle();

            // The trade bar and the mail bar: every control whole on the screen.
            ASSERT_TRUE(click("tool", "Show Trading Bar on"));
            ASSERT_TRUE(click("tool", "actMailRecipient on"));
            const QStringList controls = {"TradeBar edtTradeOrderSymbol",
                                          "TradeBar edtTradeOrderQuantity",
                                          "TradeBar edtTradeOrderLimitPrice",
                                          "TradeBar edtTradeOrderStopPrice",
                                          "TradeBar cmbTradeOrderPriceType",
                                          "TradeBar cmbTradeOrderDurationType",
                                          "TradeBar cmbTradeOrderAccount",
                                          "TradeBar actBuy",
                                          "TradeBar actSell",
                                          "TradeBar actByToCover",
                                          "TradeBar actSellShort",
                                          "TradeBar btnLockTradeBar",
                                          "Mail Recipient cbxTo",
                                          "Mail Recipient edtSubject",
                                          "Mail Recipient btnAll"};
            ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
                return std::all_of(controls.begin(), controls.end(),
                                   [&](const QString& c) { return HasLineStartingWith(l, "barcontrol " + c + " "); });
            })) << run.Lines.join(" | ").toStdString();
            run.Settle();
            for (const QString& c : controls) {
                const QRect whole = PlaceOf(run.Lines, "barcontrol", c + " whole");
                EXPECT_FALSE(whole.isNull()) << c.toStdString() << " is cut";
                EXPECT_TRUE(MainWindowE2EScreen.contains(whole)) << c.toStdString();
            }
            EXPECT_TRUE(MainWindowE2EScreen.contains(PlaceOf(run.Lines, "tool", "actSend off"))) << "Send a Copy";
            KeepShot(run, "e2e_mainwindow_bars.png");
            ASSERT_TRUE(click("tool", "Show Trading Bar on"));
            ASSERT_TRUE(click("tool", "actMailRecipient on"));

            // Windows made through the modal lookup are the active window, not
            // the quotes window whose grid had the keyboard before.
            const struct {
                const char* Command;
                const char* Ident;
                const char* Active; // class and title
            } made[] = {{"New Market Scanner", "BRVO", "TTabSheetForm Market Scanner"},
                        {"New Symbol Info", "ALPH", "TSymbolDetailForm "}};
            for (const auto& m : made) {
                SCOPED_TRACE(m.Command);
                // A click into the lower part of the quotes grid, which the new
                // windows leave uncovered.
                run.Settle();
                QRect quotes;
                ASSERT_TRUE(run.WaitFor([&](const QStringList& l) {
                    quotes = MainWindowE2EWindowAt(l, "TTabSheetForm", "Quotes");
                    return !quotes.isNull();
                })) << run.Lines.join(" | ").toStdString();
                input.Click(quotes.x() + quotes.width() / 3, quotes.bottom() - 50);
                ASSERT_TRUE(run.WaitFor(
                    [](const QStringList& l) { return MainWindowE2EActive(l) == "TTabSheetForm Quotes"; }, E2EStepMs))
                    << MainWindowE2EActive(run.Lines).toStdString();
                ASSERT_TRUE(pick("&File", {m.Command}, shows("dialog Lookup"))) << run.Lines.join(" | ").toStdString();
                ASSERT_TRUE(E2ELookupSymbol(run, input, m.Ident, [](const QStringList& l) {
                    return !HasLineStartingWith(l, "dialog ");
                })) << run.Lines.join(" | ").toStdString();
                // The keyboard back to the main window, as a window manager gives
                // it once the lookup has gone.
                ASSERT_TRUE(MainWindowE2EFocusAt(x.Display, 500, 10));
                run.Settle();
                EXPECT_TRUE(run.WaitFor(
                    [&](const QStringList& l) { return MainWindowE2EActive(l).startsWith(m.Active); }, E2EStepMs))
                    << MainWindowE2EActive(run.Lines).toStdString();
            }
            run.Settle();
            KeepShot(run, "e2e_mainwindow_lookup_windows.png");

            // Saved, then changed: a headlines window joins the workspace.
            ASSERT_TRUE(E2ESaveWorkspace(run, input));
            const QRegularExpressionMatch first =
                QRegularExpression("The first workspace (\\S+) shows").match(QString::fromUtf8(run.Output));
            ASSERT_TRUE(first.hasMatch()) << run.Output.toStdString();
            file = first.captured(1);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            saved = f.readAll();
            ASSERT_TRUE(pick("&News", {"HeadLines"}, shows("window THeadLineForm ")));
            ASSERT_TRUE(pick("&Tools", {"Alerts"}, shows("window TAlert2Form ")));
            ASSERT_TRUE(pick("&Tools", {"Journal"}, shows("window TJournalForm ")));
            ASSERT_TRUE(run.WaitFor([](const QStringList& l) {
                return MainWindowE2ERows(l, "TAlert2Form", "", "TreeList") == 1 &&
                       MainWindowE2ERows(l, "TJournalForm", "", "trvJournal") > 0;
            })) << run.Lines.join(" | ").toStdString();
            run.Settle();

            // A termination signal: no question, the end within 10 s (judged
            // whole with the case), the file as saved.
            end = run.Terminate();
            ASSERT_TRUE(end.Ended) << end.Describe();
            QFile after(file);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_TRUE(after.readAll() == saved) << "the workspace file changed";
        }

        // The next start: the saved workspace with its scanner's symbol, and the
        // alert list and the journal with their rows.
        E2EForgetRun(home.Path());
        TLiveProgramRun again(x, home.Path());
        EXPECT_TRUE(again.WaitFor(
            [](const QStringList& l) {
                return MainWindowE2ERows(l, "TTabSheetForm", "Market Scanner", "TreeList") == 1 &&
                       MainWindowE2ERows(l, "TAlert2Form", "", "TreeList") == 1 &&
                       MainWindowE2ERows(l, "TJournalForm", "", "trvJournal") > 0 &&
                       HasLineStartingWith(l, "window TSymbolDetailForm");
            },
            E2EStartMs))
            << again.Output.toStdString() << again.Lines.join(" | ").toStdString();
        EXPECT_FALSE(HasLineStartingWith(again.Lines, "window THeadLineForm")) << "the unsaved change stayed unsaved";
        again.Settle();
        KeepShot(again, "e2e_mainwindow_next_start.png");
        EXPECT_TRUE(again.Stop(input));
    });
}

} // namespace
#endif
