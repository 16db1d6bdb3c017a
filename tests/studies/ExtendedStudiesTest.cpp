// The extended studies on a chart: their registration, every study over the
// same bars whether they arrive at once or bar by bar with ticks, the
// two-source studies over histories of different length, the candlestick
// study's labels, boxes, hints and stored set, and a screenshot.
#include "StudyFixture.h"

#include "chart/ChartAxis.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/SymbolDataList.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ExtendedAverages.h"
#include "indicators/studies/ExtendedOscillators.h"
#include "indicators/studies/ExtendedStructure.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/ExtendedVolume.h"
#include "platform/Stream.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The order matters: the first and last entries are used to find the set in the class list, and
// the registration test compares all of them by index.
const char* const ExtendedNames[] = {"DMI",
                                     "ADX",
                                     "ADX Classic",
                                     "ADXR",
                                     "DX",
                                     "CCI Average",
                                     "HPI",
                                     "MACD",
                                     "Moving Average Envelopes",
                                     "Mov Avg 2 Lines",
                                     "Mov Avg 3 Lines",
                                     "Money Flow Index",
                                     "Negative Volume Index",
                                     "Performance",
                                     "Price ROC",
                                     "Standard Deviation",
                                     "Stochastic Oscillator Standard",
                                     "Moving Average Adaptive",
                                     "Stochastic Oscillator Slow",
                                     "Stochastic Oscillator Fast",
                                     "Volume Average",
                                     "Volume Oscillator",
                                     "Weighted Close",
                                     "Zig Zag",
                                     "McCellan Oscillator",
                                     "Implied Volatility",
                                     "Arms Index",
                                     "Volatility Vol Ex",
                                     "Projection Bandwidth",
                                     "Projection Oscillator",
                                     "Projection Bands",
                                     "Relative Momentum Index",
                                     "CandleStick Patterns",
                                     "Comparative Relative Strength",
                                     "Pivot Point",
                                     "Plus Directional Movement",
                                     "Minus Directional Movement",
                                     "Keltner Channel"};

// The extended classes in their registration order.
std::vector<const TChartIndicatorClass*> ExtendedClasses()
{
    // Registering here lets a test run alone or in any order, as a repeated call is expected to
    // add nothing.
    RegisterExtendedStudies();
    const TIndicatorClassList& list = GetIndicatorClassList();
    // The set is recognised by its first and its 38th name standing 37 places apart. Writing the
    // bound as k + 38 avoids subtracting from an unsigned size, which would wrap around on a short
    // list.
    for (size_t k = 0; k + 38 <= list.size(); ++k)
        if (list[k]->DisplayName({}) == ExtendedNames[0] && list[k + 37]->DisplayName({}) == ExtendedNames[37])
            return {list.begin() + static_cast<long>(k), list.begin() + static_cast<long>(k) + 38};
    // An empty result makes the loops over it run zero times without failing. The registration
    // test is the one that insists on 38 classes.
    return {};
}

// A chart with a second price series for the two-source studies, whose
// history starts later and lacks a day now and then.
struct TwoSeriesChart : StudyChart {
    // The data source behind series2. The inherited source member stays with the first series.
    TFakeDataSource* source2 = nullptr;
    TMainChart* series2 = nullptr;
    TwoSeriesChart()
    {
        // Creating a second TMainChart makes the fixture's source member point to the new series'
        // data source. The first one is kept and put back below, since Feed would otherwise fill
        // the wrong series.
        TFakeDataSource* first = source;
        series2 = new TMainChart(chart.get());
        series2->SetWindow(chart->AddWindow(false));
        source2 = source;
        source = first;
    }
    // The bars depend only on the input bar at the same place, so a longer history begins with the
    // same second bars as a shorter one. A close of 100 becomes 51, and the extra 1.2 keeps the
    // high above the close.
    static std::vector<TFakeBar> Second(const std::vector<TFakeBar>& bars)
    {
        std::vector<TFakeBar> out;
        // The first ten bars are left out, and so are indexes 30, 90, 150 and so on. From there
        // on, the same index means different days in the two series, and studies must pair by
        // date.
        for (size_t i = 10; i < bars.size(); ++i)
            if (i % 60 != 30)
                out.push_back({bars[i].date, bars[i].open * 0.5, bars[i].close * 0.5 + 1, bars[i].high * 0.5 + 1.2,
                               bars[i].low * 0.5, bars[i].volume * 0.7});
        return out;
    }
    // Both series up to the bars given, the second first.
    void FeedBoth(const std::vector<TFakeBar>& bars, int FromBar)
    {
        const std::vector<TFakeBar> second = Second(bars);
        // The second series is complete before Feed announces the first. A study of both then
        // finds the partner bars already there when it calculates.
        source2->bars = second;
        source2->DoDataLoaded(-1);
        // The index is kept inside the shorter series. For 65 first bars the second has 54, so a
        // FromBar of 60 becomes 53; an empty second series gives 0.
        series2->NotifyDataChanged(std::max(0, std::min(FromBar, static_cast<int>(second.size()) - 1)));
        Feed(bars, FromBar);
    }
    TChartIndicator* Add(const TChartIndicatorClass* cls)
    {
        TChartIndicator* study = cls->CreateNamed(chart.get(), {});
        study->SetSource(0, series);
        // Only studies with a second source get the second series; asking the others for source 1
        // is avoided.
        if (study->GetSourceCount() > 1)
            study->SetSource(1, series2);
        // Studies drawn over the prices share the window of the first series. The rest get a
        // window of their own, so their scales do not mix.
        study->SetWindow(study->UseSourceWindow() ? series->Window() : chart->AddWindow(false));
        return study;
    }
};

