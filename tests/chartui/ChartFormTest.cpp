// The chart window: the local feed's sample data shown at every periodicity
// and checked against bars grouped independently, live bars built from the
// ticks of a feed without history, the workspace stream, and streams that
// try to make the window create other objects.
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "chart/ChartTool.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartMainWindow.h"
#include "chartui/ChartProperties.h"
#include "base/controls/QvSpinEdit.h"
#include "tests/chartui/ModalSteps.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "core/Workspace.h"
#include "base/controls/QvPrinter.h"
#include "core/Symbols.h"
#include "tests/core/TestWorkspaceWindows.h"
#include "tests/studies/CaseStudies.h"
#include "tests/Replaced.h"
#include "feedkit/HalvernDataFeed.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"
#include "tests/chartui/SampleBars.h"
#include "tests/chartui/TestMainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <thread>
#include <tuple>

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker's runtime looks this function up by its C name, so it has C linkage and
    // stands outside the unnamed namespace. Each line of the returned string names one pattern,
    // and leaks with libfontconfig in their stack are left out of the report.
    return "leak:libfontconfig\n";
}

namespace {

// Copies the main chart's bars by index, with values 0 to 4 as open, high, low, close and volume.
// The main chart is used without a check for null, so call this only once a symbol has been
// opened.
std::vector<sample::TBar> ChartBars(TfrmChart& w)
{
    std::vector<sample::TBar> out;
    TMainChart* m = w.MainChart();
    for (int i = 0; i < m->GetBarCount(); ++i)
        out.push_back({m->GetDate(i), m->GetValue(i, 0), m->GetValue(i, 1), m->GetValue(i, 2), m->GetValue(i, 3),
                       m->GetValue(i, 4)});
    return out;
}

// A chart window in GMT, so its dates are the feed's.
std::unique_ptr<TfrmChart> NewChartWindow()
{
    // Comes first because Qt needs its application object before the first widget is built.
    TestApplication();
    auto w = std::make_unique<TfrmChart>();
    // The unique_ptr returned here owns the window. If closing deleted it as well, a test that
    // calls close() would end in a second delete.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Chart()->SetTimeZone(1000);
    w->resize(848, 652);
    w->show();
    return w;
}

// Waits until the chart holds its data and the source has no notice left to deliver. Bars read
// before that may belong to the previous symbol or periodicity. The result must be asserted, since
// a wait that gives up returns false and the test would go on with half-loaded bars. A chart that
// ends without data is awaited through the queue alone.
bool Loaded(TfrmChart& w)
{
    return WaitFor([&] { return w.Chart()->HasLoadedData() && w.MainDataSource()->QueuedNotices() == 0; });
}

} // namespace

TEST(ChartWindow, ShowsTheSampleDataAtEveryPeriodicity)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    // The daily bars are read once from the feed, past the chart. The weekly and monthly
    // expectations below are grouped from this same vector, so the chart's own grouping is never
    // compared with itself.
    const std::vector<THistoryData> daily = sample::RawBars(feed.Ident("ORVA|2|0"), hpDaily, 0);
    sample::ExpectSameBars(ChartBars(*w), sample::Reference(daily, cpDaily, 0));
    EXPECT_TRUE(w->windowTitle().endsWith("-Daily")) << w->windowTitle().toStdString();
    EXPECT_GT(w->Chart()->DateAxis()->GetDateCount(), 20);
    w->UpdateScrollBar();
    const QString shot = QDir::currentPath() + "/chart_window_sample.png";
    ASSERT_TRUE(w->grab().save(shot));
    std::cout << "screenshot: " << shot.toStdString() << "\n";

    // Switched through the periodicity menu as a user does.
    for (const auto& [action, periodicity] :
         {std::pair{"actWeekly", cpWeekly}, std::pair{"actMonthly", cpMonthly}, std::pair{"actDaily", cpDaily}}) {
        SCOPED_TRACE(action);
        // Menu actions are found by object name, not by caption, so renaming one in the window
        // makes the next assertion fail.
        QAction* a = w->PeriodicityMenu()->findChild<QAction*>(action);
        ASSERT_TRUE(a);
        // The menu is never opened here, so the signal Qt sends before showing it is emitted by
        // hand. The enabled state and the check marks are read only after it.
        emit w->PeriodicityMenu()->aboutToShow();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(w->Chart()->Periodicity(), periodicity);
        ASSERT_TRUE(Loaded(*w));
        // Compares against bars grouped from the daily ones: for actWeekly the reference turns the
        // same daily vector into weeks, and for actDaily, the last round, it gives the days again.
        sample::ExpectSameBars(ChartBars(*w), sample::Reference(daily, periodicity, 0));
    }
    // The loop ended on actDaily, so after one more refresh that action must carry the mark.
    emit w->PeriodicityMenu()->aboutToShow();
    EXPECT_TRUE(w->PeriodicityMenu()->findChild<QAction*>("actDaily")->isChecked());
    EXPECT_FALSE(w->PeriodicityMenu()->findChild<QAction*>("actYearly")->isChecked());

    // One-minute bars shown at 1, 5, 7 and 100 minutes, five-minute bars at
    // 5, and ticks.
    struct {
        // The raw pair says which bars are fetched from the feed for the reference, and the other
        // pair what the chart is asked to show. In the third case one-minute bars are fetched and
        // shown at 7 minutes. As 60 = 8 * 7 + 4, such bars do not fit the hour evenly, which an
        // interval of 5 would not reveal.
        const char* Ident;
        uint8_t RawPeriodicity;
        int RawInterval;
        TChartPeriodicity Periodicity;
        int Interval;
    } cases[] = {
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 1}, {"IDX500|1|1", hpIntraday, 1, cpIntraday, 5},
        {"IDX500|1|1", hpIntraday, 1, cpIntraday, 7}, {"IDX500|1|1", hpIntraday, 1, cpIntraday, 100},
        {"ORVA|1|5", hpIntraday, 5, cpIntraday, 5},   {"ORVA|1|0", hpIntraday, 0, cpTicks, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Ident) + " interval " + std::to_string(c.Interval));
        // Each case gets a window of its own, so no bars or settings of the case before can make
        // it pass.
        auto iw = NewChartWindow();
        iw->OpenSymbol(feed.Provider(), feed.Ident(c.Ident), c.Periodicity, c.Interval);
        ASSERT_TRUE(Loaded(*iw));
        EXPECT_EQ(iw->Chart()->Interval(), c.Interval);
        const std::vector<THistoryData> raw = sample::RawBars(feed.Ident(c.Ident), c.RawPeriodicity, c.RawInterval);
        // Ticks are not grouped, so they have a reference of their own. The other cases group the
        // raw bars by the periodicity and interval shown.
        sample::ExpectSameBars(ChartBars(*iw), c.Periodicity == cpTicks
                                                   ? sample::TickReference(raw)
                                                   : sample::Reference(raw, c.Periodicity, c.Interval));
    }
}

namespace {

// A feed with ticks and no history, as the online feed is for a symbol the
// data server keeps no bars of.
class TTicksOnlyFeed : public TRegisteredTickFeed {
public:
    TTicksOnlyFeed() : TRegisteredTickFeed(0x51C0FFEE) {}
    // Refuses whatever is asked, so the bars of a chart on this feed can come only from dispatched
    // ticks.
    bool RequestHistory(IDataFeedListener*, const char*, const THistoryParams&) override { return false; }
};

} // namespace

