// The indicator base, its parameters and lines, the class registry and the
// item streams, shown on a small study of the test's own.
#include "StudyFixture.h"
#include "StudyStreams.h"
#include "CaseStudies.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/CrossAlert.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "platform/ClassRegistry.h"
#include "platform/Stream.h"

#include <algorithm>

#include <gtest/gtest.h>

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this hook by its C name and reads one suppression per line. A leak is
    // dropped when a frame of its allocation stack matches the pattern, so leaks from elsewhere
    // are still reported.
    return "leak:libfontconfig\n";
}

namespace {

// Close times Factor, with a level bound to Factor.
class TTestStudy : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TTestStudy)
public:
    // The parameters come before the lines because Level refers to Factor by name. Factor starts
    // at 2 with two digits and Method at index 1, which is why the caption test reads "2.00, B".
    explicit TTestStudy(QObject* Owner) : TChartIndicator(Owner)
    {
        NameAfterClass();
        Factor = new TDoubleIndicatorParam(this, "Factor", "Factor", true, 1, -100, 100, 2, 2, pvIndicator);
        Method = new TListIndicatorParam(this, "Method", "Method", true, {"A", "B", "C"}, 1, pvIndicator);
        // Unlike the other two, Hidden is passed false and pvStrategy. The tests count on it
        // staying out of the caption and on a change of it not running DoCalculate.
        Hidden = new TIntIndicatorParam(this, "Hidden", "Hidden", false, 1, 1, 10, 3, pvStrategy);
        Main = new TEquiParamsIndicatorLine(this, "Value", DisplayName({}), clRed, cisSolidLine, 1);
        // The last argument names the parameter that supplies the level, so Value() gives Factor's
        // 2 from the start and not the 0 passed before it.
        Level = new THorizontalIndicatorLine(this, "Factor", "Factor", clBlue, cisDotLine, 1, 0, "Factor");
        // A study can feed another study only while it has a main line; SourcesAreCheckedByKind
        // takes it away to show the refusal.
        SetMainLine(Main);
    }
    // Static, so TOtherStudy hides this and Visibility instead of overriding them: the answer
    // depends on the class that is asked, not on the object.
    static QString DisplayName(const QString&) { return QStringLiteral("Test Study"); }
    static TVisibilities Visibility(const QString&) { return pvStrategy; }
    // Counts the DoCalculate runs, so a test can tell a recalculation from a mere repaint or
    // resize. lastStart keeps the first bar of the latest run and is -1 until there has been one.
    int calculations = 0;
    int lastStart = -1;
    TDoubleIndicatorParam* Factor;
    TListIndicatorParam* Method;
    TIntIndicatorParam* Hidden;
    TEquiParamsIndicatorLine* Main;
    THorizontalIndicatorLine* Level;

protected:
    // Writes from bar Start on and leaves earlier values in the line as they were, so a tick costs
    // only the changed bars. The index is the absolute bar number in both the prices and the line.
    // Values below MaxBarsBack are handed over too; SetValue is what blanks them.
    void DoCalculate(int Start) override
    {
        ++calculations;
        lastStart = Start;
        // Must live as long as close, which is a reference and may refer to this buffer.
        TDoubleArray scratch;
        const TDoubleArray& close = GetPrices(ptClose, 0, Start, scratch);
        for (int i = Start; i < BarCount(); ++i)
            Main->SetValue(i, close[static_cast<size_t>(i)] * Factor->Value());
    }
};

// Inherits the calculation and the constructor and differs only in name and visibility, so the
// registry tests can tell a class listed for both uses from one listed for strategies alone.
class TOtherStudy : public TTestStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TOtherStudy)
public:
    using TTestStudy::TTestStudy;
    static QString DisplayName(const QString&) { return QStringLiteral("Other"); }
    static TVisibilities Visibility(const QString&) { return pvIndicator | pvStrategy; }
};

// A strategy stand-in that owns rules.
class TRuleOwner : public QObject, public IRuleHost {
public:
    // Differs from the 30 that the rule test sets on the study itself, so the test shows which of
    // the two values is used.
    int RuleMaxBarsBack() const override { return 7; }
};

