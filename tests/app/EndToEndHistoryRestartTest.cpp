// The program against a data server whose first history reply of each series
// stops after its first block, the connection dropping, and whose answers
// after the reconnection hold the series a bar later with changed closes: the
// first workspace's chart and an outside program on the local API get the
// server's last answer.
#include "tests/Eventually.h"
#include "tests/RestartedHistory.h"
#include "tests/app/EndToEnd.h"

#include "apiclient/corvapi.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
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

// The daily to yearly answers an outside program received, by request id
// (the rows of every call, and each call's count: -1 for an answer ended
// early); the client library calls back on its own thread.
struct TDailyAnswers {
    std::atomic<int> Status{1};
    std::mutex Lock;
    std::map<int32_t, std::vector<TZykDailyRow>> Rows;
    std::map<int32_t, std::vector<int32_t>> Counts;
};
TDailyAnswers GDaily;

void TakeRows(const TZykDailyRow* rows, int32_t count, int32_t id)
{
    std::lock_guard lock(GDaily.Lock);
    if (count > 0)
        GDaily.Rows[id].insert(GDaily.Rows[id].end(), rows, rows + count);
    else
        GDaily.Rows[id];
    GDaily.Counts[id].push_back(count);
}

bool HasAnswer(int32_t id)
{
    std::lock_guard lock(GDaily.Lock);
    return GDaily.Rows.count(id) > 0;
}

// The calls an answer made, and its rows.
std::vector<int32_t> CountsOf(int32_t id)
{
    std::lock_guard lock(GDaily.Lock);
    return GDaily.Counts[id];
}
size_t RowsOf(int32_t id)
{
    std::lock_guard lock(GDaily.Lock);
    return GDaily.Rows[id].size();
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
            GDaily.Counts.clear();
        }
        TConnectInfo info{};
        std::strcpy(info.Host, "127.0.0.1");
        info.OnStatus = [](int32_t status) { GDaily.Status = status; };
        info.OnDailyHistory = TakeRows;
        info.OnWeeklyHistory = TakeRows;
        info.OnMonthlyHistory = TakeRows;
        info.OnQuarterlyHistory = TakeRows;
        info.OnYearlyHistory = TakeRows;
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

        // In parts, a series nobody asked for yet: the server cuts it after
        // its first block and gives it again. The first part is with the
        // outside program already, so the answer ends with a call of count
        // -1 and no rows of the new answer follow; asked again, it is whole.
        ASSERT_TRUE(Zyk_RequestDailyCountBackHistory(api, "LIMA", 800, 3, 1));
        ASSERT_TRUE(E2EPoll(
            [&] {
                const std::vector<int32_t> c = CountsOf(3);
                return (!c.empty() && c.back() == -1) || !program.Running();
            },
            E2EStepMs))
            << "the answer in parts that started over was not ended: calls with counts "
            << ::testing::PrintToString(CountsOf(3));
        ASSERT_TRUE(Zyk_RequestDailyCountBackHistory(api, "LIMA", 800, 4, 0));
        ASSERT_TRUE(E2EPoll([&] { return HasAnswer(4) || !program.Running(); }, E2EStepMs) && HasAnswer(4));
        const std::vector<int32_t> cut = CountsOf(3);
        EXPECT_EQ(cut.back(), -1) << ::testing::PrintToString(cut);
        EXPECT_LT(RowsOf(3), RowsOf(4)) << "rows of the cut answer in parts beside the whole one's";

        // A count-back of weeks to years counts periods: the newest 20 the
        // history holds (three years of days: 20 weeks and 20 months, and
        // every quarter and year, as many as the whole range gives).
        ASSERT_TRUE(Zyk_RequestWeeklyCountBackHistory(api, "JLTT", 20, 11, 0));
        ASSERT_TRUE(Zyk_RequestMonthlyCountBackHistory(api, "JLTT", 20, 12, 0));
        ASSERT_TRUE(Zyk_RequestQuarterlyCountBackHistory(api, "JLTT", 20, 13, 0));
        ASSERT_TRUE(Zyk_RequestYearlyCountBackHistory(api, "JLTT", 20, 14, 0));
        const double today = std::floor(QDateTime::currentDateTimeUtc().toSecsSinceEpoch() / 86400.0) + 25569;
        ASSERT_TRUE(Zyk_RequestQuarterlyDateRangeHistory(api, "JLTT", today - 3650, today + 1, 15, 0));
        ASSERT_TRUE(Zyk_RequestYearlyDateRangeHistory(api, "JLTT", today - 3650, today + 1, 16, 0));
        ASSERT_TRUE(E2EPoll(
            [&] {
                for (int32_t id = 11; id <= 16; ++id)
                    if (!HasAnswer(id))
                        return !program.Running();
                return true;
            },
            E2EStepMs));
        EXPECT_EQ(RowsOf(11), 20u);
        EXPECT_EQ(RowsOf(12), 20u);
        EXPECT_EQ(RowsOf(13), std::min<size_t>(20, RowsOf(15)));
        EXPECT_EQ(RowsOf(14), std::min<size_t>(20, RowsOf(16)));
        EXPECT_GE(RowsOf(15), 12u);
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
