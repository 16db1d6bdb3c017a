// The 32 classic studies on a chart: their captions, lines and value ranges,
// worked values through the whole chain, the cases of their own, and the
// incremental recalculation against a full one.
#include "SampleBars.h"
#include "StudyFixture.h"
#include "indicators/Oscillators.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IncrementalRsi.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ClassRegistry.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// The returned study already has the price series as source 0, so a test that adds bars or reads
// values can do so at once. The empty string leaves the study without a chosen name.
TChartIndicator* Place(StudyChart& c, const TChartIndicatorClass* cls)
{
    TChartIndicator* s = cls->CreateNamed(c.chart.get(), QString());
    s->SetSource(0, c.series);
    return s;
}

// This overload calls the constructor of T directly and returns a T pointer, for studies named in
// the test itself. The overload above serves loops over registered classes, where only the base
// type is known.
template <class T> T* Place(StudyChart& c)
{
    auto* s = new T(c.chart.get());
    s->SetSource(0, c.series);
    return s;
}

// Names come in line index order, so comparing the joined text also pins the order of the lines
// and not just their presence.
QStringList LineNames(const TChartIndicator* s)
{
    QStringList names;
    for (int i = 0; i < s->GetLineCount(); ++i)
        names << s->GetLine(i)->LineName();
    return names;
}

// Row i is compared with registered class i, so the table must keep the registration order. A
// study added in the middle needs its row at the same place.
struct TCatalogueRow {
    const char* cls;
    const char* caption;
    const char* lines;
    // True when the study must refuse another study as its source 0.
    bool priceSeriesOnly;
    // The expected answer of UseSourceWindow. It also switches on the check that the value range
    // stays near the prices.
    bool overlay;
};

// Defaults on the main chart: the caption lists the parameters shown in
// indicator captions.
const TCatalogueRow Catalogue[] = {
    {"TChaikinOscilator", "Chaikin Oscillator(3, 13)", "Chaikin Oscilator, Zero", true, false},
    {"TMomentum", "Momentum(10, Close)", "Momentum", false, false},
    {"TMovingAverage", "Mov Avg 1 Line(Simple, 9, Close)", "Mov Avg", false, true},
    {"TOnBalanceVolume", "On Balance Volume", "On Balance Volume", true, false},
    {"TPriceOscilator", "Price Oscillator(5, 35, High)", "Price Oscilator", false, false},
    {"TRateOfChange", "Rate of Change(10, Close)", "Rate Of Change", false, false},
    {"TRelativeStrengthIndex", "RSI(14, Close, 30, 70)", "RSI, Buy Zone, Sell Zone", false, false},
    {"TVolumeIndicator", "Volume", "Volume", true, false},
    {"TStochastic", "Stochastic(5, 5, 14, 20, 80)", "%K, %D, Over Bought, Over Sold", true, false},
    {"TSwingIndex", "Swing Index", "Swing Index", true, false},
    {"TAccumSwingIndex", "Acc/Swing Index", "Acc/Swing Index", true, false},
    {"TAccumDist", "Accumulation/Distribution(Volume)", "Accumulation/Distribution", true, false},
    {"TBollingerBands", "Bollinger Bands(Close, 9, 2.00, -2.00, 0)", "Top, Bottom", false, true},
    {"TCCI", "CCI Standard(20, 100, -100)", "CCI Standart, Long, Short", true, false},
    {"TDetrendedPriceOscillator", "Detrended Price Oscillator(14, Close)", "Detrended Price Oscillator, Zero", false,
     false},
    {"TEaseOfMovement", "Ease of Movement", "Ease Of Movement, Zero", true, false},
    {"TMassIndex", "Mass Index(27.00, 26.50, 25, 9)", "Mass Index, Setup, Trigger", true, false},
    {"TMFI", "MFI(Volume)", "MFI", true, false},
    {"TParabolic", "Parabolic SAR(0.02, 0.20)", "Parabolic SAR", true, true},
    {"TPriceChannel", "Price Channel(Close, 9, 0)", "Bottom, Top", true, true},
    {"TPriceVolumeTrend", "Price Volume Trend", "Price Volume Trend", true, false},
    {"TTimeSeriesForecast", "Time Series Forecast(5, 7.00)", "Time Series Forecast", true, false},
    {"TTRIX", "TRIX(18, Close)", "TRIX, Zero", false, false},
    {"TTypicalPrice", "Typical Price(14)", "Typical Price, Mov Avg", true, true},
    {"TUlcerIndex", "Ulcer Index(20, Close, 5.00)", "Ulcer Index, Safety Level", false, false},
    {"TUltimateOsctilator", "Ultimate Oscillator(7, 14, 28)", "Ultimate Osctilator", true, false},
    {"TVolatility", "Volatility(10)", "Volatility", true, false},
    {"TVolatilityChaikins", "Volatility (Chaikin's)(10, 10)", "Volatility Chaikin's, Zero", true, false},
    {"TWilliamsAD", "Williams' Acc/Dist", "Williams' Acc/Dist, Zero", true, false},
    {"TWilliamsR", "Williams' %R(14, -20, -80)", "Williams' %R, Over Bought, Over Sold", true, false},
    {"TBandWidthIndicator", "BandWidth(Close, 20, 2.00, -2.00)", "BandWidth", false, false},
    {"TIntradayIntensityIndicator", "Intraday Intensity(20, 2.00, -2.00)", "Intraday Intensity", true, false},
};

