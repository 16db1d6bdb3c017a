// Studies written in Java on a chart: a moving average in Java against the
// same formula here, its fired, a study that fails, a class that cannot
// bind, the handles Java code holds, a stream, a runtime that is missing and
// a runtime that is closed. One virtual machine serves the whole process.
#include "../studies/StudyFixture.h"
#include "../Replaced.h"

#include "chart/SymbolDataList.h"
#include "indicators/java/JavaIndicator.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorLines.h"
#include "platform/Stream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

// The machine's own signals and its memory, which lives as long as the
// process, are not the sanitizer's: its fault handler and leak check are off.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:handle_segv=0";
}

namespace {

std::vector<std::string>& JournalLines()
{
    static std::vector<std::string> lines;
    return lines;
}

bool Journaled(const std::string& Part)
{
    for (const std::string& line : JournalLines())
        if (line.find(Part) != std::string::npos)
            return true;
    return false;
}

#ifdef HV_TEST_JVM
// The machine of the process, started on first use.
TJRE& Machine()
{
    static TJRE* jre = [] {
        auto* j = new TJRE; // lives as long as the machine: to the end of the process
        j->SetRoot(HV_TEST_JVM);
        j->SetClassPath(HV_TEST_CLASSPATH);
        j->OnJournal = [](const std::string& Text) { JournalLines().push_back(Text); };
        j->Open();
        return j;
    }();
    return *jre;
}
#define REQUIRE_MACHINE() ASSERT_TRUE(Machine().Active()) << (JournalLines().empty() ? "" : JournalLines().back())
#else
#define REQUIRE_MACHINE() GTEST_SKIP() << "built without javac or a Java runtime"
#endif

TJavaIndicator* Place(StudyChart& Chart, const char* Description)
{
    TJavaIndicator* study = TJavaIndicator::CreateNamed(Chart.chart.get(), Description);
    study->SetSource(0, Chart.series);
    study->SetWindow(Chart.series->Window());
    study->SetMaxBarsBack(10);
    return study;
}

// The average of the ten closes up to each bar, as the Java study computes it.
std::vector<double> Averages(const std::vector<TFakeBar>& Bars)
{
    std::vector<double> out(Bars.size(), NaN);
    for (size_t i = 9; i < Bars.size(); ++i) {
        double sum = 0;
        for (size_t k = i - 9; k <= i; ++k)
            sum += Bars[k].close;
        out[i] = sum / 10;
    }
    return out;
}

} // namespace