TEST(ChartWindow, BuildsBarsFromTicksWhenTheFeedHasNoHistory)
{
    TestApplication();
    // Declared before the window because locals are destroyed in reverse order: the feed must
    // outlive the chart that listens to it. The other tests with a feed of their own keep the same
    // order.
    TTicksOnlyFeed feed;
    auto w = NewChartWindow();
    w->OpenSymbol(GUIDToString(feed.Ident()), "XYZ", cpIntraday, 1);
    // Trades go out only once the source is live. With no history to ask for, a trade missed
    // before that could not be made up later.
    ASSERT_TRUE(WaitFor([&] { return w->MainDataSource()->Live(); }));
    // From the feed's own thread, as a connection delivers them: three
    // minutes of trades, four trades in the second one.
    const TDateTime start = EncodeDate(2026, 12, 14) + 10.0 / 24;
    // A TDateTime counts days, so one minute is 1/1440 and one second 1/86400.
    const double minute = 1.0 / 1440;
    // The join makes sure that the six trades have been dispatched before the test goes on. It
    // does not mean that the bars exist already, as the window still has to process them in its
    // own thread, hence the wait that follows.
    std::thread([&] {
        // The offsets put the trades into minutes one, two and three: 0.2 lies between 0 and 1,
        // 1.3 between 1 and 2, and 2.5 between 2 and 3.
        feed.DispatchTick("XYZ", Trade(start + 0.2 * minute, 10, 100));
        for (double p : {11.0, 9.5, 12.0, 10.5})
            feed.DispatchTick("XYZ", Trade(start + 1.3 * minute, p, 10));
        feed.DispatchTick("XYZ", Trade(start + 2.5 * minute, 13, 1));
    }).join();
    ASSERT_TRUE(WaitFor([&] { return w->MainChart()->GetBarCount() == 3 && w->Chart()->HasLoadedData(); }));
    const std::vector<sample::TBar> bars = ChartBars(*w);
    // The first trade came at 0.2 minutes, yet its bar bears 1.0. The tolerance of 1e-9 days is
    // about 0.09 milliseconds, room for rounding only.
    EXPECT_NEAR(bars[0].Date, start + minute, 1e-9) << "a bar is stamped with its minute's end";
    // The four trades of the second minute came as 11, 9.5, 12 and 10.5. The first gives the open,
    // the last the close, and the two between them the low and the high, so a bar that mixes up
    // the order fails at least one of these checks.
    EXPECT_EQ(bars[1].Open, 11);
    EXPECT_EQ(bars[1].High, 12);
    EXPECT_EQ(bars[1].Low, 9.5);
    EXPECT_EQ(bars[1].Close, 10.5);
    // Four trades of 10 each.
    EXPECT_EQ(bars[1].Volume, 40);
    EXPECT_EQ(bars[2].Close, 13);
    EXPECT_EQ(w->windowTitle(), "XYZ-Intraday 1") << "without a description the symbol names the chart";
    w->UpdateScrollBar();
    ASSERT_TRUE(w->grab().save(QDir::currentPath() + "/chart_window_ticks.png"));
    w.reset();
}

namespace {

// Chooses a periodicity as a user would, through the menu's action. It does not wait for data, so
// the caller must. A failed ASSERT returns from this helper only and leaves the test running, and
// it is also why the helper returns void.
void ChoosePeriodicity(TfrmChart& w, const char* action)
{
    emit w.PeriodicityMenu()->aboutToShow();
    QAction* a = w.PeriodicityMenu()->findChild<QAction*>(action);
    // The pointer is tested before the state, so an unknown name is a failed check and not a
    // crash.
    ASSERT_TRUE(a && a->isEnabled()) << action;
    a->trigger();
}

// Joins the texts of the screen caption's pieces, so a test can search it as one string wherever
// the pieces are split.
QString Caption(TfrmChart& w)
{
    QString text;
    for (const auto& piece : w.MainChart()->CaptionPieces(pmScreen))
        text += piece.Text;
    return text;
}

// Minute bars and ticks of the morning of 14 December 2026 (GMT), with the
// symbol information of a data server's symbol.
struct TMorningFeed : TStampsFeed {
    TMorningFeed()
    {
        // Thirty stamps a minute apart, from 10:00 to 10:29. The bar counts expected by the tests
        // below, such as 30, 31 and 32, follow from this number.
        for (int i = 0; i < 30; ++i)
            Stamps.push_back(Morning + i / 1440.0);
        Info.TickHistory = 1;
        Info.HistoryPeriodicity = 0;
        Info.HistoryInterval = 1;
    }
    // Asks fail while the feed is not connected, as the online feed's do.
    bool RequestHistory(IDataFeedListener* Listener, const char* Ident, const THistoryParams& Params) override
    {
        return Connected && TStampsFeed::RequestHistory(Listener, Ident, Params);
    }
    // Days are counted from 30 December 1899. 1 January 2026 is day 46023, and 347 days later
    // comes 46370. The fraction 10/24 adds ten hours.
    static constexpr TDateTime Morning = 46370 + 10.0 / 24; // 14 December 2026, 10:00
};

} // namespace

TEST(ChartWindow, ATickChartFollowsEveryLiveTickAfterMinutesAndBack)
{
    TestApplication();
    TMorningFeed feed;
    auto w = NewChartWindow();
    w->OpenSymbol(GUIDToString(feed.Ident()), "XYZ", cpTicks, 0);
    ASSERT_TRUE(Loaded(*w));
    // Two trades after the history: a reload goes on with them, whatever the
    // feed's history holds.
    const TDateTime early = TMorningFeed::Morning + 35.0 / 1440;
    // The trades come at 10:35:01 and 10:35:02, after the last stamp of 10:29, so the feed's
    // history does not hold them. With the thirty ticks of history they make 32 points.
    for (double s : {1.0, 2.0})
        feed.DispatchTick("XYZ", Trade(early + s / 86400, 19, 1));
    ASSERT_TRUE(WaitFor([&] { return w->MainChart()->GetBarCount() == 32; }));
    // The change to minutes loads afresh. The two trades fall into one minute, so they add one bar
    // to the thirty and not two.
    ChoosePeriodicity(*w, "actIntraday1");
    ASSERT_TRUE(Loaded(*w));
    EXPECT_EQ(w->MainChart()->GetBarCount(), 31) << "thirty minutes of history and the minute of the trades";
    ChoosePeriodicity(*w, "actTicks");
    ASSERT_TRUE(Loaded(*w));
    EXPECT_EQ(w->Chart()->Periodicity(), cpTicks);
    // Back at ticks the two trades are two points again: going through minutes must not have
    // folded them into one.
    ASSERT_EQ(w->MainChart()->GetBarCount(), 32);
    // Trades seconds apart within one minute: each is a point of its own,
    // at its own time, and the view keeps showing the newest.
    const TDateTime minute = TMorningFeed::Morning + 40.0 / 1440, second = 1.0 / 86400;
    const std::vector<TDateTime> trades = {minute + 1 * second, minute + 5 * second, minute + 9 * second};
    for (size_t i = 0; i < trades.size(); ++i) {
        feed.DispatchTick("XYZ", Trade(trades[i], 20 + double(i), 1));
        // Waiting after each trade shows that the chart grows one point at a time, to 33, 34 and
        // 35. Sent together, a trade that was late to appear could not be told from one that was
        // merged.
        ASSERT_TRUE(WaitFor([&] { return w->MainChart()->GetBarCount() == 33 + int(i); }));
    }
    TDateAxis* axis = w->Chart()->DateAxis();
    std::set<int> tickSlots;
    for (TDateTime t : trades) {
        // A negative slot means that the axis does not have this time. The set drops duplicates,
        // so its size equals the number of trades only if no two of them share a slot.
        const int slot = axis->FindDate(t);
        EXPECT_GE(slot, 0) << "a tick without a slot of its own";
        tickSlots.insert(slot);
    }
    EXPECT_EQ(tickSlots.size(), trades.size());
    // The axis ends with empty margin slots, and a view that follows the market reaches up to the
    // last of them.
    EXPECT_EQ(w->Chart()->LastIndex(), axis->GetDateCount() - 1) << "the view no longer follows the ticks";
    // A set is sorted, so its first element is the leftmost of the new ticks. With the check
    // before, this proves that the three are in view together.
    EXPECT_LE(w->Chart()->FirstIndex(), *tickSlots.begin());
}