TEST(ClassicStudies, EveryStudyOnAChartOfTheSampleDataWithItsCaptionLinesAndValueRange)
{
    RegisterClassicStudies();
    const auto& classes = ClassicStudyClasses();
    // The loop below indexes the table by class number, so a difference in size has to stop the
    // test before it reads past either end.
    ASSERT_EQ(classes.size(), std::size(Catalogue));
    // A symbol of the sample data, twelve years of daily bars.
    const std::vector<TFakeBar> bars = SampleDailyBars("ORVA");
    ASSERT_GT(bars.size(), 3000u);
    const int last = static_cast<int>(bars.size()) - 1;
    // The extremes of the whole history are the yardstick for the overlay studies further down.
    double lowest = bars[0].low, highest = bars[0].high;
    for (const TFakeBar& b : bars) {
        lowest = std::min(lowest, b.low);
        highest = std::max(highest, b.high);
    }
    StudyChart c;
    c.Feed(bars);
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(last));
    // The 32 stand together in the list, in their order.
    const TIndicatorClassList& list = GetIndicatorClassList();
    // If the first class is not in the list, find returns the end and the position plus 32 exceeds
    // the size. The assertion then stops the test before std::equal could run past the list. With
    // the first class at index 5, for instance, the list needs at least 37 entries.
    const auto first = std::find(list.begin(), list.end(), classes[0]);
    ASSERT_LE(first - list.begin() + 32, static_cast<std::ptrdiff_t>(list.size()));
    EXPECT_TRUE(std::equal(classes.begin(), classes.end(), first));
    // A momentum study serves as the source that is not a price series. It stays on the chart for
    // the whole loop.
    auto* other = Place<TMomentum>(c);
    // The report lands one directory above the test program and is overwritten on each run. It
    // lists the captions, lines and ranges for reading by eye; no check depends on its content.
    QFile report(QDir(QCoreApplication::applicationDirPath()).filePath("../classic_studies.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&report);
    out << "ORVA, daily, " << bars.size() << " bars, prices " << lowest << " .. " << highest << "\n";
    for (size_t i = 0; i < classes.size(); ++i) {
        const TCatalogueRow& row = Catalogue[i];
        // The class name is added to any failure message in this pass, since all rows share the
        // same checks.
        SCOPED_TRACE(row.cls);
        EXPECT_STREQ(classes[i]->MetaObject->className(), row.cls) << "registration order";
        TChartIndicator* s = Place(c, classes[i]);
        EXPECT_EQ(s->GetCaption(), QString::fromUtf8(row.caption));
        EXPECT_EQ(LineNames(s).join(", "), QString::fromUtf8(row.lines));
        EXPECT_EQ(s->UseSourceWindow(), row.overlay);
        // A missing main line has to end the test here, because the next checks call methods on
        // it.
        ASSERT_NE(s->MainLine(), nullptr);
        EXPECT_EQ(s->MainLine(), s->GetLine(0));
        // The display name of the main line follows the study's own display name, except for two
        // studies that answer "Top". This differs from LineName, which the table holds: the first
        // line of TBandWidthIndicator is named BandWidth but displayed as Top.
        EXPECT_EQ(s->MainLine()->DisplayName(),
                  classes[i]->DisplayName({}) == "BandWidth" || classes[i]->DisplayName({}) == "Intraday Intensity"
                      ? QString("Top")
                      : classes[i]->DisplayName({}));
        // Only a price series where the study reads its columns.
        s->SetSource(0, other);
        // A refused source shows only in the getter: source 0 is then something other than the
        // momentum study. The comparison works in both directions, so a study that wrongly refuses
        // fails as well.
        EXPECT_EQ(s->GetSource(0) == other, !row.priceSeriesOnly);
        // The price series goes back in before the value checks, which compare the results with
        // its dates and prices.
        s->SetSource(0, c.series);
        ASSERT_EQ(s->GetSource(0), c.series);
        // With the default settings the studies still have no value at bar 49. The volume study is
        // exempt, as it shows a value from early bars on.
        EXPECT_TRUE(IsNan(s->GetValue(49, 3)) || row.cls == std::string("TVolumeIndicator"));
        EXPECT_FALSE(IsNan(s->MainLine()->GetValue(last))) << "a value at the last bar";
        // Both ends start as NaN, and a comparison with NaN is false. A study that leaves them
        // unset therefore fails the next check, as does one whose range is a single value.
        double mn = NaN, mx = NaN;
        s->GetValueRange(mn, mx, c.series->GetDate(0), c.series->GetDate(last));
        EXPECT_TRUE(mn < mx) << mn << " " << mx;
        // The range may pass the prices by a fifth on either side, since bands and stops can lie
        // outside the bars. For prices from 50 to 100 it has to stay between 40 and 120.
        if (row.overlay) {
            // Drawn over the prices, on their scale.
            EXPECT_GT(mn, lowest * 0.8);
            EXPECT_LT(mx, highest * 1.2);
        }
        out << row.cls << " | " << s->GetCaption() << " | " << LineNames(s).join(", ") << " | "
            << QString::number(mn, 'g', 6) << " .. " << QString::number(mx, 'g', 6) << "\n";
    }
}

// Bars whose values are easy to follow: high = close + 1, low = close - 2.
std::vector<TFakeBar> WorkedBars()
{
    // The closes move by -1 to +2 from bar to bar. With the high one above and the low two below
    // the close, the previous close used as the open always fits inside the bar.
    const double closes[] = {10, 11, 12, 11, 13, 14, 13, 15, 16, 15, 17, 18};
    std::vector<TFakeBar> bars;
    double open = 10;
    for (int i = 0; i < 12; ++i) {
        // The order of a bar is date, open, close, high, low, volume, with the close ahead of the
        // high. Bar 3 becomes open 12, close 11, high 12, low 9 and volume 400.
        bars.push_back({40000.0 + i, open, closes[i], closes[i] + 1, closes[i] - 2, 100.0 * (i + 1)});
        open = closes[i];
    }
    return bars;
}

// One expected line of one study over the twelve bars. A study with two lines to check has two
// rows and is built anew for each.
struct TWorkedRow {
    const char* study;
    const char* line;
    std::vector<double> values; // NaN where the study has none
};

TEST(ClassicStudies, WorkedValuesThroughTheWholeChain)
{
    // Reference values from Python (statistics.pstdev for the bands).
    const double N = NaN;
    // Some entries by hand, with three periods: momentum at bar 3 is 11 - 10 = 1, the average
    // there is (11 + 12 + 11) / 3 = 11.333, and the channel top at bar 2 is the highest of 11, 12
    // and 13. The closes 10, 11 and 12 have mean 11 and population deviation 0.8165, so the bands
    // at bar 2 are 11 plus and minus 1.633.
    const TWorkedRow rows[] = {
        {"TMomentum", "Momentum", {N, N, N, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"TMovingAverage",
         "Mov Avg",
         {N, N, 11, 11.333333333333, 12, 12.666666666667, 13.333333333333, 14, 14.666666666667, 15.333333333333, 16,
          16.666666666667}},
        {"TPriceChannel", "Top", {N, N, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19}},
        {"TPriceChannel", "Bottom", {N, N, 8, 9, 9, 9, 11, 11, 11, 13, 13, 13}},
        {"TTypicalPrice",
         "Typical Price",
         {9.666666666667, 10.666666666667, 11.666666666667, 10.666666666667, 12.666666666667, 13.666666666667,
          12.666666666667, 14.666666666667, 15.666666666667, 14.666666666667, 16.666666666667, 17.666666666667}},
        {"TTypicalPrice",
         "Mov Avg",
         {N, 10.166666666667, 11.166666666667, 11.166666666667, 11.666666666667, 13.166666666667, 13.166666666667,
          13.666666666667, 15.166666666667, 15.166666666667, 15.666666666667, 17.166666666667}},
        {"TBollingerBands",
         "Top",
         {N, N, 12.632993161855, 12.276142374915, 13.632993161855, 15.161104924516, 14.276142374915, 15.632993161855,
          17.161104924516, 16.276142374915, 17.632993161855, 19.161104924516}},
        {"TBollingerBands",
         "Bottom",
         {N, N, 9.367006838145, 10.390524291751, 10.367006838145, 10.172228408817, 12.390524291751, 12.367006838145,
          12.172228408817, 14.390524291751, 14.367006838145, 14.172228408817}},
        {"TVolumeIndicator", "Volume", {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}},
    };
    RegisterClassicStudies();
    StudyChart c;
    c.Feed(WorkedBars());
    for (const TWorkedRow& row : rows) {
        SCOPED_TRACE(std::string(row.study) + " " + row.line);
        // The study is created by its class name, which is why the registration has to come first.
        // The cast gives null for a class that is no study.
        auto* s = qobject_cast<TChartIndicator*>(FindClass(row.study).Create(c.chart.get()));
        ASSERT_NE(s, nullptr);
        // At the default setting the first bars stay empty, as the catalogue test shows for bar
        // 49, and twelve bars would give hardly a value. With zero the values start as soon as a
        // study has enough bars.
        s->SetMaxBarsBack(0);
        // Studies without this parameter, such as the volume study, are left as they are. The
        // typical price takes 2, so its average at bar 1 is (9.667 + 10.667) / 2 = 10.167.
        for (const char* name : {"Periods"})
            if (TCustomIndicatorParam* p = s->FindParam(name))
                p->SetNumber(std::string(row.study) == "TTypicalPrice" ? 2 : 3);
        // The factor carries its own sign: the lower band is the mean plus -2 deviations. A
        // positive 2 would put it on the upper band.
        if (TCustomIndicatorParam* p = s->FindParam("Deviation Down"))
            p->SetNumber(-2);
        // The bars are already in the series, so attaching it is what fills the lines. The
        // parameters are set before that and no later feed is needed.
        s->SetSource(0, c.series);
        auto* line = qobject_cast<TEquiParamsIndicatorLine*>(s->FindLine(row.line));
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->Count(), 12);
        for (int i = 0; i < 12; ++i) {
            const double want = row.values[static_cast<size_t>(i)];
            // NaN equals nothing, itself included, so an expected gap needs a check of its own.
            if (IsNan(want))
                EXPECT_TRUE(IsNan(line->GetValue(i))) << "bar " << i;
            else
                EXPECT_NEAR(line->GetValue(i), want, 1e-9) << "bar " << i;
        }
        // Removing the study keeps the chart free of earlier rows' studies while the next row is
        // worked out.
        delete s;
    }
}

TEST(ClassicStudies, CasesOfTheirOwn)
{
    RegisterClassicStudies();
    StudyChart c;
    c.Feed(WalkBars(300));
    const int last = 299;

    // "Modified" is the exponential average, as "Exponential" is.
    auto* exp = Place<TMovingAverage>(c);
    auto* modified = Place<TMovingAverage>(c);
    qobject_cast<TListIndicatorParam*>(exp->ParamByName("Method"))->SetItemIndex(0);
    qobject_cast<TListIndicatorParam*>(modified->ParamByName("Method"))->SetItemIndex(1);
    // Exact equality is intended, as both methods should run the same arithmetic. The loop starts
    // at 50 because earlier bars can be empty under the default settings, and NaN would never
    // compare equal.
    for (int i = 50; i <= last; ++i)
        ASSERT_EQ(exp->GetValue(i, 3), modified->GetValue(i, 3)) << i;

    // "Volume Adjusted" on another study is the simple average of it.
    auto* momentum = Place<TMomentum>(c);
    // These two are built without Place because their first source is the momentum study. The
    // second keeps its default method, which the catalogue caption shows as Simple.
    auto* adjusted = new TMovingAverage(c.chart.get());
    auto* simple = new TMovingAverage(c.chart.get());
    qobject_cast<TListIndicatorParam*>(adjusted->ParamByName("Method"))->SetItemIndex(6);
    adjusted->SetSource(0, momentum);
    simple->SetSource(0, momentum);
    ASSERT_EQ(adjusted->GetSource(0), momentum);
    // The start is later than in the loop above because the average needs several momentum values
    // after the first one that momentum itself can give.
    for (int i = 60; i <= last; ++i)
        ASSERT_EQ(adjusted->GetValue(i, 3), simple->GetValue(i, 3)) << i;
    // On the price series it weighs by volume.
    adjusted->SetSource(0, c.series);
    simple->SetSource(0, c.series);
    EXPECT_NE(adjusted->GetValue(last, 3), simple->GetValue(last, 3));

    // The price channel reads no later bar: the last bar has its channel,
    // the extremes of the Periods bars ending there.
    auto* channel = Place<TPriceChannel>(c);
    // The starting extremes lie beyond any price, so the first bar replaces both. The window from
    // last - 8 to last holds nine bars, the default Periods of the channel. Column 1 of the series
    // is the high and column 2 the low.
    double high = -1e300, low = 1e300;
    for (int i = last - 8; i <= last; ++i) {
        high = std::max(high, c.series->GetValue(i, 1));
        low = std::min(low, c.series->GetValue(i, 2));
    }
    EXPECT_EQ(channel->FindLine("Top")->GetValue(last), high);
    EXPECT_EQ(channel->FindLine("Bottom")->GetValue(last), low);
    // A later bar changes nothing before it.
    const double before = channel->FindLine("Top")->GetValue(last);
    // The same call gives the same 300 bars again, so only the bar added below differs from what
    // the chart already holds.
    auto bars = WalkBars(300);
    // The high of 1000 is far above the walk. A channel that looked one bar ahead would show it at
    // bar 299 already.
    bars.push_back({bars.back().date + 1, 1, 1, 1000, 0.5, 1});
    c.Feed(bars, 300);
    EXPECT_EQ(channel->FindLine("Top")->GetValue(last), before);
    EXPECT_EQ(channel->FindLine("Top")->GetValue(last + 1), 1000);

    // The Bollinger bottom band lies below the average.
    auto* bands = Place<TBollingerBands>(c);
    auto* average = Place<TMovingAverage>(c);
    // The comparison is strict and relies on both studies having the same nine default periods on
    // the close. It would fail on nine equal closes, where the deviation is zero.
    for (int i = 60; i <= last; ++i)
        ASSERT_LT(bands->FindLine("Bottom")->GetValue(i), average->GetValue(i, 3)) << i;

    // The volume study with "Zero Based" starts its range at 0.
    auto* volume = Place<TVolumeIndicator>(c);
    double mn = NaN, mx = NaN;
    volume->GetValueRange(mn, mx, c.series->GetDate(0), c.series->GetDate(last));
    // The lowest volume is above zero at first, which proves that the later 0 comes from the
    // parameter and not from the bars.
    EXPECT_GT(mn, 0);
    volume->ParamByName("Zero Based")->SetNumber(1);
    volume->GetValueRange(mn, mx, c.series->GetDate(0), c.series->GetDate(last));
    EXPECT_EQ(mn, 0);
    // Column 4 of the series is the volume, and the study passes it through unchanged.
    EXPECT_EQ(volume->GetValue(10, 3), c.series->GetValue(10, 4));
}

// Random ticks that change the last bar or add one; after each, every study
// must hold what a full recalculation gives.
TEST(ClassicStudies, IncrementalRecalculationEqualsAFullOne)
{
    RegisterClassicStudies();
    StudyChart c;
    std::vector<TFakeBar> bars = WalkBars(120, 11);
    c.Feed(bars);
    std::vector<TChartIndicator*> studies;
    for (const TChartIndicatorClass* cls : ClassicStudyClasses())
        studies.push_back(Place(c, cls));
    // A study of a study, and a study of the typical price.
    auto* chained = new TMovingAverage(c.chart.get());
    // Index 6 is the RSI in the registration order that the catalogue test pins. The average
    // therefore depends on a study that is itself updated bar by bar.
    chained->SetSource(0, studies[6]);
    studies.push_back(chained);
    auto* typical = Place<TMovingAverage>(c);
    typical->ParamByName("Price")->SetNumber(ptMavTypical);
    studies.push_back(typical);

    // Fixed seeds repeat the same ticks on each run, so the tick number in a failure message can
    // be reproduced.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> move(-0.02, 0.02);
    for (int tick = 0; tick < 200; ++tick) {
        const int count = static_cast<int>(bars.size());
        // This is the index of the first bar that differs from the last feed. With 120 bars it is
        // 119 for a changed last bar and 120 for an added one.
        int from = count - 1;
        if (random() % 4 == 0) { // a new bar
            const double close = bars.back().close;
            bars.push_back({bars.back().date + 1, close, close, close, close, 1000});
            from = count;
        }
        // The reference is taken after the possible push_back, which may move the vector's
        // storage. A new bar also moves at once, starting from the previous close.
        TFakeBar& b = bars.back(); // the last bar moves
        b.close = std::round(b.close * (1 + move(random)) * 100) / 100;
        // High and low only ever widen within a bar, as they do with real ticks. The volume
        // likewise grows by 0 to 40 and never shrinks.
        b.high = std::max({b.high, b.close, b.open});
        b.low = std::min({b.low, b.close, b.open});
        b.volume += std::round(1000 * (move(random) + 0.02));
        c.Feed(bars, from);
        // Comparing at ticks 19, 39 and so on lets twenty incremental steps build on one another
        // before a full run replaces their result. The 200 ticks give ten comparisons.
        if (tick % 20 != 19)
            continue;
        for (TChartIndicator* s : studies) {
            SCOPED_TRACE(s->metaObject()->className());
            std::vector<TDoubleArray> incremental;
            // The values are copied because the full run below overwrites the same lines. Only the
            // first Count entries are taken as the line's content.
            for (int i = 0; i < s->GetLineCount(); ++i)
                if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(s->GetLine(i)))
                    incremental.emplace_back(equi->Values().begin(), equi->Values().begin() + equi->Count());
            s->DataChanged(0);
            size_t k = 0;
            for (int i = 0; i < s->GetLineCount(); ++i)
                if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(s->GetLine(i))) {
                    // The counter moves only for lines that pass the cast, the same test as when
                    // the copies were made. Using the line index instead would pair the wrong
                    // arrays as soon as one line is of another kind.
                    const TDoubleArray& want = incremental[k++];
                    ASSERT_EQ(static_cast<int>(want.size()), equi->Count());
                    for (int bar = 0; bar < equi->Count(); ++bar) {
                        const double a = want[static_cast<size_t>(bar)], f = equi->GetValue(bar);
                        // The tolerance is relative to the full result, for example 5e-8 at a
                        // value of 50. At zero it vanishes, so the plain equality in front of it
                        // is what lets two zeros pass.
                        ASSERT_TRUE((IsNan(a) && IsNan(f)) || a == f || std::fabs(a - f) <= 1e-9 * std::fabs(f))
                            << "line " << equi->LineName().toStdString() << " bar " << bar << " tick " << tick << ": "
                            << a << " vs " << f;
                    }
                }
        }
    }
}

