// A chart's studies saved to a component stream and read back, and the
// streams that must be refused without leaving anything behind.
#include "StudyFixture.h"
#include "StudyStreams.h"
#include "chart/ChartRoutines.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

void ExpectSameStudy(TChartIndicator* a, TChartIndicator* b)
{
    SCOPED_TRACE(a->metaObject()->className());
    ASSERT_STREQ(a->metaObject()->className(), b->metaObject()->className());
    EXPECT_EQ(a->GetMaxBarsBack(), b->GetMaxBarsBack());
    EXPECT_EQ(a->EventTypes(), b->EventTypes());
    EXPECT_EQ(a->GetEventsMode(), b->GetEventsMode());
    ASSERT_EQ(a->GetParamCount(), b->GetParamCount());
    for (int i = 0; i < a->GetParamCount(); ++i) {
        EXPECT_EQ(a->GetParam(i)->ParamName(), b->GetParam(i)->ParamName());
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
        for (int bar = 0; bar < a->BarCount(); ++bar) {
            const double u = x->GetValue(bar), v = y->GetValue(bar);
            ASSERT_TRUE((IsNan(u) && IsNan(v)) || u == v) << x->LineName().toStdString() << " bar " << bar;
        }
    }
}

struct Fixture {
    StudyChart c;
    TStudyList* list;

    Fixture()
    {
        RegisterClassicStudies();
        c.Feed(WalkBars(200));
        list = new TStudyList(c.chart.get());
        // Every study, with a few settings changed from their defaults.
        for (const TChartIndicatorClass* cls : ClassicStudyClasses()) {
            TChartIndicator* s = cls->CreateNamed(list, {});
            s->SetSource(0, c.series);
            if (TCustomIndicatorParam* p = s->FindParam("Periods"))
                p->SetNumber(p->Number() + 2);
            s->GetLine(0)->SetColor(clAqua);
            s->GetLine(0)->SetWeight(2);
            s->SetEventTypes(etBuy | etSell);
            s->SetMaxBarsBack(30);
        }
        list->Studies()[2]->FindParam("Method")->SetNumber(7);
        list->Studies()[12]->FindParam("Deviation Up")->SetNumber(0); // a double of 0
        list->Studies()[6]->FindLine("Sell Zone")->SetStyle(cisDashLine);
    }
    ~Fixture() { delete list; } // before the chart: the list is not a chart component
};

TEST(ClassicStream, EveryStudySavedAndReadBackEqual)
{
    Fixture f;
    const std::vector<uint8_t> bytes = SaveStudies(f.list);
    std::unique_ptr<QObject> copy = LoadStudies(bytes, f.c.chart.get());
    auto* read = qobject_cast<TStudyList*>(copy.get());
    ASSERT_NE(read, nullptr);
    const auto original = f.list->Studies(), loaded = read->Studies();
    ASSERT_EQ(loaded.size(), 32u);
    for (size_t i = 0; i < loaded.size(); ++i) {
        loaded[i]->SetSource(0, f.c.series);
        ExpectSameStudy(original[i], loaded[i]);
        EXPECT_NE(original[i]->ID(), loaded[i]->ID()) << "a copy beside its original gets its own identity";
    }
    // The copy saves to the same bytes, but for the identities.
    std::vector<uint8_t> again = SaveStudies(read);
    ASSERT_EQ(again.size(), bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        differing += bytes[i] != again[i];
    EXPECT_LE(differing, 32u * 16u);
    copy.reset();
}

TEST(ClassicStream, StreamsOfTheWrongKindUnknownClassesAndOversizedCountsAreRefused)
{
    Fixture f;
    const std::vector<uint8_t> bytes = SaveStudies(f.list);
    using TMutation = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* name;
        TMutation mutate;
        const char* message;
    } cases[] = {
        {"a parameter class named as a study",
         [](auto& b) { PatchBytes(b, "\x09TMomentum", "\x12TIntIndicatorParam"); }, "is not a TChartIndicator"},
        {"a window class named as a study", [](auto& b) { PatchBytes(b, "\x09TMomentum", "\x0bTMainChart"); },
         "Class TMainChart"},
        {"an unknown study class", [](auto& b) { PatchBytes(b, "\x09TMomentum", "\x09TMomentux"); }, "not found"},
        {"a line class in Params",
         [](auto& b) { PatchBytes(b, "\x13TListIndicatorParam", "\x18TEquiParamsIndicatorLine"); },
         "is not a TCustomIndicatorParam"},
        {"a parameter class in Lines",
         [](auto& b) { PatchBytes(b, "\x18TEquiParamsIndicatorLine", "\x12TIntIndicatorParam"); },
         "is not a TCustomIndicatorLine"},
        {"an unknown class in Lines",
         [](auto& b) { PatchBytes(b, "\x18TEquiParamsIndicatorLine", "\x18TEquiParamsIndicatorLinx"); }, "not found"},
        {"an item count beyond the bytes left",
         [](auto& b) {
             // The length of the first item's component block.
             const std::string item = "TPF0";
             auto it = std::search(b.begin() + 4, b.end(), item.begin(), item.end());
             ASSERT_NE(it, b.end());
             const uint32_t huge = 0x7FFFFFF0;
             std::memcpy(&*(it - 4), &huge, 4);
         },
         "ends early"},
        {"a stream cut short", [](auto& b) { b.resize(b.size() / 2); }, ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<uint8_t> bad = bytes;
        t.mutate(bad);
        const int children = static_cast<int>(f.c.chart->children().size());
        const int dependents = f.c.series->GetDependentCount();
        try {
            LoadStudies(bad, f.c.chart.get());
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find(t.message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(static_cast<int>(f.c.chart->children().size()), children) << "nothing left behind";
        EXPECT_EQ(f.c.series->GetDependentCount(), dependents);
    }
}

TEST(ClassicStream, TooManyItemsInOneListAreRefused)
{
    Fixture f;
    TChartIndicator* s = f.list->Studies()[0];
    for (int i = 0; i < 300; ++i)
        new TIntIndicatorParam(s, QString("Extra %1").arg(i), "Extra", false, 1, 1, 10, 1, pvIndicator);
    const std::vector<uint8_t> bytes = SaveStudies(f.list);
    try {
        LoadStudies(bytes, f.c.chart.get());
        ADD_FAILURE() << "read without an error";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Too many entries in Params"), std::string::npos) << e.Message();
    }
}

} // namespace