TEST(StudyParams, ListIndexIsClampedAndNamesAreUnique)
{
    StudyChart c;
    auto* s = new TTestStudy(c.chart.get());
    // The list has three items, so the valid indexes are 0 to 2: 7 becomes 2, and -5 below becomes
    // 0.
    s->Method->SetItemIndex(7);
    EXPECT_EQ(s->Method->ItemIndex(), 2);
    s->Method->SetItemIndex(-5);
    EXPECT_EQ(s->Method->ItemIndex(), 0);
    // The name belongs to another parameter of the same study. The refused rename must leave the
    // old name in place, or the lookup by name below would fail.
    EXPECT_THROW(s->Hidden->SetParamName("Factor"), EComponentError);
    EXPECT_EQ(s->Hidden->ParamName(), "Hidden");
    EXPECT_EQ(s->ParamByName("Hidden"), s->Hidden);
    // Written out instead of EXPECT_THROW because the message is checked too. FAIL() ends the test
    // if nothing is thrown.
    try {
        s->ParamByName("Nope");
        FAIL();
    } catch (const EChartException& e) {
        EXPECT_EQ(e.Message(), "Indicator parameter 'Nope' not found");
    }
    delete s;
}

TEST(StudyLines, LevelsFollowTheirParameterAndEquiLinesResize)
{
    StudyChart c;
    auto* s = new TTestStudy(c.chart.get());
    EXPECT_EQ(s->Level->Value(), 2);
    s->Factor->SetValue(3.5);
    EXPECT_EQ(s->Level->Value(), 3.5);
    s->Level->SetValue(9); // the stored level is not read while bound
    EXPECT_EQ(s->Level->Value(), 3.5);
    // An empty parameter name leaves the level unbound, so here the stored 4 is what Value()
    // returns.
    auto* fixed = new THorizontalIndicatorLine(s, "Zero", "Zero", clBlue, cisSolidLine, 1, 4, "");
    EXPECT_EQ(fixed->Value(), 4);
    EXPECT_THROW(fixed->SetParamName("Missing"), EChartException);
    // Method exists but is a list parameter, not a number, so binding to it fails on the cast and
    // not on the lookup.
    EXPECT_THROW(fixed->SetParamName("Method"), EInvalidCast);

    auto* line = new TEquiParamsIndicatorLine(s, "", "", clRed, cisSolidLine, 1);
    auto* line2 = new TEquiParamsIndicatorLine(s, "", "", clRed, cisSolidLine, 1);
    // Lines created without a name get one from their class name, less its T, and a running
    // number, so two unnamed lines never collide here.
    EXPECT_NE(line->LineName(), line2->LineName());
    EXPECT_EQ(line->LineName(), "EquiParamsIndicatorLine2"); // the main line is 1
    line->SetCount(10);
    // Writing through Values() goes past the blanking in SetValue: bar 9 keeps its 9 although it
    // lies below MaxBarsBack.
    for (int i = 0; i < 10; ++i)
        line->Values()[static_cast<size_t>(i)] = i;
    // Growing keeps the old values and fills the new places with NaN, so bars not yet calculated
    // read as missing and not as 0.
    line->SetCount(15);
    EXPECT_EQ(line->GetValue(9), 9);
    for (int i = 10; i < 15; ++i)
        EXPECT_TRUE(IsNan(line->GetValue(i))) << i;
    line->SetCount(10);
    EXPECT_EQ(line->Count(), 10);
    // Reading beyond the count answers NaN instead of failing.
    EXPECT_TRUE(IsNan(line->GetValue(12)));

    line->SetCount(60);
    // MaxBarsBack is 50 by default, so a value set on bar 49 is stored as NaN and bar 50 is the
    // first to keep its value.
    line->SetValue(49, 1.5);
    line->SetValue(50, 2.5);
    line->SetValue(60, 3.5); // beyond the count: ignored
    EXPECT_TRUE(IsNan(line->GetValue(49)));
    EXPECT_EQ(line->GetValue(50), 2.5);
    // Bars 51 to 59 are still NaN, so the last value is the last one present, not that of the last
    // bar.
    EXPECT_EQ(line->GetLastValue(), 2.5);
    delete s;
}