TEST(ClassicStudies, TheResumableRsiGivesTheValuesOfTheRsiCalculator)
{
    // Ticks on the last bar, new bars, a missing value and restarts from
    // earlier bars, against a full run of the calculator each time.
    std::vector<TFakeBar> bars = WalkBars(80, 9);
    TDoubleArray source;
    for (const TFakeBar& b : bars)
        source.push_back(b.close);
    // One object lives through all steps, since it carries the state to resume from. The
    // calculator it is measured against is created afresh in each step.
    TIncrementalRSI resumable;
    TDoubleArray a, b;
    std::mt19937_64 random(3);
    int count = static_cast<int>(source.size());
    resumable.Calculate(source, a, 0, count, 5);
    for (int step = 0; step < 300; ++step) {
        int start = count - 1;
        // About one step in six adds a bar and one in six restarts from a random earlier bar. The
        // rest change only the last bar.
        switch (random() % 6) {
        case 0: // a new bar
            source.push_back(source.back());
            // The start takes the old count, which is the index of the bar just added: with 80
            // bars it becomes 80 and the count 81.
            start = count++;
            break;
        // The restart can lie far behind the last calculated bar, so the resumable version has to
        // return to the state it had there.
        case 1: start = static_cast<int>(random() % static_cast<uint64_t>(count)); break;
        default: break;
        }
        // The last value is replaced in each step by a number from 40 to 59.99, or by NaN at steps
        // 7, 57, 107 and so on. If the following step adds a bar, the gap stays inside the series
        // for good; otherwise it is overwritten.
        source[static_cast<size_t>(count - 1)] = step % 50 == 7 ? NaN : 40 + static_cast<double>(random() % 2000) / 100;
        resumable.Calculate(source, a, start, count, 5);
        TRSIImpl().Calculate(source, b, 0, count, 5);
        // No tolerance is allowed here, unlike in the test of the studies: resuming has to give
        // the very same numbers as the full run.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE((IsNan(a[i]) && IsNan(b[i])) || a[i] == b[i]) << "step " << step << " bar " << i;
    }
}

} // namespace