TEST(JavaStudies, AverageInJavaEqualsTheSameFormulaHereInFullAndTickByTick)
{
    REQUIRE_MACHINE();
    const std::vector<TFakeBar> bars = WalkBars(300, 3);
    const std::vector<double> expected = Averages(bars);
    StudyChart full, steps;
    TJavaIndicator* a = Place(full, "SmaStudy");
    TJavaIndicator* b = Place(steps, "SmaStudy");
    ASSERT_TRUE(a->Bound());
    EXPECT_EQ(a->GetName(), "SmaStudy");
    EXPECT_EQ(a->GetLineCount(), 1);
    full.Feed(bars);
    for (int n = 20; n <= 300; n += 7) {
        std::vector<TFakeBar> part(bars.begin(), bars.begin() + std::min(n, 300));
        std::vector<TFakeBar> tick = part;
        tick.back().close *= 1.03;
        steps.Feed(tick, static_cast<int>(part.size()) - 1);
        steps.Feed(part, static_cast<int>(part.size()) - 1);
    }
    steps.Feed(bars, 294);
    auto* line = qobject_cast<TEquiParamsIndicatorLine*>(a->GetLine(0));
    auto* stepped = qobject_cast<TEquiParamsIndicatorLine*>(b->GetLine(0));
    ASSERT_EQ(line->Count(), 300);
    for (int i = 0; i < 300; ++i) {
        const double want = i < 10 ? NaN : expected[size_t(i)];
        const double got = line->GetValue(i), got2 = stepped->GetValue(i);
        ASSERT_TRUE((IsNan(want) && IsNan(got)) || std::fabs(want - got) < 1e-9) << "bar " << i << ": " << got;
        ASSERT_TRUE((IsNan(got) && IsNan(got2)) || got == got2) << "tick by tick, bar " << i;
    }
    EXPECT_EQ(a->CalculationMarker(), 0);

    // The fired: a close above the average after one below it.
    int fired = 0;
    for (int bar = 0; bar < 300; ++bar) {
        TTradeEvent event;
        const size_t k = size_t(bar - 1);
        const bool want = bar >= 11 && bars[k - 1].close < expected[k - 1] && bars[k].close > expected[k];
        ASSERT_EQ(a->IsSignaled(bar, 0, event, 0), want) << "bar " << bar;
        if (want) {
            ++fired;
            EXPECT_EQ(event.Price, bars[k].close);
            EXPECT_EQ(event.Date, bars[k].date);
            EXPECT_EQ(event.EventType, etBuy);
            EXPECT_EQ(event.Source, "SmaStudy");
        }
    }
    EXPECT_GT(fired, 3);
    EXPECT_EQ(a->CalculationMarker(), 1);

    // The class functions come from the class of the description.
    EXPECT_EQ(TJavaIndicator::SupportedEvents("SmaStudy"), TTradeEventTypes(etBuy));
    EXPECT_EQ(TJavaIndicator::Visibility("SmaStudy"), pvIndicator | pvStrategy);
    EXPECT_EQ(TJavaIndicator::Category("SmaStudy"), 0);
    EXPECT_TRUE(a->UseSourceWindow());
    EXPECT_EQ(a->ScaleType(), stAsSource) << "drawn over the price, on the price's scale";
    EXPECT_EQ(TJavaIndicator::Category("NoSuchClass"), 0);
}