// Trades faster than a feed's clock: two hundred at a time share one
// millisecond, one in fifty is a second late, and the window reads them
// while more come. Each trade keeps a slot of its own at its own time, the
// slots are the bars', the view shows the newest and the chart ends on the
// last trade.
TEST(ChartWindow, ATickChartUnderTradesSharingAMillisecondKeepsASlotEachAtItsTime)
{
    TestApplication();
    TMorningFeed feed;
    auto w = NewChartWindow();
    w->OpenSymbol(GUIDToString(feed.Ident()), "XYZ", cpTicks, 0);
    ASSERT_TRUE(Loaded(*w));
    // Read from the chart and not written as a number, so the counts below hold even if the feed's
    // history changes.
    const int history = w->MainChart()->GetBarCount();
    const TDateTime start = TMorningFeed::Morning + 40.0 / 1440, ms = 1.0 / 86400000;
    int sent = 0;
    double lastPrice = 0;
    for (int burst = 0; burst < 20; ++burst) {
        for (int i = 0; i < 200; ++i, ++sent) {
            // Trades 25, 75, 125 and 175 of each burst are late, 80 of the 4000. They bear a time
            // 1000 milliseconds before their burst and so arrive behind newer ones. The very last
            // trade, number 3999, is not late (3999 % 50 is 49), which the checks on the chart's
            // end rely on.
            const bool late = sent % 50 == 25;
            // The price runs through 97 steps, from 20.00 to 20.96, so neighbouring trades differ
            // and the last one can be told from those before it. Trade 3999 gives 3999 % 97 = 22,
            // a price of 20.22.
            lastPrice = 20 + (sent % 97) * 0.01;
            feed.DispatchTick("XYZ", Trade(start + burst * ms - (late ? 1000 * ms : 0), lastPrice, 1));
        }
        // Lets the window work after bursts 0, 3, 6 and so on up to 18. It thus reads ticks while
        // later ones are still to come, sometimes with several bursts waiting at once.
        if (burst % 3 == 0)
            QCoreApplication::processEvents();
    }
    TMainChart* m = w->MainChart();
    ASSERT_TRUE(WaitFor([&] { return m->GetBarCount() == history + sent; })) << m->GetBarCount();
    ASSERT_TRUE(Loaded(*w));
    const int bars = m->GetBarCount();
    TDateAxis* axis = w->Chart()->DateAxis();
    // The axis must hold one slot per bar and the empty margin, nothing else. A slot left behind
    // by a time that was moved later would show up here.
    ASSERT_EQ(axis->GetDateCount(), bars + w->Chart()->Margin()) << "slots beside the bars";
    for (int i = 0; i < bars; ++i) {
        // Compared exactly, not within a tolerance: bar and slot have to hold the same value, or
        // looking up a bar's date on the axis would miss its slot.
        ASSERT_EQ(axis->GetDate(i), m->GetDate(i)) << "the slot of bar " << i;
        if (i > 0) {
            // The feed sent 200 trades with one time, so strictly rising times mean that the chart
            // has spread them out.
            ASSERT_GT(m->GetDate(i), m->GetDate(i - 1)) << "bar " << i << " shares its time";
        }
    }
    EXPECT_EQ(m->GetValue(bars - 1, 3), lastPrice) << "the last trade ends the chart";
    // Spreading equal times must not carry the chart ahead of the clock. Moving each of the 4000
    // trades on by a whole millisecond would put the last one about four seconds late. A limit of
    // 0.1 seconds leaves 25 microseconds for each.
    EXPECT_LT((m->GetDate(bars - 1) - (start + 19 * ms)) * 86400, 0.1) << "seconds the last trade moved on";
    EXPECT_EQ(w->Chart()->LastIndex(), axis->GetDateCount() - 1) << "the view no longer follows the trades";
}

TEST(ChartWindow, WithoutAConnectionItSaysSoAndLoadsOnceItIsBack)
{
    TestApplication();
    TMorningFeed feed;
    // Set before the symbol is opened, so that already the first request for history is refused.
    feed.Connected = false;
    std::vector<std::string> journal;
    // The journal is a static hook shared by the data sources, and the lambda holds a reference to
    // this test's vector.
    TDataFeedChartDataSource::Journal = [&](const std::string& line) { journal.push_back(line); };
    // Clears the hook on every way out, including an ASSERT that returns early. Declared after the
    // vector, it runs before the vector goes, so the hook never refers to a dead one.
    struct TJournalEnd {
        ~TJournalEnd() { TDataFeedChartDataSource::Journal = nullptr; }
    } journalEnd;
    auto w = NewChartWindow();
    w->OpenSymbol(GUIDToString(feed.Ident()), "XYZ", cpIntraday, 1);
    TDataFeedChartDataSource* source = w->MainDataSource();
    // No bars will come, so this waits only for the notices to be delivered. Loaded would also ask
    // for data.
    ASSERT_TRUE(WaitFor([&] { return source->QueuedNotices() == 0; }));
    EXPECT_EQ(source->GetStateText(), "No connection to the data feed");
    EXPECT_TRUE(Caption(*w).contains("(No connection to the data feed)")) << Caption(*w).toStdString();
    EXPECT_FALSE(Caption(*w).contains("Loading")) << Caption(*w).toStdString();
    EXPECT_EQ(w->MainChart()->GetBarCount(), 0);
    ASSERT_EQ(journal.size(), 1u);
    // rfind with start 0 can match only at the beginning, so this tests for a prefix. The rest of
    // the line is left open.
    EXPECT_EQ(journal[0].rfind("XYZ: no connection to the ", 0), 0u) << journal[0];
    // The empty axis starts now, not in the future.
    TDateAxis* axis = w->Chart()->DateAxis();
    // Without a single bar the axis still has dates, and the first of them may lie at most an hour
    // ahead of the present.
    ASSERT_GT(axis->GetDateCount(), 0);
    EXPECT_LE(axis->GetFirstDate(), NowUTC() + 1.0 / 24);

    feed.Connected = true;
    // The test flips the feed's flag and then runs the source's check itself instead of waiting
    // for one. The check still returns false here, and the load follows.
    EXPECT_FALSE(source->CheckConnection());
    ASSERT_TRUE(Loaded(*w));
    EXPECT_EQ(w->MainChart()->GetBarCount(), 30);
    EXPECT_EQ(source->GetStateText(), "");
    EXPECT_FALSE(Caption(*w).contains("No connection")) << Caption(*w).toStdString();
    // One line for the loss and one for the return: a repeated message would make the count
    // larger.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_NE(journal[1].find("is connected again"), std::string::npos) << journal[1];
}