// Two gaps count as equal. The tolerance is relative for large numbers but never below 1e-9, so
// values near zero are not held to an impossibly small difference: at 200 it is 2e-7, at 0.001 it
// is 1e-9.
bool SameValue(double a, double b)
{
    return (IsNan(a) && IsNan(b)) || a == b || std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// A failed assertion leaves only this function, so the caller goes on with its own checks. The
// text in why names the study, because the comparison itself sees just two lines.
void ExpectSameLines(TChartIndicator* full, TChartIndicator* steps, const QString& why)
{
    ASSERT_EQ(full->GetLineCount(), steps->GetLineCount());
    for (int l = 0; l < full->GetLineCount(); ++l) {
        auto* a = qobject_cast<TEquiParamsIndicatorLine*>(full->GetLine(l));
        auto* b = qobject_cast<TEquiParamsIndicatorLine*>(steps->GetLine(l));
        // Lines of another kind hold no values per bar and are skipped. Testing one side is
        // enough, as both studies come from the same class.
        if (!a)
            continue;
        ASSERT_EQ(a->Count(), b->Count()) << why.toStdString();
        // Lines of this type also carry a text, colour and weight for each bar. These must survive
        // the stepwise run too, or a label set by a passing tick would remain.
        auto* va = qobject_cast<TVariableParamsIndicatorLine*>(a);
        auto* vb = qobject_cast<TVariableParamsIndicatorLine*>(b);
        for (int i = 0; i < a->Count(); ++i) {
            ASSERT_TRUE(SameValue(a->GetValue(i), b->GetValue(i)))
                << why.toStdString() << " line " << a->LineName().toStdString() << " bar " << i << ": full "
                << a->GetValue(i) << " in steps " << b->GetValue(i);
            if (va) {
                ASSERT_EQ(va->GetBarText(i), vb->GetBarText(i)) << why.toStdString() << " bar " << i;
                ASSERT_EQ(va->GetBarColor(i), vb->GetBarColor(i)) << why.toStdString() << " bar " << i;
                ASSERT_EQ(va->GetBarWeight(i), vb->GetBarWeight(i)) << why.toStdString() << " bar " << i;
            }
        }
    }
}

// Bars with flat stretches and repeated highs and lows, so that the
// candlestick patterns of equal prices occur too.
std::vector<TFakeBar> SampleBars(int Count)
{
    std::vector<TFakeBar> bars = WalkBars(Count, 11, EncodeDate(2024, 1, 2));
    // Bars 5 and 6, 22 and 23 and so on repeat the bar before them, which gives runs of three
    // equal bars. The copy also takes over the date, so it is moved one day on to keep the dates
    // rising.
    for (int i = 1; i < Count; ++i)
        if (i % 17 == 5 || i % 17 == 6)
            bars[static_cast<size_t>(i)] = bars[static_cast<size_t>(i - 1)], bars[static_cast<size_t>(i)].date += 1;
    return bars;
}

} // namespace

TEST(ExtendedStudies, RegisteredInTheirOrderAndListedWhereTheyAreOffered)
{
    RegisterAllStudies();
    // A lower bound is used because the list is shared and other classes may stand in it as well.
    EXPECT_GE(GetIndicatorClassList().size(), 38u + 32u) << "both sets";
    const auto classes = ExtendedClasses();
    ASSERT_EQ(classes.size(), 38u);
    for (size_t k = 0; k < 38; ++k)
        EXPECT_EQ(classes[k]->DisplayName({}), ExtendedNames[k]);
    RegisterExtendedStudies();
    EXPECT_EQ(ExtendedClasses()[0], classes[0]) << "a second call registers nothing more";
    const auto indicators = ListIndicatorClasses(pvIndicator), strategies = ListIndicatorClasses(pvStrategy);
    // This looks a study up by display name in one of the two offered lists.
    auto listed = [](const TIndicatorClassList& list, const char* name) {
        return std::any_of(list.begin(), list.end(), [&](auto* c) { return c->DisplayName({}) == name; });
    };
    // The candlestick study is registered but offered in neither list, so finding it needs the
    // full class list.
    EXPECT_FALSE(listed(indicators, "CandleStick Patterns") || listed(strategies, "CandleStick Patterns"));
    for (const char* signal : {"DMI", "MACD", "Mov Avg 2 Lines"})
        EXPECT_TRUE(listed(indicators, signal) && listed(strategies, signal)) << signal;
    // ADX stands for the studies without a signal. They must not be offered as strategies.
    EXPECT_FALSE(listed(strategies, "ADX"));
}