TEST(StudyBase, CalculatesFromItsSourceAndBlanksBelowMaxBarsBack)
{
    StudyChart c;
    c.Feed(WalkBars(80));
    auto* s = new TTestStudy(c.chart.get());
    // Setting the source calculates at once; no further notification is needed for the 80 values
    // checked next.
    s->SetSource(0, c.series);
    EXPECT_EQ(s->Main->Count(), 80);
    EXPECT_TRUE(IsNan(s->GetValue(49, 3)));
    // The 3 selects the close of the price series; a study asked the same way answers with its
    // main line, here the close times the default Factor of 2.
    EXPECT_DOUBLE_EQ(s->GetValue(50, 3), c.series->GetValue(50, 3) * 2);
    // A tick past MaxBarsBack recalculates from the changed bar only.
    c.Feed(WalkBars(81), 80);
    // The second argument of Feed is the first changed bar. Bar 80 lies above the MaxBarsBack of
    // 50, so the calculation starts there.
    EXPECT_EQ(s->lastStart, 80);
    EXPECT_EQ(s->Main->Count(), 81);
    // A change at or below MaxBarsBack recalculates everything.
    c.Feed(WalkBars(81), 50);
    EXPECT_EQ(s->lastStart, 0);
    // A parameter that recalculates (the price series is rebuilt first, so
    // bars it was not told of yet are taken in); one that only repaints.
    const int before = s->calculations;
    // Replaces the bars without telling the series. The count of 90 below can therefore only come
    // from the rebuild that the parameter change sets off.
    c.source->bars = WalkBars(90);
    s->Factor->SetValue(1);
    EXPECT_EQ(s->calculations, before + 1);
    EXPECT_EQ(s->Main->Count(), 90);
    s->Hidden->SetValue(5);
    EXPECT_EQ(s->calculations, before + 1);
    // Lowering the limit must recalculate from the start: bars 10 to 49 were blank and now need
    // values.
    s->SetMaxBarsBack(10);
    EXPECT_FALSE(IsNan(s->GetValue(10, 3)));
    EXPECT_TRUE(IsNan(s->GetValue(9, 3)));
}

TEST(StudyBase, ASourceWithoutBarsResizesTheLinesButDoesNotCalculate)
{
    StudyChart c;
    auto* s = new TTestStudy(c.chart.get());
    auto* dependent = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    // Chains the studies: the series feeds s and s feeds dependent, so a change has to pass
    // through s to reach the second one.
    dependent->SetSource(0, s);
    const int calculations = s->calculations;
    const int dependentCalculations = dependent->calculations;
    c.series->NotifyDataChanged(0);
    EXPECT_EQ(s->calculations, calculations);
    EXPECT_EQ(s->Main->Count(), 0);
    // The dependent was still told (and had nothing to calculate either).
    EXPECT_EQ(dependent->calculations, dependentCalculations);
    c.Feed(WalkBars(60));
    EXPECT_EQ(dependent->Main->Count(), 60);
    // Each study doubles its input, so the close arrives multiplied by 2 * 2 = 4.
    EXPECT_DOUBLE_EQ(dependent->GetValue(55, 3), c.series->GetValue(55, 3) * 4);
}

TEST(StudyBase, SourcesAreCheckedByKind)
{
    StudyChart c;
    auto* s = new TTestStudy(c.chart.get());
    auto* t = new TTestStudy(c.chart.get());
    s->SetSourceSlots(1, skPriceSeries);
    s->SetSource(0, t); // refused: only a price series
    // A refused source raises nothing; the slot just stays empty, so a caller has to read it back
    // to know.
    EXPECT_EQ(s->GetSource(0), nullptr);
    s->SetSource(0, c.series);
    EXPECT_EQ(s->GetSource(0), c.series);
    t->SetSourceSlots(1, skIndicator);
    t->SetSource(0, c.series);
    EXPECT_EQ(t->GetSource(0), nullptr);
    t->SetSource(0, s);
    EXPECT_EQ(t->GetSource(0), s);
    t->SetMainLine(nullptr);
    auto* u = new TTestStudy(c.chart.get());
    u->SetSource(0, t); // an indicator without a main line is no source
    EXPECT_EQ(u->GetSource(0), nullptr);
    delete u;
}