// A Java study as a strategy's rule, created under its name as "Add
// signals" does: the copy the strategy editors and the store read back
// binds to its class again, hands the rule its events, and trades at each
// cross of the average, as the same formula here finds them.
TEST(JavaStudies, AJavaRuleReadBackWithItsStrategyTradesAtItsSignals)
{
    REQUIRE_MACHINE();
    RegisterJavaStudies();
    RegisterStrategyClass();
    StudyChart chart;
    TStrategy edited(chart.chart.get());
    TChartIndicator* rule = edited.AddRule(IndicatorClassOf<TJavaIndicator>(), "SmaCrossRule");
    EXPECT_TRUE(static_cast<TJavaIndicator*>(rule)->Bound());
    EXPECT_EQ(TJavaIndicator::SupportedEvents("SmaCrossRule"), etBuy | etSell);
    rule->SetEventTypes(TJavaIndicator::SupportedEvents("SmaCrossRule"));
    edited.FMaxBarsBack = 10;

    auto* strategy = new TStrategy(chart.chart.get());
    strategy->Assign(edited);
    strategy->SetSource(0, chart.series);
    ASSERT_EQ(strategy->GetRuleCount(), 1);
    auto* copy = qobject_cast<TJavaIndicator*>(strategy->GetRule(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Description(), "SmaCrossRule");
    EXPECT_TRUE(copy->Bound());

    const std::vector<TFakeBar> bars = WalkBars(300, 5);
    chart.Feed(bars);
    EXPECT_FALSE(strategy->Failed());
    const std::vector<double> average = Averages(bars);
    std::vector<std::pair<TDateTime, TTradeEventType>> crosses, booked;
    for (size_t k = 10; k + 1 < bars.size(); ++k) {
        const double before = bars[k - 1].close, close = bars[k].close;
        if (before < average[k - 1] && close > average[k])
            crosses.emplace_back(bars[k].date, etBuy);
        else if (before > average[k - 1] && close < average[k])
            crosses.emplace_back(bars[k].date, etSell);
    }
    for (const TTradeEvent& e : strategy->TradeEvents())
        if (e.Source.startsWith("SmaCross"))
            booked.emplace_back(e.Date, e.EventType);
    EXPECT_GT(crosses.size(), 10u);
    EXPECT_EQ(booked, crosses);
    EXPECT_EQ(strategy->GetPositionCount(), static_cast<int>(crosses.size())) << "each cross reverses";
}

TEST(JavaStudies, FailingOrUnboundStudiesWriteTheJournalAndTurnInert)
{
    REQUIRE_MACHINE();
    StudyChart chart;
    TJavaIndicator* failing = Place(chart, "FailingStudy");
    ASSERT_TRUE(failing->Bound());
    EXPECT_EQ(failing->ScaleType(), stScreen) << "a study in a pane of its own keeps its own scale";
    chart.Feed(WalkBars(60));
    EXPECT_FALSE(failing->Bound()) << "inert after its failure";
    EXPECT_TRUE(Journaled("Java study \"FailingStudy\": java.lang.IllegalStateException: broken study"));
    EXPECT_TRUE(Journaled("at FailingStudy.calculate")) << "with the stack trace";
    chart.Feed(WalkBars(61), 60); // calls Java no more

    struct {
        const char* description;
        const char* cause;
    } const cases[] = {
        {"NoSignalStudy", "isSignaled"},
        {"NoSuchStudy", "NoClassDefFoundError"},
        {"java.lang.StringBuilder", "No Java class for the study"},
        {"../Evil", "No Java class for the study"},
    };
    for (const auto& c : cases) {
        JournalLines().clear();
        try {
            TJavaIndicator::CreateNamed(chart.chart.get(), c.description);
            ADD_FAILURE() << c.description << " binds";
        } catch (const EJavaException& e) {
            EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(Journaled(c.cause)) << c.description;
    }
}

// A failure is told once, and a failed rule raises its cause on every test
// so the back-test that asks it ends with that message.
TEST(JavaStudies, AFailureIsToldOnceAndAFailedRuleRaisesItsCause)
{
    REQUIRE_MACHINE();
    std::vector<std::string> told;
    const TReplaced onFailure(TJavaIndicator::OnFailure,
                              [&](TJavaIndicator&, const std::string& Cause) { told.push_back(Cause); });
    StudyChart chart;
    Place(chart, "FailingStudy");
    chart.Feed(WalkBars(60));
    chart.Feed(WalkBars(61), 60);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("broken study"), std::string::npos) << told[0];

    told.clear();
    TJavaIndicator* rule = Place(chart, "FailingRule");
    chart.Feed(WalkBars(62), 61);
    for (int i = 0; i < 2; ++i) {
        TTradeEvent event;
        try {
            rule->IsSignaled(20, 0, event, 0);
            ADD_FAILURE() << "a failing rule answers";
        } catch (const EJavaException& e) {
            EXPECT_NE(e.Message().find("Java study \"FailingRule\": java.lang.IllegalStateException: broken rule"),
                      std::string::npos)
                << e.Message();
        }
    }
    EXPECT_FALSE(rule->Bound());
    EXPECT_TRUE(told.empty()) << "the test that ends shows it";
}

TEST(JavaStudies, TheStudiesOfAFolderAreItsTopLevelClassFiles)
{
    QTemporaryDir dir;
    for (const char* file : {"Beta.class", "Alpha.class", "Alpha$Inner.class", "TradeEvent.class", "StudyHost.class",
                             "Notes.txt", "Gamma.java"}) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(FindJavaStudyClasses(dir.path().toStdString()), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(FindJavaStudyClasses(dir.filePath("missing").toStdString()).empty());
}

TEST(JavaStudies, AHandleReachesOnlyTheLiveStudyItWasGivenTo)
{
    QObject owner;
    auto* first = new TJavaIndicator(&owner);
    const int handle = first->Handle();
    EXPECT_EQ(TJavaIndicator::FromHandle(handle), first);
    delete first;
    EXPECT_EQ(TJavaIndicator::FromHandle(handle), nullptr) << "the study is gone";
    auto* second = new TJavaIndicator(&owner);
    EXPECT_EQ(second->Handle() & 0xFFFF, handle & 0xFFFF) << "the slot is used again";
    EXPECT_NE(second->Handle(), handle);
    EXPECT_EQ(TJavaIndicator::FromHandle(handle), nullptr) << "under a new generation";
    for (int bad : {0, -1, 0x7FFF0000, 12345678})
        EXPECT_EQ(TJavaIndicator::FromHandle(bad), nullptr) << bad;
}

TEST(JavaStudies, AStreamedStudyBindsAgainAndFindsItsSourceByName)
{
    REQUIRE_MACHINE();
    RegisterJavaStudies();
    StudyChart chart;
    chart.series->setObjectName("Prices");
    TJavaIndicator* study = Place(chart, "SmaStudy");
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(study);

    StudyChart other;
    other.series->setObjectName("Prices");
    auto* copy = new TJavaIndicator(other.chart.get());
    stream.SetPosition(0);
    TReader(stream).ReadRootComponent(copy);
    EXPECT_EQ(copy->Description(), "SmaStudy");
    EXPECT_TRUE(copy->Bound());
    EXPECT_EQ(copy->GetSource(0), other.series) << "JavaChartSources";
    EXPECT_EQ(copy->GetLineCount(), 1) << "the streamed line is the one the Java object made";
}

TEST(JavaStudies, WithoutARuntimeTheJournalSaysWhyAndStudiesStayInert)
{
    TJRE missing;
    missing.OnJournal = [](const std::string& Text) { JournalLines().push_back(Text); };
    struct {
        const char* root;
        const char* cause;
    } const cases[] = {
        {"/nonexistent/lib/server/libjvm.so", "/nonexistent/lib/server/libjvm.so"},
        {"lib/server/libjvm.so", "must be given by an absolute path"},
        {"/dev/null", "could not be started"},
    };
    for (const auto& c : cases) {
        JournalLines().clear();
        missing.SetRoot(c.root);
        missing.SetActive(true);
        EXPECT_FALSE(missing.Active());
        EXPECT_TRUE(Journaled(c.cause)) << c.root;
    }
    StudyChart chart;
    JournalLines().clear();
    EXPECT_THROW(
        {
            try {
                TJavaIndicator::CreateNamed(chart.chart.get(), "SmaStudy");
            } catch (const EJavaException& e) {
                EXPECT_EQ(e.Message(), "Java runtime not available");
                throw;
            }
        },
        EJavaException);
    EXPECT_TRUE(Journaled("Java runtime not available"));
    // A streamed study binds through its description: no exception, inert.
    auto* streamed = new TJavaIndicator(chart.chart.get());
    streamed->SetSource(0, chart.series);
    streamed->SetDescription("SmaStudy");
    EXPECT_FALSE(streamed->Bound());
    chart.Feed(WalkBars(80));
    EXPECT_EQ(streamed->GetLineCount(), 0);
    EXPECT_EQ(TJavaIndicator::Category("SmaStudy"), 0);
    EXPECT_FALSE(streamed->UseSourceWindow());
}

namespace {

void CloseTheMachineAndOpenItAgain()
{
    REQUIRE_MACHINE();
    StudyChart chart;
    TJavaIndicator* study = Place(chart, "SmaStudy");
    chart.Feed(WalkBars(40));
    ASSERT_TRUE(study->Bound());
    Machine().SetActive(false);
    EXPECT_FALSE(Machine().Active());
    JournalLines().clear();
    chart.Feed(WalkBars(41), 40);
    EXPECT_FALSE(study->Bound());
    EXPECT_TRUE(Journaled("Java runtime not available"));
    Machine().SetActive(true);
    EXPECT_FALSE(Machine().Active());
    EXPECT_TRUE(Journaled("once only"));
}

} // namespace

// Closing ends the machine for the whole process, which starts one machine
// only: the case runs in a fresh run of the program of its own (the
// threadsafe style of a death test), and the other cases, or a repeat, keep
// the machine of this process.
TEST(JavaStudies, ClosingIsLogicalAndTheMachineDoesNotStartTwice)
{
#ifndef HV_TEST_JVM
    REQUIRE_MACHINE();
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CloseTheMachineAndOpenItAgain();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