TEST(ExtendedStudies, IncrementalRunsEqualTheFullRunForEveryStudy)
{
    const std::vector<TFakeBar> bars = SampleBars(260);
    for (const TChartIndicatorClass* cls : ExtendedClasses()) {
        const QString name = cls->DisplayName({});
        // Both charts are new for each study, so no state or window is carried from one class to
        // the next.
        TwoSeriesChart full, steps;
        TChartIndicator* a = full.Add(cls);
        TChartIndicator* b = steps.Add(cls);
        full.FeedBoth(bars, 0);

        // The seed comes from the study's name, so different studies meet different splits of the
        // same bars.
        std::mt19937 random(static_cast<uint32_t>(qHash(name)));
        std::uniform_int_distribution<int> chunk(1, 9), coin(0, 3);
        // The first block is large enough for most studies to have started before the small steps
        // begin.
        int done = 60;
        steps.FeedBoth({bars.begin(), bars.begin() + done}, 0);
        while (done < static_cast<int>(bars.size())) {
            // A quarter of the steps add a single bar and the others one to nine, cut off at the
            // end of the bars. From 60 with a chunk of 5 the step ends at 65 and brings bars 60 to
            // 64.
            const int n = std::min(static_cast<int>(bars.size()), done + (coin(random) == 0 ? 1 : chunk(random)));
            std::vector<TFakeBar> part(bars.begin(), bars.begin() + n);
            if (coin(random) == 0) {
                // The last bar arrives as a tick and settles afterwards.
                std::vector<TFakeBar> tick = part;
                // The close is one percent too high for a moment, and the high follows if needed
                // so that the bar stays consistent.
                tick.back().close *= 1.01;
                tick.back().high = std::max(tick.back().high, tick.back().close);
                steps.FeedBoth(tick, done);
                // The second feed starts at n - 1 because only the last bar differs from the tick.
                // Anything a study has added up from the false close has to be taken back here.
                steps.FeedBoth(part, n - 1);
            } else {
                steps.FeedBoth(part, done);
            }
            done = n;
        }
        ExpectSameLines(a, b, name);
        // Two studies that show nothing at all would compare as equal, so the values are counted
        // to prove that the comparison had something to compare.
        int values = 0;
        for (int l = 0; l < a->GetLineCount(); ++l)
            if (auto* line = qobject_cast<TEquiParamsIndicatorLine*>(a->GetLine(l)))
                for (int i = 0; i < line->Count(); ++i)
                    values += !IsNan(line->GetValue(i));
        // A new implied volatility study shows nothing until its option
        // terms are entered.
        if (name != "Implied Volatility") {
            EXPECT_GT(values, 0) << name.toStdString() << " shows values on the sample bars";
        }
    }
}

TEST(ExtendedStudies, TwoSourceStudiesPairBarsByDate)
{
    // The second history starts ten days later and lacks day 30 and 90; both
    // end on the same day.
    TwoSeriesChart c;
    const std::vector<TFakeBar> bars = SampleBars(120);
    auto* crs = static_cast<TComparativeRelativeStrengthIndicator*>(
        c.Add(&IndicatorClassOf<TComparativeRelativeStrengthIndicator>()));
    // With no bars held back, a gap in the line can only come from a missing partner day.
    crs->SetMaxBarsBack(0);
    c.FeedBoth(bars, 0);
    const std::vector<TFakeBar> second = TwoSeriesChart::Second(bars);
    auto* line = crs->MainLine();
    ASSERT_EQ(line->Count(), 120);
    // Both histories run in date order, so the partner index only moves forward. Bars 0 to 9, 30
    // and 90 find no equal date.
    size_t j = 0;
    for (int i = 0; i < 120; ++i) {
        while (j < second.size() && second[j].date < bars[static_cast<size_t>(i)].date)
            ++j;
        const bool paired = j < second.size() && second[j].date == bars[static_cast<size_t>(i)].date;
        // The default operation is the difference of the closes. For a close of 100 the second
        // series has 51, and the line shows 49.
        if (paired)
            EXPECT_DOUBLE_EQ(line->GetValue(i), bars[static_cast<size_t>(i)].close - second[j].close) << i;
        else
            EXPECT_TRUE(IsNan(line->GetValue(i))) << "no partner for bar " << i;
    }
    // The end of the line is checked on its own: the second series has fewer bars, so pairing by
    // index would leave the last bars without partners.
    EXPECT_FALSE(IsNan(line->GetValue(119))) << "the last days pair";
    EXPECT_EQ(crs->GetHint(bars[50].date), "<empty>");
}

