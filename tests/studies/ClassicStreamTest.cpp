// A chart with every classic study saved through the chart's own component
// stream and read back, and the streams that must be refused without
// leaving anything of them on the chart.
#include "StudyFixture.h"
#include "StudyStreams.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A registered component that is neither a pane nor a plotted object.
class TNotAChartPart : public TComponent {
    Q_OBJECT
public:
    // Counts constructions, so a test can tell that a refused class was not even created and
    // deleted again.
    explicit TNotAChartPart(QObject* Owner = nullptr) : TComponent(Owner) { ++Made; }
    static inline int Made = 0;
};

// A chart that also writes such a component among its children.
class TChartWithExtra : public TOrvelChart {
public:
    // The chart is the QObject parent and deletes it. The member is set up after the base class,
    // so the chart is ready to take a child.
    TNotAChartPart* extra = new TNotAChartPart(this);
    // The extra component comes after the chart's own children, so a reader meets it only once it
    // has gone through them.
    void GetChildren(std::vector<QObject*>& Children) override
    {
        TOrvelChart::GetChildren(Children);
        Children.push_back(extra);
    }
};

// An index can be compared between two charts, where the window pointers differ. An object without
// a window gives -1.
int PaneOf(const TCustomChartGraphics* Obj)
{
    return Obj->Window() ? Obj->Chart()->IndexOfWindow(Obj->Window()) : -1;
}

// Both studies must have been fed the same bars, or the bar counts and values differ. The ASSERT
// lines leave only this function, so the caller's loop goes on to the next study.
void ExpectSameStudy(TChartIndicator* a, TChartIndicator* b)
{
    SCOPED_TRACE(a->objectName().toStdString());
    ASSERT_STREQ(a->metaObject()->className(), b->metaObject()->className());
    EXPECT_EQ(a->objectName(), b->objectName());
    ASSERT_NE(b->GetSource(0), nullptr);
    EXPECT_EQ(a->GetSource(0)->objectName(), b->GetSource(0)->objectName()) << "linked by name";
    EXPECT_EQ(PaneOf(a), PaneOf(b));
    EXPECT_EQ(a->GetMaxBarsBack(), b->GetMaxBarsBack());
    EXPECT_EQ(a->EventTypes(), b->EventTypes());
    EXPECT_EQ(a->GetEventsMode(), b->GetEventsMode());
    EXPECT_EQ(a->GetCaption(), b->GetCaption());
    // Fatal when the counts differ, since the loop indexes both studies by the count of the first.
    // The line and bar counts below are checked for the same reason.
    ASSERT_EQ(a->GetParamCount(), b->GetParamCount());
    for (int i = 0; i < a->GetParamCount(); ++i) {
        EXPECT_EQ(a->GetParam(i)->ParamName(), b->GetParam(i)->ParamName());
        // Compared exactly: a setting has to come back as the same double.
        EXPECT_EQ(a->GetParam(i)->Number(), b->GetParam(i)->Number()) << a->GetParam(i)->ParamName().toStdString();
    }
    ASSERT_EQ(a->GetLineCount(), b->GetLineCount());
    for (int i = 0; i < a->GetLineCount(); ++i) {
        TCustomIndicatorLine *x = a->GetLine(i), *y = b->GetLine(i);
        EXPECT_EQ(x->LineName(), y->LineName());
        EXPECT_EQ(x->Color(), y->Color());
        EXPECT_EQ(x->Style(), y->Style());
        EXPECT_EQ(x->Weight(), y->Weight());
        EXPECT_EQ(x->DisplayName(), y->DisplayName());
        ASSERT_EQ(a->BarCount(), b->BarCount());
        for (int bar = 0; bar < a->BarCount(); ++bar) {
            const double u = x->GetValue(bar), v = y->GetValue(bar);
            // A NaN is unequal even to itself, so bars where neither line has a value need their
            // own test. The first difference ends the comparison, instead of one message for each
            // of 200 bars.
            ASSERT_TRUE((IsNan(u) && IsNan(v)) || u == v) << x->LineName().toStdString() << " bar " << bar;
        }
    }
}

// A chart with every classic study on its price series, a few settings
// changed from their defaults: the overlays in the series' pane, the others
// in a pane of their own, and an average of the RSI.
struct Fixture {
    StudyChart c;
    // Kept so that a chart read from the stream can be fed the same prices.
    std::vector<TFakeBar> bars = WalkBars(200);
    std::vector<TChartIndicator*> studies;