// A price file holds 102,345.67 as a single-precision number: the chart of
// the local feed shows it whole in its caption, its hint and its last-value
// tag, not cut to seven digits (102345.7), nor with the float's noise.
TEST(ChartWindow, APriceFilesEightDigitPriceIsShownWhole)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    const TTempFolder home("hv-eight-digits");
    const std::string folder = home.Path() + "/MetaStock";
    const TDateTime last = EncodeDate(2024, 12, 4);
    {
        // The price file is made in this block and closed at its end, before the chart opens the
        // same folder. The folder is created first, and the storage is told its directory and made
        // writable before it is opened.
        localfeed::TMetaStockStorage::CreateFolder(folder);
        localfeed::TMetaStockStorage storage;
        storage.SetDirectory(folder);
        storage.ReadOnly = false;
        storage.Open();
        localfeed::TSymbol& symbol = storage.Symbols().Add("BIGP", localfeed::mpDaily, 0, 7);
        symbol.SetDescription("Big Price Holdings");
        for (const TDateTime day : {last - 2, last - 1, last}) {
            localfeed::TSymbolRecord& r = symbol.Records().Add();
            r.SetDate(day);
            r.SetOpen(102300.25);
            r.SetHigh(102399.99);
            r.SetLow(102288.01);
            // Between 65536 and 131072 single-precision numbers lie 1/128 apart, so the nearest
            // one to 102345.67 is 102345.671875. The chart has to get from that back to two
            // decimals.
            r.SetClose(102345.67);
            r.SetVolume(1000);
        }
        storage.Close();
    }
    auto w = NewChartWindow();
    // The ident names the storage, the folder, the symbol, and then the periodicity and interval,
    // the same last two parts as in the idents of the sample data.
    w->OpenSymbol(feed.Provider(), "MetaStock|" + folder + "|BIGP|2|0", cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    ASSERT_EQ(w->MainChart()->GetBarCount(), 3);
    w->MainChart()->SetPriceScale(ps10000th);
    // Only two fields are left in the caption, so that the whole text can be compared and stray
    // digits cannot hide. The three closes are equal, hence the net change of 0.
    w->Chart()->SetCaptionFields(CaptionBit(cfClose) | CaptionBit(cfNet));
    EXPECT_EQ(Caption(*w).toStdString(), " C=102345.67 0") << "the close and the net change";
    const QString hint = w->MainChart()->GetHint(last);
    EXPECT_TRUE(
        hint.contains(QStringLiteral("Open: 102300.25\r\nHigh: 102399.99\r\nLow: 102288.01\r\nClose: 102345.67")))
        << hint.toStdString();
    std::vector<TValueMarker> tags;
    w->MainChart()->AddValueMarkers(tags);
    ASSERT_EQ(tags.size(), 1u);
    // The marker carries its raw value with a flag for single precision, and StoredPrice needs
    // both before the text is made. The result must agree with the caption's close.
    EXPECT_EQ(PriceText(tags[0].PriceScale, StoredPrice(tags[0].Value, tags[0].SinglePrecision)).toStdString(),
              "102345.67")
        << "the last-value tag";
}

TEST(ChartWindow, SaysWhatDataTheFeedLacksAndMarksTheRealPeriodicity)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    QMenu* menu = w->PeriodicityMenu();
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->findChild<QAction*>("actIntraday5")->isEnabled()) << "a daily-only symbol offers no minutes";

    // Ticks of a symbol the feed keeps daily bars of: an empty chart that
    // says so, not the daily bars strung out as ticks.
    ChoosePeriodicity(*w, "actTicks");
    // Loaded would wait for bars that this symbol does not have, so only the notices are awaited.
    ASSERT_TRUE(WaitFor([&] { return w->MainDataSource()->QueuedNotices() == 0; }));
    EXPECT_EQ(w->Chart()->Periodicity(), cpTicks);
    EXPECT_EQ(w->MainChart()->GetBarCount(), 0);
    EXPECT_TRUE(Caption(*w).contains("(The data feed has no ticks of this symbol)")) << Caption(*w).toStdString();
    // With no bars, only the margin's slots are left on the axis. Slots of the daily bars shown
    // before would make it longer.
    EXPECT_EQ(w->Chart()->DateAxis()->GetDateCount(), w->Chart()->Margin());
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->findChild<QAction*>("actTicks")->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>("actDaily")->isChecked());

    ChoosePeriodicity(*w, "actDaily");
    ASSERT_TRUE(Loaded(*w));
    EXPECT_GT(w->MainChart()->GetBarCount(), 1000);
    EXPECT_EQ(w->MainDataSource()->GetStateText(), "");
    // A choice the chart refuses leaves the menu marking what it shows.
    QAction* minutes = menu->findChild<QAction*>("actIntraday5");
    // The menu has disabled this action, and Qt ignores trigger() on a disabled one. Enabling it
    // by hand lets the choice reach the chart, which then has to refuse it.
    minutes->setEnabled(true);
    minutes->trigger();
    EXPECT_EQ(w->Chart()->Periodicity(), cpDaily);
    EXPECT_FALSE(minutes->isChecked());
    EXPECT_TRUE(menu->findChild<QAction*>("actDaily")->isChecked());
}

// A local symbol kept only in daily bars: the title and the symbol's
// properties name the periodicity the chart shows, ticks taken as well as
// minutes refused from the properties.
TEST(ChartWindow, TheTitleAndThePropertiesNameThePeriodicityShown)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    // Opens the properties of the main series and returns the periodicity they show. The step is
    // set up before Execute, as it has to run while the dialog is open. It ends with reject, so
    // asking changes nothing and the helper can be used between the other steps.
    auto periodicityInProperties = [&] {
        QString shown;
        WhenShown<TfrmChartProperties>([&shown](TfrmChartProperties* d) {
            shown = d->findChild<QComboBox*>("cmbPeriodicity")->currentText();
            d->reject();
        });
        TfrmChartProperties properties(w.get());
        properties.Execute(w->MainChart(), true);
        return shown;
    };
    EXPECT_EQ(periodicityInProperties(), "Daily");

    ChoosePeriodicity(*w, "actTicks");
    ASSERT_TRUE(WaitFor([&] { return w->MainDataSource()->QueuedNotices() == 0; }));
    ASSERT_EQ(w->Chart()->Periodicity(), cpTicks);
    EXPECT_TRUE(w->windowTitle().endsWith("-Ticks")) << w->windowTitle().toStdString();
    EXPECT_EQ(periodicityInProperties(), "Tick by tick");

    // Minutes chosen in the properties: the chart refuses them, and the
    // series loads what the chart shows.
    ChoosePeriodicity(*w, "actDaily");
    ASSERT_TRUE(Loaded(*w));
    WhenShown<TfrmChartProperties>([](TfrmChartProperties* d) {
        // Entry 1 is the one for minutes. With the interval of 5 the dialog asks for five-minute
        // bars, which a symbol kept only in daily bars cannot give.
        d->findChild<QComboBox*>("cmbPeriodicity")->setCurrentIndex(1);
        d->findChild<TQvSpinEdit*>("edtInterval")->SetValue(5);
        // Called through QDialog, where accept is public. The function is virtual, so an override
        // in the properties dialog would still run.
        static_cast<QDialog*>(d)->accept();
    });
    TfrmChartProperties properties(w.get());
    properties.Execute(w->MainChart(), true);
    ASSERT_TRUE(WaitFor([&] { return w->MainDataSource()->QueuedNotices() == 0; }));
    ASSERT_TRUE(Loaded(*w));
    EXPECT_EQ(w->Chart()->Periodicity(), cpDaily);
    EXPECT_TRUE(w->windowTitle().endsWith("-Daily")) << w->windowTitle().toStdString();
    // The source must have gone back as well. If it still stood at minutes while the chart showed
    // days, the title would be right and the data wrong.
    EXPECT_EQ(w->MainDataSource()->GetDataPeriodicity(), cpDaily);
    EXPECT_EQ(w->MainDataSource()->GetStateText(), "") << "no word of missing minutes";
    EXPECT_GT(w->MainChart()->GetBarCount(), 1000);
    EXPECT_EQ(periodicityInProperties(), "Daily");
}