TEST(StudyBase, CaptionNamesTheSourceOnlyWhenItIsNotTheMainChart)
{
    StudyChart c;
    c.Feed(WalkBars(60));
    auto* s = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    // The double with its digits, the list's item; the strategy-only
    // parameter is left out.
    EXPECT_EQ(s->GetCaption(), "Test Study(2.00, B)");
    auto* t = new TTestStudy(c.chart.get());
    t->SetSource(0, s);
    EXPECT_EQ(t->GetCaption(), "Test Study(Test Study, 2.00, B)");
    // One value for each line, in order of creation: the main line is 0 and the level is 1.
    // Parameters do not count.
    EXPECT_EQ(s->GetValueCount(), 2);
    EXPECT_EQ(s->GetValueName(0), "Test Study (Value)");
    EXPECT_TRUE(s->IsLevel(1));
    // A level has the same value at any position, so 0, which is far from the bars, still gives 2.
    // An index past the last line gives NaN.
    EXPECT_EQ(s->GetValueAt(1, 0), 2);
    EXPECT_TRUE(IsNan(s->GetValueAt(2, 40055)));
    // The position is a date: 40055 falls on bar 55.
    EXPECT_DOUBLE_EQ(s->GetValueAt(0, 40055), c.series->GetValue(55, 3) * 2);
    const QString hint = s->GetHint(40055);
    // The hint starts with the caption and then gives a line for each value, separated by CR LF.
    EXPECT_TRUE(hint.startsWith("Test Study(2.00, B)\r\n")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("\r\nValue: ")) << hint.toStdString();
}

// Sixty bars at 12, the last one closing at 8: the price falls through a
// level of 10 between the last two bars.
std::vector<TFakeBar> FallingThroughTen()
{
    std::vector<TFakeBar> bars;
    for (int i = 0; i < 60; ++i)
        bars.push_back({40000.0 + i, 12, i == 59 ? 8.0 : 12.0, 12.5, i == 59 ? 7.5 : 11.5, 100});
    return bars;
}

TEST(StudyBase, AChangedEventsModeRunsTheCrossAlertTestOfTheStudy)
{
    StudyChart c;
    c.Feed(FallingThroughTen());
    auto* s = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    s->SetWindow(c.series->Window());
    // Puts the level at 10, between the last closes of 12 and 8. The main line becomes 120 and
    // then 80, far from the price, so only the level can be crossed.
    s->Factor->SetValue(10);
    std::vector<TCrossAlert> alerts;
    // Installed after the setup, so only alerts raised by the mode changes below are collected.
    CrossAlertHandler = [&](const TCrossAlert& a, int) { alerts.push_back(a); };
    // The alerts column is a running total: 1 in the second and third rows means that no new alert
    // came.
    const struct {
        TEventsMode mode;
        size_t alerts;
        const char* why;
    } steps[] = {
        {emOnNewPeriod, 1, "the level the price fell through"},
        {emOnNewPeriod, 1, "an unchanged mode tests nothing"},
        {emDisabled, 1, "a disabled study takes no part"},
        {emOnEveryTick, 2, "every tick includes a new period"},
    };
    for (const auto& step : steps) {
        s->SetEventsMode(step.mode);
        EXPECT_EQ(s->GetEventsMode(), step.mode);
        EXPECT_EQ(alerts.size(), step.alerts) << step.why;
    }
    // The handler is global and refers to the local vector, so it has to go before the test
    // returns, and before the ASSERT that may return early.
    CrossAlertHandler = nullptr;
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].Name, "Test Study (Factor)");
    EXPECT_EQ(alerts[0].Price, 8);
    EXPECT_EQ(alerts[0].MainChart, c.series);
}