TEST(ExtendedStudies, SignalsReportOnceAtTheCloseOfTheCompletedBar)
{
    StudyChart c;
    auto* ma = new TMA2Indicator(c.chart.get());
    ma->SetSource(0, c.series);
    ma->SetWindow(c.series->Window());
    ma->SetMaxBarsBack(0);
    // With averages of 2 and 3 closes, the fast line is 3.5 against 3.667 at bar 3 and 5 against
    // 4.333 at bar 4. That is the crossing the test waits for.
    ma->ParamByName("Fast Periods")->SetNumber(2);
    ma->ParamByName("Slow Periods")->SetNumber(3);
    // Both directions are asked for, so the event type below shows that the study chose buy by
    // itself.
    ma->SetEventTypes(etBuy | etSell);
    std::vector<TFakeBar> bars;
    const double closes[] = {5, 4, 3, 4, 6, 6};
    for (int i = 0; i < 6; ++i)
        bars.push_back({40000.0 + i, closes[i], closes[i], closes[i] + 0.5, closes[i] - 0.5, 100});
    c.Feed(bars);
    TTradeEvent e;
    // Bar 5 is the bar in progress, and the signal belongs to bar 4 before it. The event therefore
    // carries the date 40004 and the close of that bar.
    ASSERT_TRUE(ma->IsSignaled(5, 0, e, 0)) << "the fast line crosses above at bar 4";
    EXPECT_EQ(e.EventType, etBuy);
    EXPECT_EQ(e.Date, 40004);
    EXPECT_EQ(e.Price, 6);
    // The study remembers that it has reported this bar, so an identical call returns false.
    EXPECT_FALSE(ma->IsSignaled(5, 0, e, 0)) << "reported once per bar";
    // With bar 4 in progress the completed bar is 3, where the fast line is still below the slow
    // one.
    EXPECT_FALSE(ma->IsSignaled(4, 0, e, 0));
}