TEST(ChartWindow, SavedToAStreamAndRestoredEqual)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->move(30, 40);
    w->resize(700, 500);
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpWeekly, 0);
    ASSERT_TRUE(Loaded(*w));
    // The settings from here to the link flag are given particular values before saving, so that
    // the checks on the restored window compare something the test chose itself.
    w->Chart()->SetColor(MakeColor(0x102030));
    w->Chart()->SetShowHLines(false);
    w->MainChart()->SetStyle(csCandleSticks);
    w->MainChart()->SetUpColor(MakeColor(0x00AA00));
    w->SetLinked(true);
    EXPECT_TRUE(w->IsModified());

    TMemoryStream first;
    w->SaveToStream(first);
    // The window's part of the stream comes first: one byte for its state, then left, top, right
    // and bottom as 32-bit integers in bytes 1 to 16. The chart's component stream starts at byte
    // 17 with its signature.
    const uint8_t* bytes = first.Memory();
    EXPECT_EQ(bytes[0], 0) << "window state normal";
    // Right and bottom are stored, not width and height: 30 + 700 = 730 and 40 + 500 = 540.
    const int32_t bounds[4] = {30, 40, 730, 540};
    for (int i = 0; i < 4; ++i) {
        int32_t v;
        // The fields start at offset 1 and are not aligned, so they are copied out and not read
        // through an int32_t pointer.
        std::memcpy(&v, bytes + 1 + 4 * i, 4);
        EXPECT_EQ(v, bounds[i]) << "bounds field " << i;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 17), 4), "TPF0");

    auto r = NewChartWindow();
    // Saving leaves the position at the end, so the stream is rewound before it is read.
    first.SetPosition(0);
    r->LoadFromStream(first);
    EXPECT_EQ(first.GetPosition(), first.GetSize()) << "the stream is read to its end";
    ASSERT_TRUE(Loaded(*r));
    // Loading sets many properties, and none of that may count as a change by the user.
    EXPECT_FALSE(r->IsModified());
    EXPECT_EQ(QRect(r->pos(), r->size()), QRect(30, 40, 700, 500));
    EXPECT_TRUE(r->IsLinked());
    EXPECT_EQ(r->Chart()->Periodicity(), cpWeekly);
    EXPECT_EQ(r->Chart()->Color(), MakeColor(0x102030));
    EXPECT_FALSE(r->Chart()->ShowHLines());
    EXPECT_EQ(r->MainChart()->Style(), csCandleSticks);
    EXPECT_EQ(r->MainChart()->UpColor(), MakeColor(0x00AA00));
    EXPECT_EQ(r->MainChart()->Symbol(), w->MainChart()->Symbol());
    EXPECT_EQ(r->windowTitle(), w->windowTitle());
    sample::ExpectSameBars(ChartBars(*r), ChartBars(*w));

    TMemoryStream second;
    r->SaveToStream(second);
    // The sizes are asserted first, since the comparison below reads as many bytes as the first
    // stream has.
    ASSERT_EQ(second.GetSize(), first.GetSize());
    EXPECT_EQ(std::memcmp(second.Memory(), first.Memory(), size_t(first.GetSize())), 0)
        << "saved again, the same bytes";

    // A view that showed the newest slots goes on showing them; one scrolled
    // into the past comes back where it was.
    EXPECT_EQ(r->Chart()->LastIndex(), r->Chart()->DateAxis()->GetDateCount() - 1);
    TDateAxis* axis = w->Chart()->DateAxis();
    // Shows slots 20 to 60, away from the newest ones. The dates are compared after loading, not
    // the slot numbers.
    w->Chart()->SetDisplayedDates(axis->GetDate(20), axis->GetDate(60));
    TMemoryStream scrolled;
    w->SaveToStream(scrolled);
    auto s = NewChartWindow();
    scrolled.SetPosition(0);
    s->LoadFromStream(scrolled);
    ASSERT_TRUE(Loaded(*s));
    EXPECT_EQ(s->Chart()->DisplayedFirst(), axis->GetDate(20));
    EXPECT_EQ(s->Chart()->DisplayedLast(), axis->GetDate(60));
}

TEST(ChartWindow, AStreamCreatesOnlyChartObjects)
{
    TestApplication();
    // The chart's stream with one child of the given class.
    auto streamWith = [](const std::string& childClass) {
        auto s = std::make_unique<TMemoryStream>();
        // Seventeen zero bytes stand in place of the window's state and bounds, since the chart's
        // stream begins after them.
        const uint8_t head[17] = {};
        s->WriteBuffer(head, sizeof head);
        TWriter w(*s);
        w.WriteSignature();
        w.WriteStr("TOrvelChart");
        w.WriteStr("crtMain");
        w.WriteStr("BackFileName");
        // The property is written before the child, so it has been read by the time a bad class is
        // met. The check for an empty name below therefore shows that nothing is applied until the
        // whole stream has been accepted.
        w.WriteString("../../../../etc/passwd");
        w.WriteListEnd();
        w.WriteStr(childClass);
        w.WriteStr("Child");
        // Three ends in a row: the first closes the child's properties, the second its empty list
        // of children, and the third the chart's list of children.
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        s->SetPosition(0);
        return s;
    };
    // The list mixes a window class, a plain base class and a name that nothing here registers.
    // For each the read must fail with EReadError.
    for (const char* cls : {"TfrmChart", "TMainForm", "TPersistent", "TNoSuchClass"}) {
        SCOPED_TRACE(cls);
        auto w = NewChartWindow();
        auto s = streamWith(cls);
        EXPECT_THROW(w->LoadFromStream(*s), EReadError);
        EXPECT_FALSE(w->MainChart());
        EXPECT_TRUE(w->Chart()->BackFileName().isEmpty()) << "a stream that fails changes nothing";
    }
    auto w = NewChartWindow();
    auto s = streamWith("TMainChart");
    w->LoadFromStream(*s);
    EXPECT_TRUE(w->MainChart());
    EXPECT_TRUE(w->Chart()->BackImage().isNull()) << "a path out of the data folder opens nothing";
}

namespace {

// A window that offers its selected symbols, as a quote grid does.
class TSymbolGrid : public QWidget, public ISymbolSource {
public:
    std::vector<std::string> Idents;
    std::string ListName;
    std::string Feed;
    int GetSelectedSymbolCount() override { return int(Idents.size()); }
    // Adds to the list it is given and does not clear it first. The feed is stored with each
    // symbol, while the name belongs to the list as a whole.
    void GetSelectedSymbols(TSymbols& symbols) override
    {
        for (const std::string& i : Idents) {
            TSymbol& s = symbols.Add();
            s.Ident = i;
            s.DataFeed = Feed;
        }
        symbols.Name = ListName;
    }
};

int SeriesCount(TfrmChart& w)
{
    return int(w.Chart()->findChildren<TMainChart*>().size());
}

} // namespace

TEST(ChartWindow, SymbolsDroppedFromAnotherWindow)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    TSymbolGrid grid;
    // The control itself is no symbol source, only its parent is, so the chart window has to climb
    // from the control to the form to find the symbols.
    auto* cell = new QWidget(&grid); // drags start in a control of the form
    grid.Feed = feed.Provider();
    grid.Idents = {feed.Ident("ORVA|2|0"), feed.Ident("IDX500|2|0"), feed.Ident("ORVB|2|0")};
    std::vector<std::pair<int, int>> asked;
    // Number of the dialog call, counted from 0, that is answered with cancel. A value of -1
    // cancels none.
    int cancelAt = 1;
    std::string chosenTemplate;
    const TReplaced chartDialog(TfrmChart::ExecuteChartProperties,
                                [&](TMainChart*, int index, int count, bool shown, std::string& name) {
                                    EXPECT_TRUE(shown);
                                    asked.emplace_back(index, count);
                                    name = chosenTemplate;
                                    // The call has been added to the list already, so its number
                                    // is the size less one. With cancelAt at 1 the first call
                                    // gives 0 and is accepted, and the second gives 1 and is
                                    // refused.
                                    return int(asked.size()) - 1 != cancelAt;
                                });
    TTestMainWindow main;
    auto w = NewChartWindow();
    EXPECT_TRUE(w->AcceptsDragFrom(cell));
    EXPECT_FALSE(w->AcceptsDragFrom(w->Chart())) << "not from the window itself";
    EXPECT_FALSE(w->AcceptsDragFrom(nullptr));

    // An unnamed list asks once per symbol, counting from 1; cancelling the
    // second keeps the first and adds no third.
    w->DropFrom(cell);
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(SeriesCount(*w), 1);
    ASSERT_TRUE(w->MainChart());
    EXPECT_EQ(w->MainChart()->Symbol(), grid.Idents[0]);

    EXPECT_EQ(main.Log, std::vector<std::string>{}) << "no template chosen";

    // A named list adds only its first symbol and names the main chart; the
    // template chosen in the dialog is applied.
    auto named = NewChartWindow();
    asked.clear();
    cancelAt = -1;
    chosenTemplate = "Wide";
    grid.ListName = "Tech";
    named->DropFrom(cell);
    // For a named list the dialog gets index -1 instead of a position, though the count is still
    // that of the whole selection.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{-1, 3}}));
    EXPECT_EQ(main.Log, std::vector<std::string>{"template Wide"});
    EXPECT_EQ(SeriesCount(*named), 1);
    EXPECT_EQ(named->SymbolListName(), "Tech");
    TfrmChart::ExecuteChartProperties = nullptr;

    // Selected symbols of the chart: the selected price series only.
    TSymbols selected;
    // The list's window has a main chart by now, but being there is not being selected: the series
    // counts only once it is the active chart.
    named->GetSelectedSymbols(selected);
    EXPECT_EQ(selected.Count(), 0) << "nothing selected";
    named->Chart()->SetActiveChart(named->MainChart());
    named->GetSelectedSymbols(selected);
    ASSERT_EQ(selected.Count(), 1);
    EXPECT_EQ(selected[0].Ident, grid.Idents[0]);
    EXPECT_EQ(selected.Name, "Tech");
}