TEST(StudyBase, MarksItsLevelsThenTheLastValuesOfItsLinesOnTheValueAxis)
{
    StudyChart c;
    c.Feed(FallingThroughTen());
    auto* s = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    s->Factor->SetValue(3);
    auto* second = new TEquiParamsIndicatorLine(s, "Second", "Second", clGreen, cisSolidLine, 1);
    // The line was added after the calculation and has no places yet; without a count the value
    // for bar 57 would be ignored.
    second->SetCount(60);
    second->SetValue(57, 5); // its last value stands before the last bar
    std::vector<TValueMarker> markers;
    s->AddValueMarkers(markers);
    ASSERT_EQ(markers.size(), 3u);
    const struct {
        double value;
        TColor color;
    } expected[] = {{3, clBlue}, {24, clRed}, {5, clGreen}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(markers[i].Value, expected[i].value) << i;
        EXPECT_EQ(markers[i].Color, expected[i].color) << i;
        EXPECT_EQ(markers[i].PriceScale, ps1000th) << i;
    }
}

// The caption and the line's tag on the value axis show a value rounded
// alike, whatever the step of the axis labels.
TEST(StudyBase, TheCaptionAndTheAxisTagRoundALastValueAlike)
{
    // Values are rounded to three decimals and trailing zeros are dropped: 93.30349 gives 93.303,
    // and 0.0004 gives plain 0.
    const struct {
        double value;
        const char* caption;
    } cases[] = {
        {93.3038, "93.304"}, {93.30349, "93.303"}, {-1.23456, "-1.235"}, {12, "12"}, {0.0004, "0"},
    };
    for (const auto& c : cases) {
        const QString caption = TChartIndicator::CaptionValueText(c.value);
        EXPECT_EQ(caption.toStdString(), c.caption) << c.value;
        // The two texts are compared as numbers, so only the rounding has to agree and not the
        // count of decimals written.
        for (double step : {0.001, 0.5, 10.0})
            EXPECT_EQ(TChartAxis::PriceText(ps1000th, c.value, step).toDouble(), caption.toDouble())
                << c.value << " at a step of " << step;
    }
}

TEST(StudyBase, AStrategyRuleUsesItsStrategysMaxBarsBack)
{
    StudyChart c;
    TRuleOwner owner;
    // Declared after its owner, so it is destroyed first and leaves the owner's child list. In the
    // other order the owner would delete an object on the stack.
    TTestStudy rule(&owner);
    EXPECT_EQ(rule.GetMaxBarsBack(), 7);
    rule.SetMaxBarsBack(30);
    EXPECT_EQ(rule.GetMaxBarsBack(), 7);
    EXPECT_TRUE(rule.IsStrategyRule());
}

TEST(StudyRegistry, ListsInOrderAndByVisibility)
{
    TIndicatorClassList& list = GetIndicatorClassList();
    EXPECT_EQ(&list, &GetIndicatorClassList());
    // Other classes may be registered already, so the checks below count from here.
    const size_t before = list.size();
    TCaseStudies registered;
    registered.Register({&IndicatorClassOf<TTestStudy>(), &IndicatorClassOf<TOtherStudy>()});
    registered.Register({&IndicatorClassOf<TTestStudy>()});
    ASSERT_EQ(list.size(), before + 3);
    EXPECT_EQ(list[before], list[before + 2]); // twice in the list
    // Counts instead of merely finding, so a class registered twice shows up as 2.
    auto listed = [](TVisibility v, const TChartIndicatorClass* cls) {
        const TIndicatorClassList l = ListIndicatorClasses(v);
        return std::count(l.begin(), l.end(), cls);
    };
    EXPECT_EQ(listed(pvIndicator, &IndicatorClassOf<TTestStudy>()), 0);
    EXPECT_EQ(listed(pvStrategy, &IndicatorClassOf<TTestStudy>()), 2);
    EXPECT_EQ(listed(pvIndicator, &IndicatorClassOf<TOtherStudy>()), 1);
    EXPECT_EQ(GetClass("TOtherStudy"), &TOtherStudy::staticMetaObject);
    StudyChart c;
    TChartIndicator* made = IndicatorClassOf<TOtherStudy>().CreateNamed(c.chart.get(), "x");
    // The name reported is the display name of the class, not the "x" passed to CreateNamed.
    EXPECT_EQ(made->GetName(), "Other");
    EXPECT_EQ(made->parent(), c.chart.get());
    delete made;
}