    Fixture()
    {
        RegisterClassicStudies();
        c.chart->resize(800, 600);
        c.Feed(bars);
        TChartWindow* lower = c.chart->AddWindow(false);
        for (const TChartIndicatorClass* cls : ClassicStudyClasses()) {
            TChartIndicator* s = cls->CreateNamed(c.chart.get(), {});
            s->SetSource(0, c.series);
            s->SetWindow(s->UseSourceWindow() ? c.series->Window() : lower);
            // Moves the setting off its default, so a reader that dropped it and left the default
            // would be noticed. Studies without this parameter are left as they are.
            if (TCustomIndicatorParam* p = s->FindParam("Periods"))
                p->SetNumber(p->Number() + 2);
            s->GetLine(0)->SetColor(clAqua);
            s->GetLine(0)->SetWeight(2);
            s->SetEventTypes(etBuy | etSell);
            s->SetMaxBarsBack(30);
            studies.push_back(s);
        }
        // The indexes here and below follow the order of ClassicStudyClasses. If that order
        // changes they must change too, or FindParam and FindLine may find nothing to set.
        studies[2]->FindParam("Method")->SetNumber(7);
        studies[12]->FindParam("Deviation Up")->SetNumber(0); // a double of 0
        studies[6]->FindLine("Sell Zone")->SetStyle(cisDashLine);
        studies[6]->SetEventsMode(emOnNewPeriod);
        // Made after its source, so it is the last entry, 32, while the RSI it averages is entry
        // 6. The tests use both numbers.
        TChartIndicator* average = ClassicStudyClasses()[2]->CreateNamed(c.chart.get(), {});
        average->SetSource(0, studies[6]);
        average->SetWindow(lower);
        studies.push_back(average);
    }
};