namespace {

// Renders the icon at a fixed size, so that two windows' buttons can be compared pixel by pixel.
// If the button is not found the image is null. Two null images are equal, so the test's check for
// different images fails then and does not pass by accident.
QImage PeriodicityButtonImage(TfrmChart& w)
{
    auto* button = w.findChild<QToolButton*>("btnPeriodicity");
    return button ? button->icon().pixmap(QSize(12, 10)).toImage() : QImage();
}

} // namespace

// The periodicity button follows the chart's periodicity as its caption
// does, also to ticks of a symbol that has none (no bar, no date changes).
TEST(ChartWindow, ThePeriodicityButtonFollowsTheChartAlsoWithoutBars)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto ticks = NewChartWindow();
    ticks->OpenSymbol(feed.Provider(), feed.Ident("ORVA|1|0"), cpTicks, 0);
    ASSERT_TRUE(Loaded(*ticks));
    const QImage tickImage = PeriodicityButtonImage(*ticks);
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    EXPECT_NE(PeriodicityButtonImage(*w), tickImage);
    ChoosePeriodicity(*w, "actTicks");
    // The title serves as the sign that the change has arrived, because no bar will come to wait
    // for.
    ASSERT_TRUE(WaitFor([&] { return w->windowTitle().endsWith("-Ticks"); }));
    EXPECT_EQ(w->MainChart()->GetBarCount(), 0) << "a daily file has no ticks";
    EXPECT_EQ(PeriodicityButtonImage(*w), tickImage);
}

TEST(ChartWindow, MenusTradeBarAndLinking)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    // The main window's menus and actions, found by name.
    QWidget mainWindow;
    // Owned by the main window and found through it by object name, which therefore has to match
    // the name the chart form asks for.
    auto* pmnChart = new QMenu(&mainWindow);
    pmnChart->setObjectName("pmnChart");
    pmnChart->addAction("Format Symbol...");
    auto* format = new QAction(&mainWindow);
    format->setObjectName("Format Chart Window...");
    int formatted = 0;
    QObject::connect(format, &QAction::triggered, [&] { ++formatted; });

    // Raw pointers, because the parent widget owns both forms and deletes them with itself.
    auto* first = new TfrmChart(&mainWindow);
    auto* second = new TfrmChart(&mainWindow);
    first->Chart()->SetTimeZone(1000);
    first->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*first));

    EXPECT_STREQ(first->ChartMenuName(), "pmnChart");
    // The form's menu is filled from the main window's menu of that name when it is about to show,
    // so it has no items to look at before this signal.
    emit first->ChartMenu()->aboutToShow();
    ASSERT_EQ(first->ChartMenu()->actions().size(), 1);
    EXPECT_EQ(first->ChartMenu()->actions()[0]->text(), "Format Symbol...");
    emit first->WindowMenu()->aboutToShow();
    EXPECT_TRUE(first->WindowMenu()->actions().isEmpty()) << "no such menu in the main window";

    first->Chart()->OnDateAxisDblClick(first->Chart());
    EXPECT_EQ(formatted, 1) << "a double click on the date axis formats the chart window";

    // The trade bar is filled in this order: quantity, the symbol as the feed
    // names it (not the local feed's ident of folder and periodicity), last
    // price.
    TTestMainWindow main;
    // The chart's click handler is called directly, with the series made active beforehand so that
    // there is a symbol to trade.
    first->Chart()->SetActiveChart(first->MainChart());
    first->Chart()->OnClick(first->Chart());
    EXPECT_EQ(main.Log, (std::vector<std::string>{"quantity 1", "symbol ORVA",
                                                  "price " + std::to_string(first->MainDataSource()->GetLast())}));
    main.Log.clear();

    // One linked chart per workspace: linking the second releases the first
    // of the active workspace; the linked chart of another workspace stays.
    TWorkspace active, other;
    // The first window made while the test main window exists. The two earlier ones found none to
    // ask, which is why exactly one icon request is expected at the end.
    auto* elsewhere = new TfrmChart(&mainWindow);
    active.AddWindow(first);
    active.AddWindow(second);
    other.AddWindow(elsewhere);
    main.Active = &active;
    elsewhere->SetLinked(true);
    first->SetLinked(true);
    second->SetLinked(true);
    EXPECT_FALSE(first->IsLinked());
    EXPECT_TRUE(second->IsLinked());
    EXPECT_TRUE(elsewhere->IsLinked());
    EXPECT_TRUE(first->IsModified());

    // The window's icon is the gallery's chart icon; a chart window that
    // goes is forgotten as the active chart.
    EXPECT_EQ(main.IconsAsked, (std::vector<int>{3}));
    // Equal cache keys mean that the icon is the very one handed out, not one that merely looks
    // the same.
    EXPECT_EQ(elsewhere->windowIcon().cacheKey(), main.Icon.cacheKey());
    delete elsewhere;
    EXPECT_EQ(main.Log, (std::vector<std::string>{"release"}));
}

TEST(ChartWindow, ReplacesTheSymbolOfItsMainChart)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    // The ident comes first and the feed second, the reverse of OpenSymbol's arguments.
    TSymbol next{feed.Ident("KSTR|2|0"), feed.Provider()};
    FormSupports<IReplaceSymbolWindow>(w.get())->ReplaceSymbol(nullptr, next); // no main chart: nothing
    EXPECT_EQ(w->MainChart(), nullptr);
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    // Kept as the mark of the old symbol, to tell when the new one's bars have arrived.
    const double close = ChartBars(*w).back().Close;
    w->ReplaceSymbol(nullptr, next);
    EXPECT_EQ(w->MainChart()->Symbol(), next.Ident);
    // Right after the change the old bars may still count as loaded, so Loaded alone could return
    // too early. The wait ends only when the last close is a different one, and it checks for an
    // empty chart before taking the last bar.
    ASSERT_TRUE(WaitFor([&] { return Loaded(*w) && !ChartBars(*w).empty() && ChartBars(*w).back().Close != close; }));
    EXPECT_EQ(w->Chart()->findChildren<TMainChart*>().size(), 1) << "the series itself changes symbol";
}