TEST(StudyRegistry, IdentitiesAreKeptApart)
{
    StudyChart c;
    auto* a = new TTestStudy(c.chart.get());
    auto* b = new TTestStudy(c.chart.get());
    EXPECT_NE(a->ID(), b->ID());
    EXPECT_EQ(FindAnalisysToolByID(a->ID()), a);
    // Copied before the identities change, since the checks below look up keys that their objects
    // no longer hold.
    const TGUID oldA = a->ID();
    // b takes a's identity: a's key moves to b; b's old key goes.
    const TGUID oldB = b->ID();
    b->SetID(oldA);
    EXPECT_EQ(FindAnalisysToolByID(oldA), b);
    EXPECT_EQ(FindAnalisysToolByID(oldB), nullptr);
    // a changes its identity: the old key maps to b, so it stays.
    a->SetID(CreateGUID());
    // An object removes a key only while the entry still points to itself. Without that check, a's
    // change of identity would make b unreachable.
    EXPECT_EQ(FindAnalisysToolByID(oldA), b);
    EXPECT_EQ(FindAnalisysToolByID(a->ID()), a);
    // Destroying a removes only its own entry.
    const TGUID idA = a->ID();
    delete a;
    EXPECT_EQ(FindAnalisysToolByID(idA), nullptr);
    EXPECT_EQ(FindAnalisysToolByID(oldA), b);
}

// One order and its expected fill on bar 1. In these cases ecAtPrice behaves as a stop and
// ecOnClose as a limit. The price is 0 where nothing fires, because the caller's 0 must stay
// untouched.
struct TTriggerCase {
    const char* name;
    TTradeEventType type;
    uint8_t eventCase;
    double level;
    bool fires;
    double price;
};

TEST(StudySignals, TriggerAtPriceFillsLikeAnOrder)
{
    // Bar 1: open 20, high 22, low 18.
    const TTriggerCase cases[] = {
        {"buy stop inside the bar fills at the level", etBuy, ecAtPrice, 21, true, 21},
        {"buy stop below the open fills at the open", etBuy, ecAtPrice, 19, true, 20},
        {"buy stop above the high does not fill", etBuy, ecAtPrice, 23, false, 0},
        {"sell stop inside the bar fills at the level", etSell, ecAtPrice, 19, true, 19},
        {"sell stop above the open fills at the open", etSell, ecAtPrice, 21, true, 20},
        {"sell stop below the low does not fill", etSell, ecAtPrice, 17, false, 0},
        {"exit-short is a buy", etExitShort, ecAtPrice, 19, true, 20},
        {"exit-long is a sell", etExitLong, ecAtPrice, 21, true, 20},
        {"buy limit inside the bar fills at the level", etBuy, ecOnClose, 19, true, 19},
        {"buy limit above the open fills at the open", etBuy, ecOnClose, 21, true, 20},
        {"buy limit below the low does not fill", etBuy, ecOnClose, 17, false, 0},
        {"sell limit inside the bar fills at the level", etSell, ecOnClose, 21, true, 21},
        {"sell limit below the open fills at the open", etSell, ecOnClose, 19, true, 20},
        {"sell limit above the high does not fill", etSell, ecOnClose, 23, false, 0},
        {"a missing level never fills", etBuy, ecAtPrice, NaN, false, 0},
    };
    StudyChart c;
    // The fields run date, open, close, high, low, volume. A buy stop at 21 lies between the open
    // 20 and the high 22 and fills at 21; at 19 the open is already past it, so the fill is 20.
    c.source->bars = {{40000, 10, 10, 11, 9, 1}, {40001, 20, 21, 22, 18, 1}};
    c.source->DoDataLoaded(-1);
    auto* s = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    for (const TTriggerCase& t : cases) {
        // Moving off the bar and back clears the signal and the fill of the previous case;
        // otherwise the check that nothing is detected would fail after a case that fired.
        s->SetSignalBar(-1);
        s->SetSignalBar(1);
        double price = 0;
        EXPECT_FALSE(s->TriggerAtPrice(t.type, t.eventCase, price, t.level)) << t.name << ": nothing detected";
        s->DetectSignal(t.type);
        EXPECT_EQ(s->TriggerAtPrice(t.type, t.eventCase, price, t.level), t.fires) << t.name;
        EXPECT_EQ(price, t.price) << t.name;
        // Once fired, every later test of the bar answers true.
        if (t.fires) {
            // For a buy stop, 1000 is far above the high of 22, so the true answer comes from the
            // remembered fill and not from the level.
            EXPECT_TRUE(s->TriggerAtPrice(t.type, t.eventCase, price, 1000)) << t.name;
        }
    }
}