// Saves the chart, reads the bytes into a second one while the first still exists, and feeds that
// the same bars so that the line values can be compared. Studies are paired by position, so their
// order in the stream is tested too.
TEST(ClassicStream, AChartWithEveryStudyIsReadBackEqualThroughItsOwnStream)
{
    Fixture f;
    const std::vector<uint8_t> bytes = SaveChart(*f.c.chart);
    TLoadChart t;
    t.Load(bytes);
    ASSERT_EQ(t.chart->GetWindowCount(), 2);
    ASSERT_NE(t.chart->MainChart(), nullptr);
    t.Feed(f.bars);
    const std::vector<TChartIndicator*> read = t.Studies();
    // One study for each of the 32 classes and the average of the RSI.
    ASSERT_EQ(read.size(), 33u);
    for (size_t i = 0; i < read.size(); ++i) {
        ExpectSameStudy(f.studies[i], read[i]);
        EXPECT_NE(f.studies[i]->ID(), read[i]->ID()) << "a copy beside its original gets its own identity";
    }
    EXPECT_EQ(read[32]->GetSource(0), read[6]) << "a study of a study";
    // The copy saves to the same bytes, but for the identities and the
    // number of slots shown.
    const std::vector<uint8_t> again = SaveChart(*t.chart);
    // The loop below indexes both streams by the length of the first.
    ASSERT_EQ(again.size(), bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        differing += bytes[i] != again[i];
    // Allows 16 bytes for each of the 33 identities and 4 for the number of slots, 532 in all. The
    // bound limits how many bytes differ, not where they are.
    EXPECT_LE(differing, 33u * 16u + 4u);
}

// Each case spoils one copy of a good stream, expects an EReadError with the given text, and then
// looks for leftovers on the chart and among the studies that can be found by identity.
TEST(ClassicStream, StreamsOfTheWrongKindUnknownClassesAndOversizedCountsAreRefused)
{
    // Registered so that its name can be looked up: the refusal then has to come from the chart's
    // rule on children and not from an unknown name.
    RegisterClass<TNotAChartPart>();
    Fixture f;
    const std::vector<uint8_t> bytes = SaveChart(*f.c.chart);
    TChartWithExtra withExtra;
    const std::vector<uint8_t> extra = SaveChart(withExtra);
    using TMutation = std::function<void(std::vector<uint8_t>&)>;
    // In the patched names the first byte is the length: 0x09 for the 9 letters of TMomentum, 0x12
    // for the 18 of TIntIndicatorParam. A replacement of another length needs its own count, or
    // the reader would take the wrong number of letters.
    const struct {
        const char* name;
        TMutation mutate;
        const char* message;
    } cases[] = {
        {"a parameter class named as a study",
         [](auto& b) { PatchBytes(b, "\x09TMomentum", "\x12TIntIndicatorParam"); },
         "Class TIntIndicatorParam cannot be a child of TOrvelChart"},
        {"another component among the chart's", [&](auto& b) { b = extra; },
         "Class TNotAChartPart cannot be a child of TOrvelChart"},
        {"an unknown study class", [](auto& b) { PatchBytes(b, "\x09TMomentum", "\x09TMomentux"); }, "not found"},
        {"a line class in Params",
         [](auto& b) { PatchBytes(b, "\x13TListIndicatorParam", "\x18TEquiParamsIndicatorLine"); },
         "is not a TCustomIndicatorParam"},
        {"an unknown class in Params",
         [](auto& b) { PatchBytes(b, "\x13TListIndicatorParam", "\x13TListIndicatorParax"); }, "not found"},
        {"a parameter class in Lines",
         [](auto& b) { PatchBytes(b, "\x18TEquiParamsIndicatorLine", "\x12TIntIndicatorParam"); },
         "is not a TCustomIndicatorLine"},
        {"an unknown class in Lines",
         [](auto& b) { PatchBytes(b, "\x18TEquiParamsIndicatorLine", "\x18TEquiParamsIndicatorLinx"); }, "not found"},
        {"an item block longer than the bytes left",
         [](auto& b) {
             // The length of the first item's component block.
             const std::string item = "TPF0";
             // Starting 4 bytes in passes over a signature at the very start and keeps the
             // position 4 bytes before the match inside the buffer.
             auto it = std::search(b.begin() + 4, b.end(), item.begin(), item.end());
             ASSERT_NE(it, b.end());
             // Far more than the stream holds, yet still positive when read as a signed 32-bit
             // number. It is copied bytewise because the position need not be aligned.
             const uint32_t huge = 0x7FFFFFF0;
             std::memcpy(&*(it - 4), &huge, 4);
         },
         "ends early"},
        {"a stream cut short", [](auto& b) { b.resize(b.size() * 3 / 4); }, ""},
    };
    TLoadChart t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy each time, so that the changes do not add up.
        std::vector<uint8_t> bad = bytes;
        c.mutate(bad);
        t.Load(bytes);
        ASSERT_EQ(t.Studies().size(), 33u);
        // Taken as a starting point because the extra chart above has already made one such
        // component.
        const int made = TNotAChartPart::Made;
        try {
            t.Load(bad);
            // Records the failure and goes on, so the checks for leftovers still run.
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(t.PlottedCount(), 0) << "nothing of the stream left on the chart";
        EXPECT_EQ(t.chart->MainChart(), nullptr);
        EXPECT_EQ(t.chart->findChildren<TCustomIndicatorParam*>().size(), 0);
        EXPECT_EQ(t.chart->findChildren<TNotAChartPart*>().size(), 0);
        EXPECT_EQ(TNotAChartPart::Made, made) << "a class the chart does not take is never made";
        // The spoiled streams come from these studies and can carry their identities. A refused
        // load must not take over or remove the entries of the originals.
        for (TChartIndicator* s : f.studies)
            EXPECT_EQ(FindAnalisysToolByID(s->ID()), s);
    }
    // The chart reads a sound stream afterwards.
    t.Load(bytes);
    t.Feed(f.bars);
    ASSERT_EQ(t.Studies().size(), 33u);
    // Bar 199 is the last of the 200 fed, so a value there shows that the study was calculated
    // after the load.
    EXPECT_FALSE(IsNan(t.Studies()[0]->MainLine()->GetValue(199)));
    // Takes back the registration made at the start of this test, so that later tests do not find
    // the class.
    UnRegisterClass(TNotAChartPart::staticMetaObject);
}

// The stream here is well formed and saved by the chart itself: saving sets no limit on the list,
// and it is the reader that refuses it.
TEST(ClassicStream, TooManyItemsInOneListAreRefused)
{
    Fixture f;
    TChartIndicator* s = f.studies[0];
    // The names run from Extra 0 to Extra 299, so none is a duplicate. No pointer is kept, as each
    // parameter is given to the study through its constructor.
    for (int i = 0; i < 300; ++i)
        new TIntIndicatorParam(s, QString("Extra %1").arg(i), "Extra", false, 1, 1, 10, 1, pvIndicator);
    const std::vector<uint8_t> bytes = SaveChart(*f.c.chart);
    TLoadChart t;
    try {
        t.Load(bytes);
        ADD_FAILURE() << "read without an error";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Too many entries in Params"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(t.PlottedCount(), 0);
}

} // namespace

#include "ClassicStreamTest.moc"