TEST(CandlePatternStudy, LabelsBoxesAndHintsAtTheRightBars)
{
    StudyChart c;
    // The chart needs a size before it is painted, because the pattern box is measured in its
    // pixels.
    c.chart->resize(640, 400);
    auto* study = new TCSPatternIndicator(c.chart.get());
    study->SetSource(0, c.series);
    study->SetWindow(c.series->Window());
    study->SetMaxBarsBack(0);
    // Only one pattern is visible, so no other pattern that fits the same bars can take its place
    // at bar 9.
    TCandlePatternSet tops;
    tops.Include(cpTweezerTops);
    study->SetVisiblePatterns(tops);
    // Three equal highs on bars 7, 8 and 9.
    std::vector<TFakeBar> bars;
    // The bars climb by 0.3, and the small extra on the high keeps neighbouring highs apart. Equal
    // highs then exist only where they are set below.
    for (int i = 0; i < 12; ++i) {
        const double c0 = 10 + 0.3 * i;
        bars.push_back({EncodeDate(2024, 3, 4) + i, c0, c0 + 0.2, c0 + 0.5 + 0.01 * i, c0 - 0.4, 1000});
    }
    // The natural highs here would be 12.67, 12.98 and 13.29. Setting all three to 13 still leaves
    // them above the closes, the last of which is 12.9.
    for (int i = 7; i <= 9; ++i)
        bars[static_cast<size_t>(i)].high = 13;
    c.Feed(bars);
    // The pattern is recorded at the last bar of the group only; the two bars before it stay
    // unmarked.
    EXPECT_EQ(study->PatternAt(9), cpTweezerTops);
    EXPECT_EQ(study->PatternAt(8), cpNone);
    EXPECT_EQ(study->PatternAt(7), cpNone);
    auto* line = static_cast<TVariableParamsIndicatorLine*>(study->GetLine(0));
    // The text holds several parts separated by a carriage return. The first one is the short
    // label and the full name, split by a semicolon.
    EXPECT_EQ(line->GetBarText(9).section('\r', 0, 0), "TT;Tweezer Tops");
    EXPECT_EQ(line->GetBarText(8), "");
    // The marked bar's value is its open, here 12.7, so the line has a point on the price scale
    // where the pattern stands.
    EXPECT_EQ(line->GetValue(9), bars[9].open);

    // The hint over the marked bar and the two bars on either side.
    for (int b : {7, 8, 9, 10})
        EXPECT_TRUE(study->GetHint(bars[static_cast<size_t>(b)].date).startsWith("Tweezer Tops\r\n")) << b;
    EXPECT_EQ(study->GetHint(bars[11].date), "") << "bar 13 lies outside the line";
    EXPECT_EQ(study->GetHint(bars[6].date), "") << "three bars away";

    // The box spans bars 7 to 9 and its label sits above it.
    QImage image(c.chart->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    // The chart is painted before the axes are read, so the positions compared below belong to a
    // chart laid out at the size set above.
    c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    painter.end();
    TChartAxis* axis = study->GetScaleAxis();
    TDateAxis* dates = c.chart->DateAxis();
    ASSERT_TRUE(axis && dates);
    const QRect box = study->PatternBox(9, axis, dates);
    const int x7 = dates->IndexToX(dates->DateToIndex(true, bars[7].date));
    const int x9 = dates->IndexToX(dates->DateToIndex(true, bars[9].date));
    // The box has to reach past the positions of the first and last bar of the group, so the bars
    // themselves lie inside it.
    EXPECT_LT(box.left(), x7);
    EXPECT_GT(box.right(), x9);
    // Pixel rows count downwards, so a top at or above the price 13 means a smaller or equal y.
    EXPECT_LE(box.top(), axis->ValueToY(13));
    EXPECT_TRUE(study->PatternBox(5, axis, dates).isNull()) << "no box where no pattern";

    // Changing to an equal set changes nothing; another set recalculates.
    study->SetVisiblePatterns(tops);
    EXPECT_EQ(study->PatternAt(9), cpTweezerTops);
    // An empty set must clear both the recorded pattern and the text. The line pointer taken
    // earlier stays in use, as the recalculation refills the same line.
    study->SetVisiblePatterns(TCandlePatternSet());
    EXPECT_EQ(study->PatternAt(9), cpNone);
    EXPECT_EQ(line->GetBarText(9), "");
}

TEST(CandlePatternStudy, VisiblePatternsAreStoredByteForByte)
{
    RegisterExtendedStudies();
    StudyChart c;
    auto* study = new TCSPatternIndicator(c.chart.get());
    study->SetSource(0, c.series);
    EXPECT_EQ(study->VisiblePatterns(), TCandlePatternSet::Default());
    // The whole component is written to memory, and the tests then look for the property inside
    // the result. The temporary writer has ended before the bytes are read.
    auto written = [&](TCSPatternIndicator* s) {
        TMemoryStream stream;
        TWriter(stream).WriteRootComponent(s);
        return stream.Bytes();
    };
    auto find = [](const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& what) {
        return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
    };
    // A property name is stored as its length followed by its letters, and this name has 15.
    // Searching for the name together with the value ties the match to this property and not to
    // equal bytes elsewhere.
    std::vector<uint8_t> name = {15};
    for (char ch : std::string("VisiblePatterns"))
        name.push_back(static_cast<uint8_t>(ch));
    std::vector<uint8_t> expected = name;
    // Right after the name come the type tag and the eight bytes of the value. Changing the
    // default set or the numbering of the patterns changes these bytes, and with them what older
    // stored charts mean.
    expected.insert(expected.end(), {vaInt64, 0x0F, 0x00, 0x61, 0x60, 0x1A, 0x00, 0x00, 0x00});
    const std::vector<uint8_t> bytes = written(study);
    EXPECT_TRUE(find(bytes, expected)) << "the default set as a 64-bit integer";

    TCandlePatternSet mine;
    mine.Include(cpDoji);
    mine.Include(cpHammer);
    study->SetVisiblePatterns(mine);
    std::vector<uint8_t> small = name;
    // Two included patterns give two set bits, which fit into a single byte after the tag. The
    // writer has to pick this short form by itself.
    small.insert(small.end(), {vaInt8, 0x0C});
    const std::vector<uint8_t> again = written(study);
    EXPECT_TRUE(find(again, small)) << "a set below member 31 in the smallest integer";

    auto* copy = new TCSPatternIndicator(c.chart.get());
    TMemoryStream stream(again);
    TReader reader(stream);
    // Reading replaces the default set of the new study. The comparison below shows that the short
    // integer form is understood as well as written.
    reader.ReadRootComponent(copy);
    EXPECT_EQ(copy->VisiblePatterns(), mine);
    // The copy has an identity of its own; its set is written again in the
    // same bytes.
    EXPECT_TRUE(find(written(copy), small));
}

TEST(ExtendedStudies, StudiesOnASampleChart)
{
    TwoSeriesChart c;
    c.chart->resize(900, 900);
    c.chart->SetColor(MakeColor(0x201810));
    c.chart->SetFontColor(clSilver);
    const std::vector<TFakeBar> bars = SampleBars(90);
    // The selection mixes overlays, studies with their own windows and one with two sources, so
    // the picture covers the different kinds of drawing. A name without a matching class would
    // simply add nothing.
    for (const char* name : {"Keltner Channel", "Zig Zag", "CandleStick Patterns", "MACD", "Arms Index",
                             "Stochastic Oscillator Slow", "Volume Average"}) {
        for (const TChartIndicatorClass* cls : ExtendedClasses())
            if (cls->DisplayName({}) == name) {
                TChartIndicator* s = c.Add(cls);
                // The sample has just 90 bars, and a short lead-in leaves most of them with values
                // to draw.
                s->SetMaxBarsBack(10);
                if (auto* p = qobject_cast<TCSPatternIndicator*>(s))
                    p->SetVisiblePatterns(TCandlePatternSet::All());
            }
    }
    // The studies are already on the chart, so this one feed fills both series and calculates all
    // of them.
    c.FeedBoth(bars, 0);
    QImage image(c.chart->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    painter.end();
#ifdef HV_TEST_OUTPUT_DIR
    // The picture is written only in builds that define an output directory; the check below works
    // without it.
    image.save(QStringLiteral(HV_TEST_OUTPUT_DIR "/extended_studies.png"));
#endif
    // Every second pixel in both directions is sampled, 202500 of the 900 by 900. The chart's
    // background colour is dark, so light pixels come from what is drawn on it.
    int bright = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            bright += qGray(image.pixel(x, y)) > 200;
    EXPECT_GT(bright, 50) << "boxes, labels and lines are drawn";
}

namespace {

// The bars of tests/indicators/data/extended_reference.py: twelve days of
// the first source; a second source two days earlier lacking days 5 and 9.
struct TReferenceBars {
    std::vector<TFakeBar> First, Second;
    TReferenceBars()
    {
        const double o[] = {10.0, 10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4};
        const double h[] = {10.6, 11.0, 11.2, 11.3, 11.9, 12.0, 12.2, 12.8, 12.9, 12.5, 12.6, 12.9};
        const double l[] = {9.8, 10.2, 10.5, 10.4, 11.0, 11.3, 11.2, 11.9, 12.0, 11.7, 11.6, 12.1};
        const double c[] = {10.4, 10.9, 10.6, 11.2, 11.8, 11.5, 12.1, 12.6, 12.2, 11.9, 12.4, 12.7};
        const double v[] = {1000, 1200, 900, 1500, 1600, 800, 1100, 1300, 1250, 700, 950, 1400};
        // The arrays are listed as open, high, low, close, but a bar takes the close before the
        // high and low, so they are passed in another order.
        for (int i = 0; i < 12; ++i)
            First.push_back({45001.0 + i, o[i], c[i], h[i], l[i], v[i]});
        // Day numbers count from 45000, while bar 0 of the first source is day 1. The missing days
        // 5 and 9 are therefore bars 4 and 8 of the first source.
        const int days[] = {-1, 0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12};
        // The close of zero falls on day 6, bar 5 of the first source. It makes a ratio impossible
        // there even though the dates pair.
        const double c1[] = {5.0, 5.5, 6.0, 6.5, 6.2, 5.8, 0.0, 6.1, 6.4, 6.6, 6.3, 6.9};
        // The zero volume falls on day 7, bar 6 of the first source. It leaves the volume ratio
        // without a value there while the price ratio still has one.
        const double v1[] = {300, 350, 400, 420, 380, 500, 450, 0, 410, 390, 370, 360};
        // The low is held at zero, as the bar with the zero close would otherwise get a negative
        // price.
        for (int i = 0; i < 12; ++i)
            Second.push_back({45000.0 + days[i], c1[i], c1[i], c1[i] + 0.5, std::max(0.0, c1[i] - 0.5), v1[i]});
    }
};

// The study is found by its display name, freed of its lead-in and given the listed parameters. A
// name that is not in ExtendedNames gives null, and the callers use the result directly, so the
// spelling has to match.
TChartIndicator* Study(TwoSeriesChart& Chart, const char* Name,
                       std::initializer_list<std::pair<const char*, double>> Params)
{
    for (const TChartIndicatorClass* cls : ExtendedClasses())
        if (cls->DisplayName({}) == Name) {
            TChartIndicator* s = Chart.Add(cls);
            s->SetMaxBarsBack(0);
            // List parameters are set the same way as numbers, by the index of the choice.
            for (const auto& [param, value] : Params)
                s->ParamByName(param)->SetNumber(value);
            return s;
        }
    return nullptr;
}

// The result refers to the line's own array and is no copy. It is valid as long as the study
// exists and shows the values of its latest calculation.
const TDoubleArray& Line(TChartIndicator* s, const char* Name)
{
    return qobject_cast<TEquiParamsIndicatorLine*>(s->FindLine(Name))->Values();
}

} // namespace

TEST(ExtendedStudies, WorkedValuesOfEachFamilyOnAChart)
{
    const TReferenceBars ref;
    TwoSeriesChart c;
    // The middle line averages the closes available so far, up to three: 10.4, then 10.65, then
    // 10.633. The upper band adds one and a half times the average range, at bar 0 10.4 + 1.5 *
    // 0.8 = 11.6.
    TChartIndicator* keltner = Study(c, "Keltner Channel", {{"Length", 3}});
    // Operation 1 is the ratio of the closes, where the default is their difference. Bar 0 pairs
    // with the close 6.0 of the same day and gives 10.4 / 6.0 = 1.733.
    TChartIndicator* crs = Study(c, "Comparative Relative Strength", {{"Operation", 1}});
    // The parameter name is spelled as the study declares it. Bar 0 gives the price ratio 1.733
    // over the volume ratio 1000 / 400, which is 0.693. The average needs two neighbouring values,
    // so after a gap it starts one bar later than the index.
    TChartIndicator* arms = Study(c, "Arms Index", {{"AvgLenght", 2}});
    TChartIndicator* mcclellan = Study(c, "McCellan Oscillator", {{"Fast Periods", 2}, {"Slow Periods", 3}});
    // The levels come from bar 10 with high 12.6, low 11.6 and close 12.4. Their mean is 12.2, and
    // adding the range of 1.0 gives 13.2 for R2.
    TChartIndicator* pivot = Study(c, "Pivot Point", {});
    // At bar 4 the average of two volumes is 1550 and that of three is 1333.33, a difference of
    // 216.67. The line starts at bar 3, one bar after three volumes exist.
    TChartIndicator* volOsc = Study(c, "Volume Oscillator", {{"Fast", 2}, {"Slow", 3}});
    // The close counts twice: bar 3 gives (11.3 + 10.4 + 2 * 11.2) / 4 = 11.025.
    TChartIndicator* wclose = Study(c, "Weighted Close", {{"Periods", 3}});
    // The slow average is complete at bar 4, and its two-bar signal line at bar 5, which is where
    // the difference starts.
    TChartIndicator* macd = Study(c, "MACD", {{"Fast MA", 3}, {"Slow MA", 5}, {"MACD MA", 2}});
    // The second series is filled by hand because FeedBoth would derive it from the first and lose
    // the gaps and zeros placed in the reference bars. It again comes before the first series.
    c.source2->bars = ref.Second;
    c.source2->DoDataLoaded(-1);
    c.series2->NotifyDataChanged(0);
    c.Feed(ref.First);

    const double m = NaN;
    // The values are held by reference, so the rows are built only after the feed.
    struct TRow {
        const char* Why;
        const TDoubleArray& Values;
        std::vector<double> Expected;
    };
    const TRow rows[] = {
        {"Keltner mid line",
         Line(keltner, "MidLine"),
         {10.4, 10.65, 10.633333333333, 10.9, 11.2, 11.5, 11.8, 12.066666666667, 12.3, 12.233333333333, 12.166666666667,
          12.333333333333}},
        {"Keltner upper band",
         Line(keltner, "UpperBand"),
         {11.6, 11.85, 11.783333333333, 12.1, 12.45, 12.75, 13.1, 13.366666666667, 13.7, 13.533333333333,
          13.516666666667, 13.633333333333}},
        {"relative strength, ratio paired by date",
         Line(crs, "Line"),
         {1.733333333333, 1.676923076923, 1.709677419355, 1.931034482759, m, m, 1.983606557377, 1.96875, m,
          1.80303030303, 1.968253968254, 1.840579710145}},
        {"Arms index paired by date",
         Line(arms, "Arms Index"),
         {0.693333333333, 0.586923076923, 0.721863799283, 0.64367816092, m, m, m, 0.620913461538, m, 1.004545454545,
          0.766583124478, 0.473291925466}},
        {"Arms average",
         Line(arms, "Average"),
         {m, 0.640128205128, 0.654393438103, 0.682770980101, m, m, m, m, m, m, 0.885564289512, 0.619937524972}},
        {"McClellan oscillator",
         Line(mcclellan, "Mc Cellan Oscillator"),
         {m, m, 0.0, 0.166666666667, m, m, m, -0.730555555556, m, m, m, 0.061111111111}},
        {"pivot of the bar before the last, on every bar", Line(pivot, "Red"), std::vector<double>(12, 12.2)},
        {"pivot R2", Line(pivot, "Yellow"), std::vector<double>(12, 13.2)},
        {"volume oscillator",
         Line(volOsc, "Volume Oscillator"),
         {m, m, m, 0.0, 216.666666666667, -100.0, -216.666666666667, 133.333333333333, 58.333333333333,
          -108.333333333333, -141.666666666667, 158.333333333333}},
        {"weighted close from bar Periods on",
         Line(wclose, "Weighted Close"),
         {m, m, m, 11.025, 11.625, 11.575, 11.9, 12.475, 12.325, 12.0, 12.25, 12.6}},
        {"MACD difference",
         Line(macd, "Difference"),
         {m, m, m, m, m, -0.017879801097, 0.01146047668, 0.024548349146, -0.023441131783, -0.046062119093,
          -0.004991433558, 0.012064254366}},
    };
    for (const TRow& r : rows) {
        // The array may be longer than the twelve expected values but not shorter, or the loop
        // would read past its end.
        ASSERT_GE(r.Values.size(), r.Expected.size()) << r.Why;
        for (size_t i = 0; i < r.Expected.size(); ++i) {
            if (IsNan(r.Expected[i]))
                EXPECT_TRUE(IsNan(r.Values[i])) << r.Why << ", bar " << i << " is " << r.Values[i];
            else
                EXPECT_NEAR(r.Values[i], r.Expected[i], 1e-9) << r.Why << ", bar " << i;
        }
    }
}

TEST(ExtendedStudies, ZigZagAndEnvelopesOfTheWorkedExamples)
{
    StudyChart c;
    auto* zigzag = new TZigZagIndicator(c.chart.get());
    zigzag->SetSource(0, c.series);
    zigzag->SetMaxBarsBack(0);
    zigzag->ParamByName("Type")->SetNumber(0);
    // Both studies hang on the same series and are calculated by the one feed below; neither reads
    // the other.
    auto* envelopes = new TMAPEIndicator(c.chart.get());
    envelopes->SetSource(0, c.series);
    envelopes->SetMaxBarsBack(0);
    envelopes->ParamByName("Periods")->SetNumber(2);
    // A displacement of 2 moves the results two bars to the left. Bars 5 and 6 would need the
    // results of bars 7 and 8, which do not exist.
    envelopes->ParamByName("Displace")->SetNumber(2);
    std::vector<TFakeBar> bars;
    const double closes[] = {100, 103, 106, 101, 99, 104, 110};
    for (int i = 0; i < 7; ++i)
        bars.push_back({45001.0 + i, closes[i], closes[i], closes[i] + 1, closes[i] - 1, 100});
    c.Feed(bars);
    // The turning points are 100, 106, 99 and 110, and the bars between them lie on straight
    // lines. Bar 3 is (106 + 99) / 2 = 102.5 although its close is 101, and bar 5 is (99 + 110) /
    // 2 = 104.5.
    const std::vector<double> expected = {100, 103, 106, 102.5, 99, 104.5, 110};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(zigzag->MainLine()->GetValue(i), expected[static_cast<size_t>(i)]) << i;
    // The envelope of bar 6 (highs 105 and 111, plus 0.5 percent) is drawn
    // at bar 4; the last two bars have none.
    EXPECT_DOUBLE_EQ(Line(envelopes, "Top")[4], (105.0 + 111.0) / 2 * 1.005);
    EXPECT_TRUE(IsNan(Line(envelopes, "Top")[5]) && IsNan(Line(envelopes, "Top")[6]));
}

TEST(ExtendedStudies, StudiesThatReadPriceColumnsTakeOnlyAPriceSeries)
{
    // The studies that read only the chosen prices, or the chart's main
    // series, also take another study's main line.
    const QStringList anySource = {"Mov Avg 2 Lines", "Mov Avg 3 Lines",         "Performance",
                                   "Price ROC",       "Standard Deviation",      "Volume Oscillator",
                                   "Zig Zag",         "Relative Momentum Index", "Keltner Channel"};
    StudyChart c;
    // This study stands in for a source that is not a price series. It has a source of its own, so
    // it is a working study and not an empty one.
    auto* line = new TPROCIndicator(c.chart.get());
    line->SetSource(0, c.series);
    for (const TChartIndicatorClass* cls : ExtendedClasses()) {
        const QString name = cls->DisplayName({});
        // The question is put to a study without any source, so the answer depends on its class
        // and not on what is attached.
        TChartIndicator* s = cls->CreateNamed(c.chart.get(), {});
        EXPECT_TRUE(s->CanUseSource(c.series)) << name.toStdString();
        // Comparing with the list checks both directions: a study outside it has to refuse the
        // line, and one inside has to accept it.
        EXPECT_EQ(s->CanUseSource(line), anySource.contains(name)) << name.toStdString();
        // Each study is removed before the next is created, so the chart holds only the series,
        // the line and the study being asked.
        delete s;
    }
}