TEST(StudyStream, ItemsAreReadIntoTheirExistingPlacesAndCopiesGetTheirOwnIdentity)
{
    // The class has to be registered for as long as charts are loaded, since the stream reader
    // creates the study from its class.
    const TCaseStudies registered{&IndicatorClassOf<TTestStudy>()};
    StudyChart c;
    auto* s = new TTestStudy(c.chart.get());
    s->SetSource(0, c.series);
    // The reader must end up with 0 and not with the 2 that the constructor gives Factor.
    s->Factor->SetValue(0); // a double of 0 is left out of the stream
    s->Method->SetItemIndex(2);
    s->Level->SetColor(clGreen);
    s->SetMaxBarsBack(20);
    s->SetEventTypes(etBuy | etExitShort);
    // The constructor does not create this one, so the reader has to add it, while the other three
    // must be filled in place.
    new TDoubleIndicatorParam(s, "Extra", "Extra", true, 1, 0, 10, 1, 4.5, pvIndicator);
    const std::vector<uint8_t> bytes = SaveChart(*c.chart);

    TLoadChart t;
    t.Load(bytes);
    ASSERT_EQ(t.Studies().size(), 1u);
    auto* r = qobject_cast<TTestStudy*>(t.Studies()[0]);
    ASSERT_NE(r, nullptr);
    // The source is linked to the main chart of the loaded chart, not to the series of the chart
    // that was saved.
    EXPECT_EQ(r->GetSource(0), t.chart->MainChart());
    EXPECT_EQ(r->GetParamCount(), 4); // the three of the constructor, once, and the extra one
    EXPECT_EQ(r->GetLineCount(), 2);
    EXPECT_EQ(r->Factor->Value(), 0);
    EXPECT_EQ(r->Method->ItemIndex(), 2);
    EXPECT_EQ(r->Level->Color(), clGreen);
    EXPECT_EQ(r->Level->Value(), 0); // still bound to Factor
    EXPECT_EQ(r->GetMaxBarsBack(), 20);
    EXPECT_EQ(r->EventTypes(), etBuy | etExitShort);
    EXPECT_EQ(qobject_cast<TDoubleIndicatorParam*>(r->ParamByName("Extra"))->Value(), 4.5);
    // The original lives on: the copy gets an identity of its own.
    EXPECT_NE(r->ID(), s->ID());
    EXPECT_EQ(FindAnalisysToolByID(s->ID()), s);
    EXPECT_EQ(FindAnalisysToolByID(r->ID()), r);
    // Without the original, a stream keeps its identity.
    const TGUID id = s->ID();
    delete s;
    t.Load(bytes);
    ASSERT_EQ(t.Studies().size(), 1u);
    EXPECT_EQ(t.Studies()[0]->ID(), id);
}

} // namespace

#include "StudyBaseTest.moc"