// Charts take the keyboard when the program shows them; when their top
// window comes back from the task bar (its children shown again by the
// window system), the widget that had the keyboard keeps it.
TEST(ChartWindow, TakesTheKeyboardWhenShownNotWhenItsTopWindowComesBack)
{
    TestApplication();
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* chart = new TfrmChart(&top);
    auto* inUse = new QLineEdit(&top);
    layout->addWidget(chart);
    layout->addWidget(inUse);
    top.show();
    chart->hide();
    chart->show();
    // focusWidget names the child that has the keyboard within this window even if the window
    // itself is not active, so the check does not depend on what else is on the screen.
    EXPECT_EQ(top.focusWidget(), chart->Chart()) << "shown by the program";
    inUse->setFocus();
    top.setWindowState(Qt::WindowMinimized);
    top.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(top.focusWidget(), inUse) << "the window in use keeps the keyboard";
}

TEST(ChartWindow, ShowsTheOptimisationFrameWithoutOwningIt)
{
    auto w = NewChartWindow();
    auto frame = std::make_unique<QWidget>();
    // The window becomes the frame's parent while showing it, but the unique_ptr goes on owning
    // it. Qt deletes a widget's children with it, so the parent has to be cleared before the
    // window goes.
    w->SetOptimizeFrame(frame.get());
    w->SetOptimizeFrame(frame.get()); // the frame shown: nothing
    EXPECT_TRUE(w->isAncestorOf(frame.get()));
    EXPECT_TRUE(frame->isVisible());
    w->SetOptimizeFrame(nullptr);
    EXPECT_EQ(frame->parent(), nullptr);
    EXPECT_EQ(w->OptimizeFrame(), nullptr);
    w->SetOptimizeFrame(frame.get());
    w->close();
    EXPECT_EQ(frame->parent(), nullptr) << "closing the window takes the frame out";
    w.reset();
    // Touches the frame after its window is gone. Had the window deleted it, this would be a use
    // of freed memory.
    frame->setObjectName("still alive");
}

// Saved bounds that make no window (reversed, overflowing, far off any
// screen) leave the window where it is.
TEST(ChartWindow, BoundsThatMakeNoWindowAreIgnored)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    TMemoryStream saved;
    w->SaveToStream(saved);
    const struct {
        const char* Why;
        // Left, top, right and bottom, as in the stream. In the first case 700 - INT32_MIN and in
        // the third INT32_MAX + 10 do not fit into 32 bits, so a size worked out in that type
        // overflows.
        int32_t Bounds[4];
    } cases[] = {
        {"left at the lowest integer", {INT32_MIN, 0, 700, 500}},
        {"right below left", {700, 0, 30, 500}},
        {"bottom at the highest integer, top below zero", {0, -10, 700, INT32_MAX}},
        {"far off any screen", {2000000000, 0, 2000000700, 500}},
    };
    for (const auto& c : cases) {
        TMemoryStream s;
        // The rest of the stream stays as it was saved and only the sixteen bytes of the bounds
        // are replaced, so the bounds are the only reason for a difference.
        s.WriteBuffer(saved.Memory(), saved.GetSize());
        std::memcpy(s.Memory() + 1, c.Bounds, sizeof c.Bounds);
        s.SetPosition(0);
        auto r = NewChartWindow();
        // A known place and size before loading, so that a window left alone can be told from one
        // that was moved.
        r->move(10, 20);
        r->resize(300, 200);
        r->LoadFromStream(s);
        EXPECT_EQ(QRect(r->pos(), r->size()), QRect(10, 20, 300, 200)) << c.Why;
    }
}

TEST(ChartWindow, AMaximizedWindowComesBackMaximized)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    w->showMaximized();
    // Maximizing may take effect only after the window system has answered, so the state is
    // awaited before it is saved.
    ASSERT_TRUE(WaitFor([&] { return w->isMaximized(); }));
    TMemoryStream s;
    w->SaveToStream(s);
    // The first byte is the window state: 2 here, where a normal window wrote 0.
    EXPECT_EQ(s.Memory()[0], 2);
    auto r = NewChartWindow();
    s.SetPosition(0);
    r->LoadFromStream(s);
    EXPECT_TRUE(WaitFor([&] { return r->isMaximized(); }));
}

TEST(ChartWindow, PrintsTheChartOnOnePage)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    TQvPageSettings settings;
    settings.MarginRect = QRect(50, 40, 700, 500);
    // Counts the pixels that are not pure white. The right and bottom edges of a QRect are its
    // last pixels, so both loops include them.
    const auto inkIn = [](const QImage& page, const QRect& r) {
        int inked = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                inked += page.pixel(x, y) != qRgb(255, 255, 255);
        return inked;
    };
    const auto print = [&](const char* file) {
        QImage page(800, 600, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so without this fill the count of ink would mean
        // nothing.
        page.fill(Qt::white);
        QPainter canvas(&page);
        int current = 0, max = 0, min = 0;
        w->GetPageInfo(settings, canvas, current, max, min);
        EXPECT_EQ(std::tuple(current, max, min), std::tuple(-1, 1, 1));
        bool cancel = false;
        w->PaintPage(1, canvas, cancel, settings);
        // The painter must be finished before the page is saved and its pixels are read.
        canvas.end();
        page.save(QDir::currentPath() + "/" + file);
        // The whole page has as much ink as the margin rectangle alone, so none lies outside it.
        EXPECT_EQ(inkIn(page, QRect(0, 0, 800, 600)), inkIn(page, settings.MarginRect)) << "ink outside the margins";
        EXPECT_GT(inkIn(page, settings.MarginRect), 2000) << "the bars, axes and grid are printed";
        return page;
    };

    // Without a main window: framed, in colour, no header or footer.
    const QImage plain = print("chart_window_print.png");
    // The point (50, 40) is the top left corner of the margin rectangle, where a frame has to
    // leave ink.
    EXPECT_NE(plain.pixel(50, 40), qRgb(255, 255, 255)) << "the frame";

    // The main window's settings: header and footer, no frame, black and white.
    TTestMainWindow main;
    // In order: no frame, black and white, then the texts of header and footer. The same chart is
    // printed again, so differences from the first page come from these settings.
    main.Print = {false, true, "Header of the page", "Footer of the page"};
    const QImage set = print("chart_window_print_settings.png");
    EXPECT_EQ(set.pixel(50, 40), qRgb(255, 255, 255)) << "no frame";
    // A strip 200 pixels wide around x = 400, the middle of margins that start at 50 and are 700
    // wide. More ink here than on the plain page means that the header was drawn and centred.
    const QRect header(300, 40, 200, 12);
    EXPECT_GT(inkIn(set, header), inkIn(plain, header) + 50) << "the header, centred";
    bool colour = false;
    for (int y = 0; y < set.height(); ++y)
        for (int x = 0; x < set.width(); ++x)
            colour |= !qIsGray(set.pixel(x, y));
    EXPECT_FALSE(colour) << "black and white";
}

TEST(ChartWindow, AWorkspaceRecreatesItsChartWindowsAndRefusesForeignClasses)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    // The workspace file names its windows by class, so the class has to be registered before a
    // workspace can create one.
    TfrmChart::Register();
    TTestWorkspaceOwner owner;
    TWorkspace workspace(&owner);
    owner.Active = &workspace;
    auto* w = owner.New<TfrmChart>("Chart");
    w->Chart()->SetTimeZone(1000);
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpMonthly, 0);
    ASSERT_TRUE(Loaded(*w));
    TMemoryStream file;
    workspace.SaveToStream(file);

    TTestWorkspaceOwner owner2;
    TWorkspace restored(&owner2);
    owner2.Active = &restored;
    file.SetPosition(0);
    restored.LoadFromStream(file);
    ASSERT_EQ(restored.GetWindowCount(), 1);
    auto* r = qobject_cast<TfrmChart*>(restored.GetWindow(0));
    ASSERT_TRUE(r);
    ASSERT_TRUE(Loaded(*r));
    EXPECT_EQ(r->Chart()->Periodicity(), cpMonthly);
    sample::ExpectSameBars(ChartBars(*r), ChartBars(*w));

    // The same file with the price series' class name replaced by another
    // of the same length: the whole file fails and leaves no window open.
    std::vector<uint8_t> bytes(file.Memory(), file.Memory() + file.GetSize());
    // Both names have ten letters, so the length stored before the name stays right and the file
    // remains readable up to the point where the class is looked up.
    const std::string from = "TMainChart", to = "TFormMaker";
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    TMemoryStream hostile(bytes);
    TTestWorkspaceOwner owner3;
    TWorkspace refused(&owner3);
    owner3.Active = &refused;
    // Each attempt has an owner of its own, so the empty lists below belong to this load alone:
    // neither the workspace nor the owner may keep a window that was opened before the failure.
    EXPECT_THROW(refused.LoadFromStream(hostile), Exception);
    EXPECT_EQ(refused.GetWindowCount(), 0);
    EXPECT_TRUE(owner3.Forms.empty());
}

