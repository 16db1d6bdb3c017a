// The program against a data server whose first history reply of each series
// stops after its first block, the connection dropping, and whose answers
// after the reconnection hold the series a bar later with changed closes: the
// first workspace's chart and an outside program on the local API get the
// server's last answer.
#include "tests/Eventually.h"
#include "tests/RestartedHistory.h"
#include "tests/app/EndToEnd.h"

#include "apiclient/corvapi.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

namespace {

// The daily answers an outside program received, by request id; the client
// library calls back on its own thread.
struct TDailyAnswers {
    std::atomic<int> Status{1};
    std::mutex Lock;
    std::map<int32_t, std::vector<TZykDailyRow>> Rows;
};
TDailyAnswers GDaily;

bool HasAnswer(int32_t id)
{
    std::lock_guard lock(GDaily.Lock);
    return GDaily.Rows.count(id) > 0;
}

TEST(HistoryRestartE2E, TheChartAndAnOutsideProgramGetTheAnswerGivenAfterTheDrop)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";
    E2EJudgeEnd("the run against a restarted history", [&](TProgramEnd& end) {
        TProgramRun program(x, "--history-mode restart --tick-ms 0");
        // The first workspace's tick chart of ALPH: its answer was cut and given
        // again, and the chart shows the newest trade of the last answer, which
        // the cut one lacked (no live trades follow).
        static const QRegularExpression lastClose("^ last (\\S+) ");
        QStringList lines;
        const bool charted = Eventually(
            [&] {
                if (!program.Running())
                    return true;
                lines = program.Report();
                const TChartLine chart = ChartOf(lines, "ALPH");
                const QRegularExpressionMatch m = lastClose.match(chart.LastBar);
                return chart.Bars > 0 && m.hasMatch() && RestartChangedPrice(m.captured(1).toDouble());
            },
            E2EStartMs);
        ASSERT_TRUE(charted && program.Running()) << "the report: " << lines.join(" | ").toStdString() << "\noutput:\n"
                                                  << program.Output.toStdString();

        // An outside program asks for 800 daily bars of a series nobody asked
        // for yet: the server cuts that answer too, and gives it again.
        ::setenv("CORVAPI_PORT", std::to_string(program.ApiPort).c_str(), 1);
        // A run made again starts from no connection and no answers.
        GDaily.Status = 1;
        {
            std::lock_guard lock(GDaily.Lock);
            GDaily.Rows.clear();
        }
        TConnectInfo info{};
        std::strcpy(info.Host, "127.0.0.1");
        info.OnStatus = [](int32_t status) { GDaily.Status = status; };
        info.OnDailyHistory = [](const TZykDailyRow* rows, int32_t count, int32_t id) {
            std::lock_guard lock(GDaily.Lock);
            GDaily.Rows[id].assign(rows, rows + count);
        };
        TZykHandle api = Zyk_Connect(&info);
        ASSERT_NE(api, nullptr);
        ASSERT_TRUE(E2EPoll([&] { return GDaily.Status != 1 || !program.Running(); }, E2EStepMs) && GDaily.Status == 0)
            << "no connection to the local API";
        ASSERT_TRUE(Zyk_RequestDailyCountBackHistory(api, "KILO", 800, 1, 0));
        ASSERT_TRUE(E2EPoll([&] { return HasAnswer(1) || !program.Running(); }, E2EStepMs) && HasAnswer(1))
            << program.Output.toStdString();
        // Asked again, the server answers whole at once: the same rows.
        ASSERT_TRUE(Zyk_RequestDailyCountBackHistory(api, "KILO", 800, 2, 0));
        ASSERT_TRUE(E2EPoll([&] { return HasAnswer(2) || !program.Running(); }, E2EStepMs) && HasAnswer(2));
        Zyk_Disconnect(api);
        std::vector<TZykDailyRow> restarted, last;
        {
            std::lock_guard lock(GDaily.Lock);
            restarted = GDaily.Rows[1];
            last = GDaily.Rows[2];
        }
        EXPECT_EQ(RestartedRowsDiffer(restarted, last), "");

        end = program.Terminate();
    });
}

} // namespace

#endif
