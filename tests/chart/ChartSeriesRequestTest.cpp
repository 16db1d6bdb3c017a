/*
 * Checks what a price series asks of its data source and what it takes over from the bars that
 * come back. The fake source counts requests and keeps the latest one; calling its DoDataLoaded
 * plays the arrival of data. Table cases start from a new SymbolChart and compare the count before
 * and after a change, so requests made while building the chart do not matter. Changes made
 * between SetReading(true) and SetReading(false) are stored without a request. The later tests
 * cover streaming, the data scale, and what dependent graphics see during a load.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace {

// Taken once, without the time of day, so that all expected ranges share one value.
const TDateTime Today = DateOf(Now());

// A chart whose series shows a symbol of ten daily bars.
struct SymbolChart : SeriesChart {
    // After the load the series is in range mode from 1 to 10 March 2023, daily, with a bar count
    // of 500 stored but not in use. The expected requests below start from these values and differ
    // only in what a case changes.
    SymbolChart()
    {
        chart->resize(600, 300);
        chart->SetPeriodicity(cpDaily);
        series->SetLastBars(500);
        series->SetLastAvailable(false); // the range of the loaded bars
        series->SelectSymbol("FAKE", "TEST", false);
        std::vector<TDateTime> dates;
        for (int i = 0; i < 10; ++i)
            dates.push_back(EncodeDate(2023, 3, 1) + i);
        Load(dates);
        chart->AlignControls();
    }
    std::vector<TDateTime> Dates() const
    {
        // The date array can be longer than the number of bars, so it is cut at Count().
        const TSymbolDataList& data = series->Data();
        return {data.Dates.begin(), data.Dates.begin() + data.Count()};
    }
};

} // namespace

TEST(ChartSeriesRequest, ANewSeriesAsksForTheNewest500Bars)
{
    QApplication* app = ChartApp();
    (void)app;
    TOrvelChart chart;
    TFakeDataSource* source = nullptr;
    chart.OnCreateChartDataSource = [&source](QObject*, TChartDataSource*& ds) { ds = source = new TFakeDataSource; };
    auto* series = new TMainChart(&chart);
    chart.SetMainChart(series);
    EXPECT_TRUE(series->LastAvailable());
    EXPECT_EQ(series->LastBars(), 500);
    EXPECT_EQ(series->LoadedFirst(), 0);
    EXPECT_EQ(series->LoadedLast(), 0);
    EXPECT_FALSE(series->RealTime());
    EXPECT_TRUE(series->KeepFirst());
    EXPECT_TRUE(series->KeepLast());
    series->SelectSymbol("FAKE", "TEST", true);
    ASSERT_EQ(source->requests, 1);
    EXPECT_EQ(source->request.symbol, "TEST");
    EXPECT_EQ(source->request.maxBars, 500);
    // The day after today as the upper end also covers bars stamped today with a time of day.
    EXPECT_EQ(source->request.last, Today + 1) << "up to tomorrow";
    EXPECT_FALSE(source->request.reset);
}

TEST(ChartSeriesRequest, EachSettingOfTheRequestAsksAgain)
{
    const TDateTime d3 = EncodeDate(2023, 3, 3), d6 = EncodeDate(2023, 3, 6);
    struct Case {
        const char* why;
        std::function<void(SymbolChart&)> change;
        int requests; // made by the change
        TFakeDataSource::TRequest want;
    };
    // The expected request lists provider, symbol, real time, maximum bars, first, last,
    // periodicity, interval and reset. The bar count limits a request only in newest-bars mode; in
    // range mode the limit is INT32_MAX, meaning every bar. Switching to the newest bars leaves
    // the first date as it was and moves the last to tomorrow.
    const Case cases[] = {
        {"the newest bars", [](SymbolChart& c) { c.series->SetLastAvailable(true); }, 1,
         {"FAKE", "TEST", false, 500, EncodeDate(2023, 3, 1), Today + 1, cpDaily, 0, false}},
        {"their count",
         [](SymbolChart& c) {
             c.series->SetLastAvailable(true);
             c.series->SetLastBars(300);
         },
         2, {"FAKE", "TEST", false, 300, EncodeDate(2023, 3, 1), Today + 1, cpDaily, 0, false}},
        {"a date range asks for every bar of it",
         [&](SymbolChart& c) {
             // Each setter asks by itself, so there are two requests: the first runs from 3 March
             // to the old end on the 10th, the second from the 3rd to the 6th. The source keeps
             // the latest, and that is the one compared.
             c.series->SetLoadedFirst(d3);
             c.series->SetLoadedLast(d6);
         },
         2, {"FAKE", "TEST", false, INT32_MAX, d3, d6, cpDaily, 0, false}},
        {"a range up to today", [](SymbolChart& c) { c.series->SetLoadedLastToday(true); }, 1,
         {"FAKE", "TEST", false, INT32_MAX, EncodeDate(2023, 3, 1), Today, cpDaily, 0, false}},
        {"real time", [](SymbolChart& c) { c.series->SetRealTime(true); }, 1,
         {"FAKE", "TEST", true, INT32_MAX, EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 10), cpDaily, 0, false}},
        {"the chart's periodicity through the series", [](SymbolChart& c) { c.series->SetPeriodicity(cpWeekly); }, 1,
         {"FAKE", "TEST", false, INT32_MAX, EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 10), cpWeekly, 0, false}},
        {"the chart's interval through the series",
         [](SymbolChart& c) {
             c.series->SetPeriodicity(cpIntraday);
             c.series->SetInterval(15);
         },
         2, {"FAKE", "TEST", false, INT32_MAX, EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 10), cpIntraday, 15, false}},
        {"a reset", [](SymbolChart& c) { c.series->RequestData(true); }, 1,
         {"FAKE", "TEST", false, INT32_MAX, EncodeDate(2023, 3, 1), EncodeDate(2023, 3, 10), cpDaily, 0, true}},
        {"a setting that does not change asks nothing", [](SymbolChart& c) { c.series->SetLastAvailable(false); }, 0,
         {}},
        {"nothing is asked while the chart is read",
         [](SymbolChart& c) {
             // The setters only store their values while reading is on, and switching it off does
             // not make up for the skipped requests: the count stays at 0.
             c.chart->SetReading(true);
             c.series->SetLastBars(100);
             c.series->SetRealTime(true);
             c.chart->SetReading(false);
         },
         0, {}},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        // Building the chart may have asked already, so only the difference counts.
        const int before = c.source->requests;
        k.change(c);
        EXPECT_EQ(c.source->requests - before, k.requests) << k.why;
        // With no request made there is nothing to compare, and the expected request is left
        // empty.
        if (k.requests == 0)
            continue;
        const TFakeDataSource::TRequest& got = c.source->request;
        EXPECT_EQ(got.provider + got.symbol, k.want.provider + k.want.symbol) << k.why;
        EXPECT_EQ(got.realTime, k.want.realTime) << k.why;
        EXPECT_EQ(got.maxBars, k.want.maxBars) << k.why;
        EXPECT_EQ(got.first, k.want.first) << k.why;
        EXPECT_EQ(got.last, k.want.last) << k.why;
        EXPECT_EQ(got.periodicity, k.want.periodicity) << k.why;
        EXPECT_EQ(got.interval, k.want.interval) << k.why;
        EXPECT_EQ(got.reset, k.want.reset) << k.why;
    }
}

TEST(ChartSeriesRequest, LoadedBarsFollowTheRangeOrTheBarCount)
{
    const TDateTime d1 = EncodeDate(2023, 3, 1);
    struct Case {
        const char* why;
        bool lastAvailable;
        int lastBars;
        TDateTime first, last; // the source's loaded range
        std::vector<TDateTime> want;
    };
    // The source delivers all ten bars each time and the series does the trimming. The range
    // includes both ends, so d1 + 2 to d1 + 4 leaves three bars; a count of 3 leaves the last
    // three, d1 + 7 to d1 + 9.
    const Case cases[] = {
        {"bars outside the range are dropped", false, 500, d1 + 2, d1 + 4, {d1 + 2, d1 + 3, d1 + 4}},
        {"the newest bars of the count", true, 3, 0, Today + 1, {d1 + 7, d1 + 8, d1 + 9}},
        {"a count above the bars keeps them all", true, 500, 0, Today + 1,
         {d1, d1 + 1, d1 + 2, d1 + 3, d1 + 4, d1 + 5, d1 + 6, d1 + 7, d1 + 8, d1 + 9}},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        c.series->SetLastAvailable(k.lastAvailable);
        c.series->SetLastBars(k.lastBars);
        c.source->dataFirst = k.first;
        c.source->dataLast = k.last;
        // One bar with a volume of its own makes the average depend on which bars were kept.
        c.source->bars[size_t(c.source->bars.size() - 1)].volume = 400; // the newest bar's
        c.source->DoDataLoaded(-1);
        EXPECT_EQ(c.Dates(), k.want) << k.why;
        // The stored range is what the source reports, not the dates of the kept bars: with a
        // count of 3 it starts at 0 although the first kept bar is d1 + 7.
        EXPECT_EQ(c.series->LoadedFirst(), k.first) << k.why << ": the source's range";
        EXPECT_EQ(c.series->LoadedLast(), k.last) << k.why;
        // Average() is the mean volume, worked out again here from the source bars whose dates
        // should have stayed. A series that averaged before trimming would fail in the first two
        // cases.
        double total = 0;
        for (const TFakeBar& b : c.source->bars)
            if (std::find(k.want.begin(), k.want.end(), b.date) != k.want.end())
                total += b.volume;
        EXPECT_DOUBLE_EQ(c.series->Average(), total / double(k.want.size())) << k.why << ": the kept bars' volume";
    }
}

TEST(ChartSeriesRequest, ALoadTakesTheSourceSettingsWithoutAsking)
{
    struct Case {
        const char* why;
        bool realTime;
        TChartPeriodicity wantPeriodicity;
        int wantInterval;
        TDateTime wantFirst;
    };
    // Data loaded in real time brings only its mode. The chart stays daily and the range still
    // starts on 1 March, even though the source reports intraday, 30 and 1 February.
    const Case cases[] = {
        {"history: range, periodicity and interval of the loaded bars", false, cpIntraday, 30, EncodeDate(2023, 2, 1)},
        {"real time: only the mode", true, cpDaily, 0, EncodeDate(2023, 3, 1)},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        const int before = c.source->requests;
        c.source->realTime = k.realTime;
        c.source->dataPeriodicity = cpIntraday;
        c.source->dataInterval = 30;
        c.source->dataFirst = EncodeDate(2023, 2, 1);
        c.source->DoDataLoaded(-1);
        EXPECT_EQ(c.series->RealTime(), k.realTime) << k.why;
        EXPECT_EQ(c.chart->Periodicity(), k.wantPeriodicity) << k.why;
        EXPECT_EQ(c.chart->Interval(), k.wantInterval) << k.why;
        EXPECT_EQ(c.series->LoadedFirst(), k.wantFirst) << k.why;
        // Taking over these values must not ask again, or every load would set off another one.
        EXPECT_EQ(c.source->requests, before) << k.why;
    }
}

TEST(ChartSeriesRequest, LoadHistoryTakesAWholeRequestWhenAnythingDiffers)
{
    const TDateTime d1 = EncodeDate(2023, 1, 2), d2 = EncodeDate(2023, 2, 28);
    struct Case {
        const char* why;
        bool lastAvailable;
        TDateTime last;
        TChartSessions sessions;
        bool symbol;
        int requests;
        TDateTime wantLast;
    };
    // In newest-bars mode the given end, 28 February, is replaced by day 65535, which is in June
    // 2079 when counted from 1899-12-30, so no present bar lies beyond it.
    const Case cases[] = {
        {"a date range", false, d2, csFirst, true, 1, d2},
        {"the newest bars: a date far in the future", true, d2, csBoth, true, 1, 65535},
        {"no symbol: stored, nothing asked", false, d2, csBoth, false, 0, d2},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        if (!k.symbol)
            c.series->SelectSymbol("", "", false);
        // Shows slots 2 to 5, with neither end of the axis in view. An ordinary request would
        // clear KeepFirst and KeepLast in this state; LoadHistory has to leave both set, as
        // checked below.
        c.chart->SetDisplayedDates(c.chart->DateAxis()->GetDate(2), c.chart->DateAxis()->GetDate(5));
        const int before = c.source->requests;
        // Bar count, range, periodicity and sessions change together here and must cost one
        // request. Calling the separate setters would ask once for each.
        c.series->LoadHistory(false, k.lastAvailable, 200, d1, k.last, cpWeekly, 0, k.sessions);
        EXPECT_EQ(c.source->requests - before, k.requests) << k.why;
        EXPECT_EQ(c.series->LastAvailable(), k.lastAvailable) << k.why;
        EXPECT_EQ(c.series->LastBars(), 200) << k.why;
        EXPECT_EQ(c.series->LoadedFirst(), d1) << k.why;
        EXPECT_EQ(c.series->LoadedLast(), k.wantLast) << k.why;
        EXPECT_EQ(c.chart->Periodicity(), cpWeekly) << k.why;
        EXPECT_TRUE(c.series->KeepFirst() && c.series->KeepLast()) << k.why;
        if (k.requests == 0)
            continue;
        EXPECT_EQ(c.source->sessions, k.sessions) << k.why;
        EXPECT_EQ(c.source->request.maxBars, k.lastAvailable ? 200 : INT32_MAX) << k.why;
        EXPECT_EQ(c.source->request.first, d1) << k.why;
        EXPECT_EQ(c.source->request.last, k.wantLast) << k.why;
        EXPECT_EQ(c.source->request.periodicity, cpWeekly) << k.why;
        EXPECT_TRUE(c.source->request.reset) << k.why;
        // The same request again changes nothing.
        c.series->LoadHistory(false, k.lastAvailable, 200, d1, k.wantLast, cpWeekly, 0, k.sessions);
        EXPECT_EQ(c.source->requests - before, k.requests) << k.why << ": asked again";
    }
}

TEST(ChartSeriesRequest, SelectingASymbol)
{
    struct Case {
        const char* why;
        std::string symbol;
        bool found;
        bool main;
        bool reading;
        int wantSymbolsSet;
        TChartPeriodicity wantPeriodicity;
    };
    // The fall back to ticks needs three things together: the source does not find the symbol, the
    // series is the main chart, and the chart is not being read. The last three rows fail one
    // condition at a time after the first of them meets all.
    const Case cases[] = {
        {"the same symbol does nothing", "TEST", true, true, false, 0, cpDaily},
        {"another symbol goes to the source", "OTHER", true, true, false, 1, cpDaily},
        {"a symbol without history turns the main chart to ticks", "OTHER", false, true, false, 1, cpTicks},
        {"but not another series' chart", "OTHER", false, false, false, 1, cpDaily},
        {"nor while the chart is read", "OTHER", false, true, true, 1, cpDaily},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        const int set = c.source->symbolsSet;
        const int requests = c.source->requests;
        c.source->symbolFound = k.found;
        // With no main chart set, the series counts as any other series and may not change the
        // chart's periodicity.
        if (!k.main)
            c.chart->SetMainChart(nullptr);
        c.chart->SetReading(k.reading);
        c.series->SelectSymbol("FAKE", k.symbol, true);
        c.chart->SetReading(false);
        EXPECT_EQ(c.source->symbolsSet - set, k.wantSymbolsSet) << k.why;
        EXPECT_EQ(c.series->Symbol(), k.symbol) << k.why;
        EXPECT_EQ(c.chart->Periodicity(), k.wantPeriodicity) << k.why;
        // Only a rise is checked, not an exact number. Selections made while reading are left out,
        // since the request is held back then.
        if (k.wantSymbolsSet && !k.reading) {
            EXPECT_GT(c.source->requests, requests) << k.why << ": the history of the new symbol";
        }
    }
}

TEST(ChartSeriesRequest, ARequestKeepsTheEndsTheViewShows)
{
    struct Case {
        const char* why;
        int first, last; // shown slots; -1 the last slot of the axis
        bool keepFirst, keepLast;
    };
    // An end is kept only if the view touches it: slot 0 for the first, the last slot of the axis
    // for the last.
    const Case cases[] = {
        {"the whole axis", 0, -1, true, true},
        {"the newest end", 3, -1, false, true},
        {"the oldest end", 0, 5, true, false},
        {"in between", 2, 6, false, false},
    };
    for (const Case& k : cases) {
        SymbolChart c;
        TDateAxis* axis = c.chart->DateAxis();
        // The last slot is taken from the axis's own count, not from the number of bars, because
        // the axis can have slots beyond the newest bar.
        c.chart->SetDisplayedDates(axis->GetDate(k.first),
                                   axis->GetDate(k.last < 0 ? axis->GetDateCount() - 1 : k.last));
        // The flags are worked out from the view at the moment of the request, so the view must be
        // set before it.
        c.series->RequestData(false);
        EXPECT_EQ(c.series->KeepFirst(), k.keepFirst) << k.why;
        EXPECT_EQ(c.series->KeepLast(), k.keepLast) << k.why;
    }
}

TEST(ChartSeriesRequest, SymbolSettingsAreStreamedButLeftOutOfATemplate)
{
    const TDateTime d1 = EncodeDate(2023, 1, 2), d2 = EncodeDate(2023, 2, 28);
    SymbolChart a;
    a.chart->SetPeriodicityAndInterval(cpIntraday, 5);
    a.series->SetLastBars(250);
    a.series->SetSymbolListName(QStringLiteral("Desk list"));
    a.series->SetLoadedFirst(d1);
    a.series->SetLoadedLast(d2);
    a.series->SetRealTime(true);
    a.series->SetPriceScale(ps32nd);
    // Returns the streamed form of the series as bytes. The position is moved back to the start
    // before they are copied out, since writing leaves it at the end.
    auto write = [&a] {
        TMemoryStream stream;
        TWriter(stream).WriteRootComponent(a.series);
        std::string bytes(size_t(stream.GetSize()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), stream.GetSize());
        return bytes;
    };
    // Names are stored with their length in front, and the search includes that byte. Looking for
    // Symbol therefore means a 6 followed by the name, which does not match inside SymbolListName,
    // stored with a 14. In the same way LoadedLast is not found in LoadedLastToday.
    auto has = [](const std::string& bytes, const std::string& name) {
        return bytes.find(char(name.size()) + name) != std::string::npos;
    };
    const std::string whole = write();
    // Template mode is on for the second write only. The same series thus gives both byte strings,
    // and any name missing from the second was left out because of the mode.
    a.chart->SetTemplateMode(true);
    const std::string layout = write();
    a.chart->SetTemplateMode(false);
    for (const char* bound : {"LastAvailable", "SymbolListName", "LoadedFirst", "LoadedLast", "Interval", "Periodicity",
                              "Provider", "RealTime", "Symbol"}) {
        EXPECT_TRUE(has(whole, bound)) << bound;
        EXPECT_FALSE(has(layout, bound)) << bound << " in a template";
    }
    // How the series looks belongs to a template, and so does the bar count, unlike the range and
    // the symbol.
    for (const char* kept : {"LastBars", "Style", "PriceScale", "ps32nd"}) {
        EXPECT_TRUE(has(whole, kept)) << kept;
        EXPECT_TRUE(has(layout, kept)) << kept << " in a template";
    }
    EXPECT_FALSE(has(whole, "LoadedLastToday"));

    SeriesChart b;
    TMemoryStream stream;
    stream.WriteBuffer(whole.data(), int64_t(whole.size()));
    stream.SetPosition(0);
    // The properties arrive one after another, and reading mode keeps each setter from asking with
    // a half-filled request.
    b.chart->SetReading(true);
    TReader(stream).ReadRootComponent(b.series);
    b.chart->SetReading(false);
    EXPECT_FALSE(b.series->LastAvailable());
    EXPECT_EQ(b.series->LastBars(), 250);
    EXPECT_EQ(b.series->SymbolListName(), QStringLiteral("Desk list"));
    EXPECT_EQ(b.series->LoadedFirst(), d1);
    EXPECT_EQ(b.series->LoadedLast(), d2);
    EXPECT_TRUE(b.series->RealTime());
    EXPECT_EQ(b.series->Provider() + b.series->Symbol(), "FAKETEST");
    EXPECT_EQ(b.chart->Periodicity(), cpIntraday);
    EXPECT_EQ(b.chart->Interval(), 5);
    EXPECT_EQ(b.series->GetPriceScale(), ps32nd);
    EXPECT_TRUE(b.series->PriceScaleChanged());
    EXPECT_EQ(b.source->request.first, d1) << "the read series asks for its range";
    EXPECT_EQ(b.source->request.last, d2);
    EXPECT_TRUE(b.source->request.realTime);
    EXPECT_FALSE(b.series->KeepFirst() || b.series->KeepLast());
}

TEST(ChartSeriesRequest, TheDataScaleSpansTheRequestedRange)
{
    const TDateTime d1 = EncodeDate(2023, 3, 1);
    SymbolChart c;
    // In this mode the value range comes from the bars between LoadedFirst and LoadedLast, not
    // from the dates passed to GetValueRange, which cover all ten bars below.
    c.series->SetScaleType(stDataSeties);
    // Bar i: low 9 + i, high 11 + i.
    c.chart->SetReading(true); // the range changes without a new load
    c.series->SetLoadedFirst(d1 + 2);
    // Noon of the sixth day still includes bar 5 and leaves out bar 6. Bars 2 to 5 remain, with
    // the lowest low 9 + 2 = 11 and the highest high 11 + 5 = 16.
    c.series->SetLoadedLast(d1 + 5.5);
    c.chart->SetReading(false);
    // The call widens the limits it is given, so they start inside out. They are set again before
    // the second call, or the results of the first would remain in them.
    double mn = 1e300, mx = -1e300;
    c.series->GetValueRange(mn, mx, d1, d1 + 9);
    EXPECT_EQ(mn, 11);
    EXPECT_EQ(mx, 16);
    c.series->SetStyle(csRenko);
    mn = 1e300;
    mx = -1e300;
    c.series->GetValueRange(mn, mx, d1, d1 + 9);
    // All ten bars together run from 9 to 20, so bricks built from every bar would break these
    // limits.
    EXPECT_GT(mn, 10.5) << "bricks of the range only";
    EXPECT_LT(mx, 18.5);
}

namespace {

// Records what its source shows when told of new bars.
class TFormatWatcher : public TTestGraphics {
public:
    using TTestGraphics::TTestGraphics;
    std::vector<TChartFormat> seen;
    int completes = 0;
    // Reads the format during the notice itself, since it may differ afterwards. The cast is not
    // tested for null, so source 0 has to be a TMainChart.
    void DataChanged(int) override { seen.push_back(qobject_cast<TMainChart*>(GetSource(0))->Format()); }
    void DataComplete() override { ++completes; }
};

} // namespace

TEST(ChartSeriesRequest, TheFirstSeriesIsTheMainChartAndDependentsSeePlainBars)
{
    SymbolChart c;
    TFakeDataSource* source = c.source;
    auto* second = new TMainChart(c.chart.get());
    // Adding a second series does not take over the role of main chart from the first.
    EXPECT_EQ(c.chart->MainChart(), c.series);
    EXPECT_EQ(c.series->ScalePosition(), spRightSide);
    EXPECT_EQ(second->ScalePosition(), spAutomatic) << "a later series keeps a scale of its own";

    c.series->SetStyle(csRenko);
    auto* study = new TFormatWatcher(c.chart.get());
    study->SetSource(0, c.series);
    // Connecting the source may already have sent notices; only those of the load below should be
    // counted.
    study->seen.clear();
    study->completes = 0;
    source->DoDataLoaded(-1);
    // Exactly one notice arrives, and during it the series reports the plain format although its
    // style is Renko. Dependents thus calculate from the bars and not from the bricks.
    EXPECT_EQ(study->seen, std::vector<TChartFormat>{lfNormal});
    EXPECT_EQ(study->completes, 1);
    EXPECT_EQ(c.series->Format(), lfRenko) << "restored after the notice";

    // The value arrays are the bars' columns.
    TDoubleArray values;
    const int n = c.series->GetBarCount();
    // Kind 1 gives the highs, 3 and 6 both give the closes, and 7 gives an empty array. The
    // columns are cut to the bar count before comparing, as they may be longer.
    for (uint8_t kind : {uint8_t(1), uint8_t(3), uint8_t(6), uint8_t(7)}) {
        c.series->GetValues(kind, values);
        const TDoubleArray& column = kind == 1 ? c.series->Data().High : c.series->Data().Close;
        EXPECT_EQ(values, kind == 7 ? TDoubleArray{} : TDoubleArray(column.begin(), column.begin() + n)) << int(kind);
    }
}