// A study of the registry, with one published setting.
class TTestMomentum : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TTestMomentum)
    Q_PROPERTY(int Period MEMBER Period)
public:
    // The study takes one source, which has to be a price series, and is named after its class so
    // that the stream can refer to it.
    explicit TTestMomentum(QObject* Owner) : TChartIndicator(Owner)
    {
        NameAfterClass();
        SetSourceSlots(1, skPriceSeries);
    }
    static QString DisplayName(const QString&) { return "Test Momentum"; }
    int Period = 10;

protected:
    // Calculates nothing, as these tests look only at how a study is stored, linked and laid out.
    void DoCalculate(int) override {}
};

namespace {

// A drawing tool as the chart stream sees it: two nodes and a published
// setting.
class TTestTrendLine : public TCustomChartTool {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER Width)
public:
    explicit TTestTrendLine(QObject* owner) : TCustomChartTool(owner)
    {
        SetNodeCount(2);
        NameAfterClass();
    }
    int Width = 1;
};

} // namespace

TEST(ChartWindow, StudiesAndDrawingToolsAreSavedWithTheChartAndRestored)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    // Kept in a local for the length of the test. The reader can create a study only if its class
    // is known, and the tool's class is registered below for the same reason.
    const TCaseStudies registered{&IndicatorClassOf<TTestMomentum>()};
    RegisterClass<TTestTrendLine>();
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    auto* study = new TTestMomentum(w->Chart());
    // The new pane joins the main one, so the study sits in window 1 of 2, which is checked after
    // loading.
    study->SetWindow(w->Chart()->AddWindow(false));
    study->SetSource(0, w->MainChart());
    // Differs from the default of 10, so a setting that was not saved would show.
    study->Period = 21;
    // One tool on the series, one on the study, one on nothing (not kept).
    const auto tool = [&](TCustomChartGraphics* source, TDateTime from, double value, int width) {
        auto* t = new TTestTrendLine(w->Chart());
        t->SetNodeDate(0, from);
        t->SetNodeValue(0, value);
        t->SetNodeDate(1, from + 30);
        t->SetNodeValue(1, value * 1.5);
        t->Width = width;
        t->SetSource(source);
        return t;
    };
    tool(w->MainChart(), 45300, 60.25, 3);
    tool(study, 45400, -2.5, 2);
    tool(nullptr, 45500, 1, 1);
    TMemoryStream s;
    w->SaveToStream(s);

    auto r = NewChartWindow();
    s.SetPosition(0);
    r->LoadFromStream(s);
    ASSERT_TRUE(Loaded(*r));
    const auto studies = r->Chart()->findChildren<TTestMomentum*>();
    ASSERT_EQ(studies.size(), 1);
    EXPECT_EQ(studies[0]->Period, 21);
    EXPECT_EQ(studies[0]->objectName(), study->objectName());
    // The link must lead to the restored window's own series and not to the one it was saved from.
    EXPECT_EQ(studies[0]->GetSource(0), r->MainChart());
    EXPECT_EQ(r->Chart()->GetWindowCount(), 2);
    EXPECT_EQ(r->Chart()->IndexOfWindow(studies[0]->Window()), 1);

    // The saved chart still has three tools, the one without a source last, while the restored one
    // has two. Only the first two are compared, which relies on both lists keeping the order of
    // creation.
    const auto original = w->Chart()->findChildren<TTestTrendLine*>();
    const auto tools = r->Chart()->findChildren<TTestTrendLine*>();
    ASSERT_EQ(tools.size(), 2);
    const TCustomChartGraphics* sources[] = {r->MainChart(), studies[0]};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tools[i]->objectName(), original[i]->objectName());
        EXPECT_EQ(tools[i]->Source(), sources[i]);
        EXPECT_EQ(tools[i]->Width, original[i]->Width);
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(tools[i]->GetNodeDate(n), original[i]->GetNodeDate(n));
            EXPECT_EQ(tools[i]->GetNodeValue(n), original[i]->GetNodeValue(n));
        }
    }
}

// A window read back at the size it already has gets no resize: its panes
// are laid out all the same.
TEST(ChartWindow, AWindowKeepingItsSizeLaysOutEveryPaneItReads)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    const TCaseStudies registered{&IndicatorClassOf<TTestMomentum>()};
    auto w = NewChartWindow();
    w->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    ASSERT_TRUE(Loaded(*w));
    // Two studies in panes of their own make three panes with the main one, so heights shared out
    // wrongly among several panes can show.
    for (int i = 0; i < 2; ++i) {
        auto* study = new TTestMomentum(w->Chart());
        study->SetWindow(w->Chart()->AddWindow(false));
        study->SetSource(0, w->MainChart());
    }
    ASSERT_EQ(w->Chart()->GetWindowCount(), 3);
    TMemoryStream s;
    w->SaveToStream(s);

    auto r = NewChartWindow();
    // A precondition: with a different size the load would resize the window, and that alone would
    // lay out the panes.
    ASSERT_EQ(r->size(), w->size());
    s.SetPosition(0);
    r->LoadFromStream(s);
    ASSERT_TRUE(Loaded(*r));
    ASSERT_EQ(r->Chart()->GetWindowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect saved = w->Chart()->GetWindow(i)->BoundsRect();
        const QRect read = r->Chart()->GetWindow(i)->BoundsRect();
        // A pane that was never laid out would not reach a height above the minimum. The checks
        // that follow allow two pixels for rounding when the height is shared out.
        EXPECT_GT(read.height(), TChartWindow::MinHeight);
        EXPECT_NEAR(read.top(), saved.top(), 2);
        EXPECT_NEAR(read.height(), saved.height(), 2);
    }
}

TEST(ChartWindow, AToolMustNameAnObjectBeforeIt)
{
    TestApplication();
    RegisterClass<TTestTrendLine>();
    // The source of a tool is stored as a number, counting the chart's objects in the order they
    // are read.
    const struct {
        const char* why;
        int source;
    } cases[] = {{"no object at all", -1}, {"the series itself is object 0, there is no object 1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TMemoryStream s;
        const uint8_t head[17] = {};
        s.WriteBuffer(head, sizeof head);
        TWriter w(s);
        w.WriteSignature();
        w.WriteStr("TOrvelChart");
        w.WriteStr("crtMain");
        w.WriteListEnd();
        w.WriteStr("TMainChart");
        w.WriteStr("Series");
        // The first end closes the series' properties and the second its children. The chart's own
        // list stays open, so the tool that follows is a second child of the chart.
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteStr("TTestTrendLine");
        w.WriteStr("Line");
        w.WriteStr("Source");
        // Only the series has been read at this point, so 0 would be the one number that names an
        // object. Number 1 would be the tool itself.
        w.WriteInteger(c.source);
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        s.SetPosition(0);
        auto window = NewChartWindow();
        EXPECT_THROW(window->LoadFromStream(s), EReadError);
        EXPECT_FALSE(window->MainChart()) << "a stream that fails changes nothing";
    }
}

#include "ChartFormTest.moc"
