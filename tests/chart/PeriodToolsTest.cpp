// The period tools: node dates from the mouse and node values from the
// bars, the regression channels against numpy and Python's statistics, the
// quadrant lines and Tirone levels, their values and extensions, and the
// recalculation on every screen paint of a chart fed in real time.
#include "ToolChart.h"

#include "chart/PeriodTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace ToolPrices;

namespace {

// Results without a value come back as NaN, which EXPECT_NEAR could never match, so they are
// tested apart from the numbers.
void ExpectValue(double got, double want, const std::string& why)
{
    if (IsNan(want))
        EXPECT_TRUE(IsNan(got)) << why << ": " << got;
    else
        EXPECT_NEAR(got, want, 1e-9) << why;
}

// Makes a tool over bars a to b, which may be given in either order. The zero node values are
// placeholders: once the source is set, the nodes take their values from the bars.
template <class T> T* Period(ToolChart& c, int a, int b)
{
    auto* tool = new T(c.chart.get());
    c.SetNodes(tool, {{a, 0}, {b, 0}});
    tool->SetSource(c.series);
    return tool;
}

} // namespace

// Places the five period tools with the same drag. The mouse chooses the bars, and the values have
// to come from the prices of those bars.
TEST(PeriodTools, PlacedByChoosingTwoBars)
{
    ToolChart c;
    // The mouse values 70 and 5 are far from the expected ones, so a node that kept the mouse's
    // value would fail.
    const QPoint p = c.At(10, 70), q = c.At(25, 5);
    struct Case {
        std::function<TCustomPeriodTool*()> place;
        double v0, v1;
    };
    // Closes rise by one a bar (10.5 + i); highs 11 + i, lows 9 + i.
    const Case cases[] = {
        {[&] { return c.Place<TRaffChannel>(p, q); }, 20.5, 35.5},
        {[&] { return c.Place<TStandardDevChannel>(p, q); }, 20.5, 35.5},
        {[&] { return c.Place<TStandardErrorChannel>(p, q); }, 20.5, 35.5},
        {[&] { return c.Place<TQuadrantLines>(p, q); }, 27.5, 27.5},
        {[&] { return c.Place<TTironeLevels>(p, q); }, 27.5, 27.5},
    };
    for (const Case& k : cases) {
        TCustomPeriodTool* tool = k.place();
        SCOPED_TRACE(tool->metaObject()->className());
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(0)), 10);
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(1)), 25);
        EXPECT_NEAR(tool->GetNodeValue(0), k.v0, 1e-9) << "not the mouse's value";
        EXPECT_NEAR(tool->GetNodeValue(1), k.v1, 1e-9);
        // A whole drag moves the dates; the values follow the bars.
        tool->SaveNodes();
        // Bar 15 to 20 shifts both nodes by five bars. Prices rise by one a bar, so the node
        // values rise by 5, and the move from value 0 to 50 has no effect.
        tool->MoveNode(-1, c.ValueAxis(), c.series->GetDate(15), c.series->GetDate(20), 0, 50);
        EXPECT_EQ(c.BarOf(tool->GetNodeDate(0)), 15);
        EXPECT_NEAR(tool->GetNodeValue(0), k.v0 + 5, 1e-9);
        QString hint, name;
        tool->GetHint(hint);
        tool->GetToolName(name);
        EXPECT_TRUE(hint.startsWith(name + QStringLiteral("\r\nBegin: ")));
        delete tool;
    }
}

// Gives the same bars and cases to a Python script and compares the line's ends and the three
// channel widths with its answers.
TEST(PeriodTools, RegressionChannelsAgreeWithNumpyAndPythonsStatistics)
{
    ToolChart c;
    // A seeded random walk; some bars lack a close, one lacks its high.
    std::mt19937 rng(38);
    std::normal_distribution<double> step(0, 1.5);
    double price = 40;
    for (size_t i = 0; i < c.source->bars.size(); ++i) {
        TFakeBar& b = c.source->bars[i];
        price += step(rng);
        b.open = price;
        // Bars 3, 10, 17 and so on have no close. The case from 17 to 26 therefore starts on a bar
        // that cannot count toward the line.
        b.close = i % 7 == 3 ? NaN : price + step(rng) / 3;
        b.high = price + 1 + std::fabs(step(rng));
        b.low = price - 1 - std::fabs(step(rng));
        if (i == 22)
            b.high = NaN;
    }
    c.source->DoDataLoaded(-1);
    c.Render();
    ASSERT_TRUE(IsNan(c.series->GetValue(3, ptClose))) << "a bar without a close";

    struct Case {
        int a, b;
        TTrendLinePrice field;
        int units;
    };
    // The second case runs backwards from bar 40 to 5, and the one on highs spans bar 22, which
    // has no high.
    const Case cases[] = {{5, 40, ptClose, 2}, {40, 5, ptClose, 3}, {0, 59, ptHigh, 1}, {17, 26, ptClose, 2}};
    QJsonArray bars, jcases;
    for (int i = 0; i < c.series->GetBarCount(); ++i) {
        QJsonArray bar;
        for (uint8_t kind : {1, 2, 3}) {
            const double v = c.series->GetValue(i, kind);
            // JSON has no NaN, so a missing price is written as null.
            bar.append(IsNan(v) ? QJsonValue() : QJsonValue(v));
        }
        bars.append(bar);
    }
    for (const Case& k : cases)
        jcases.append(QJsonArray{k.a, k.b, int(k.field), k.units});
    const QString input = QStringLiteral(HV_TEST_OUTPUT_DIR "/regression_bars.json");
    {
        // The inner block closes the file, and so flushes it, before Python opens it.
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"bars", bars}, {"cases", jcases}}).toJson());
    }
    QProcess python;
    python.start("/usr/bin/python3", {HV_TEST_DATA_DIR "/regression_reference.py", input}); // Debian's, with numpy
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray ref = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Output that is not a JSON array would give an empty one here, so this stops the test before
    // the results are indexed.
    ASSERT_EQ(ref.size(), qsizetype(std::size(cases)));

    // The tolerance is relative for reference values above 1 and absolute below that. A NaN on
    // either side makes the comparison false.
    auto near = [](double ours, double theirs) {
        return std::fabs(ours - theirs) <= 1e-9 * std::max(1.0, std::fabs(theirs));
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& k = cases[n];
        // The reference row holds the line at bar a, the line at bar b, and then the widths of the
        // standard deviation, standard error and Raff channels.
        const QJsonArray r = ref[qsizetype(n)].toArray();
        SCOPED_TRACE(n);
        auto* raff = Period<TRaffChannel>(c, k.a, k.b);
        auto* sd = Period<TStandardDevChannel>(c, k.a, k.b);
        auto* se = Period<TStandardErrorChannel>(c, k.a, k.b);
        for (TCustomRegressionTool* tool : std::initializer_list<TCustomRegressionTool*>{raff, sd, se}) {
            // Units and price field are set after the tool was made, so the checks that follow
            // also need the line and width to be worked out anew.
            tool->SetUnits(k.units);
            tool->SetPriceField(k.field);
            EXPECT_TRUE(near(tool->GetNodeValue(0), r[0].toDouble()))
                << tool->GetNodeValue(0) << " " << r[0].toDouble();
            EXPECT_TRUE(near(tool->GetNodeValue(1), r[1].toDouble()))
                << tool->GetNodeValue(1) << " " << r[1].toDouble();
        }
        EXPECT_TRUE(near(sd->ChannelWidth(), r[2].toDouble())) << sd->ChannelWidth() << " " << r[2].toDouble();
        EXPECT_TRUE(near(se->ChannelWidth(), r[3].toDouble())) << se->ChannelWidth() << " " << r[3].toDouble();
        EXPECT_TRUE(near(raff->ChannelWidth(), r[4].toDouble())) << raff->ChannelWidth() << " " << r[4].toDouble();
        // Top and bottom: the line moved by the width, at any bar of the period.
        const int mid = (k.a + k.b) / 2;
        // Plain interpolation between the two ends, which also holds for the reversed case: mid is
        // 22, and (22 - 40) / (5 - 40) is 18/35 of the way from bar 40.
        const double line = r[0].toDouble() + (r[1].toDouble() - r[0].toDouble()) * (mid - k.a) / (k.b - k.a);
        EXPECT_TRUE(near(c.ValueAt(sd, 0, mid), line + r[2].toDouble()));
        EXPECT_TRUE(near(c.ValueAt(sd, 1, mid), line - r[2].toDouble()));
        delete raff;
        delete sd;
        delete se;
    }
}

TEST(PeriodTools, ChannelWidthsAndValues)
{
    ToolChart c;
    // Closes 1, 2, 3, 4, 5 over bars 10 .. 14.
    for (int i = 10; i <= 14; ++i)
        c.source->bars[size_t(i)].close = i - 9;
    c.source->DoDataLoaded(-1);
    c.Render();
    auto* sd = Period<TStandardDevChannel>(c, 10, 14);
    auto* se = Period<TStandardErrorChannel>(c, 10, 14);
    // The closes 1 to 5 have mean 3 and squared deviations that sum to 10. Divided by 5 - 1 that
    // is 2.5, and the width is two deviations, about 3.162. The standard error width below equals
    // this divided by the square root of the 5 points, about 1.414.
    EXPECT_NEAR(sd->ChannelWidth(), 2 * std::sqrt(2.5), 1e-12);
    EXPECT_NEAR(se->ChannelWidth(), std::sqrt(2.0), 1e-12);
    EXPECT_EQ(sd->PointCount(), 5);
    EXPECT_NEAR(sd->GetNodeValue(0), 1, 1e-12);
    EXPECT_NEAR(sd->GetNodeValue(1), 5, 1e-12);
    EXPECT_EQ(sd->GetValueName(0).toStdString(), "Standard Deviation Channel (Top)");
    EXPECT_EQ(se->GetValueName(1).toStdString(), "Standard Error Channel (Bottom)");
    const double w = sd->ChannelWidth();
    struct Case {
        const char* why;
        int index, bar;
        bool left, right;
        double want;
    };
    // The line stands at bar - 9, so it is 3 at bar 12, 7 at bar 16 and -1 at bar 8. Top adds w
    // and bottom subtracts it. Each side needs its own extension to have values there.
    const Case cases[] = {
        {"top at the middle bar", 0, 12, false, false, 3 + w},
        {"bottom at node 1", 1, 14, false, false, 5 - w},
        {"after the period", 0, 16, false, false, NaN},
        {"after the period, extended right", 0, 16, false, true, 7 + w},
        {"before it, extended left", 1, 8, true, false, -1 - w},
        {"before it, extended right only", 1, 8, false, true, NaN},
        {"no third value", 2, 12, false, false, NaN},
    };
    for (const Case& k : cases) {
        sd->SetExtendLeft(k.left);
        sd->SetExtendRight(k.right);
        ExpectValue(c.ValueAt(sd, k.index, k.bar), k.want, k.why);
    }
    // A channel line may slope, so it is not a level, unlike the quadrant lines and Tirone levels
    // tested below.
    EXPECT_FALSE(sd->IsLevel(0));
    // Both nodes on one bar: no values, and a width of 0.
    auto* one = Period<TRaffChannel>(c, 12, 12);
    EXPECT_EQ(one->ChannelWidth(), 0);
    EXPECT_TRUE(IsNan(c.ValueAt(one, 0, 12)));
    // Units scale the width; the price field changes the line.
    sd->SetUnits(1);
    EXPECT_NEAR(sd->ChannelWidth(), std::sqrt(2.5), 1e-12);
    // Just the closes of bars 10 to 14 were changed, so the highs still rise by one a bar and give
    // 11 + 10 = 21 at node 0.
    sd->SetPriceField(ptHigh);
    EXPECT_NEAR(sd->GetNodeValue(0), 21, 1e-9) << "highs 11 + i";
}

TEST(PeriodTools, QuadrantLinesAndTironeLevels)
{
    ToolChart c;
    // Bars 30 .. 33: highs up to 20, lows down to 10, the last close 16.
    const double highs[] = {18, 20, 17, 19}, lows[] = {12, 14, 10, 15};
    for (int i = 0; i < 4; ++i) {
        TFakeBar& b = c.source->bars[size_t(30 + i)];
        b.high = highs[i];
        b.low = lows[i];
        b.close = b.open = 16;
    }
    c.source->DoDataLoaded(-1);
    c.Render();
    // The nodes are given from right to left, and the range still covers bars 30 to 33.
    auto* quadrant = Period<TQuadrantLines>(c, 33, 30);
    EXPECT_EQ(quadrant->HighestHigh(), 20);
    EXPECT_EQ(quadrant->LowestLow(), 10);
    EXPECT_EQ(quadrant->GetNodeValue(0), 15);
    // The order is not by price: the high, the upper quarter, the low, then the lower quarter.
    // These fractions are exact in binary, so they are compared without a tolerance.
    const double want[] = {20, 17.5, 10, 12.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.ValueAt(quadrant, i, 31), want[i]) << i;
        EXPECT_EQ(quadrant->GetValueName(i).toStdString(), "Quadrant Lines");
    }
    EXPECT_TRUE(IsNan(c.ValueAt(quadrant, 0, 34))) << "outside the period";
    EXPECT_TRUE(quadrant->IsLevel(0));
    // Drawn: the centre dashed, the four lines solid, between the node columns.
    const QImage image = c.PaintAlone(quadrant);
    auto ink = [&](double value) {
        int n = 0;
        for (int x = c.At(30, 0).x(); x <= c.At(33, 0).x(); ++x)
            n += image.pixel(x, c.ValueAxis()->ValueToY(value)) == qRgb(0, 0, 0);
        return n;
    };
    // Both node columns belong to the line, hence the added 1. A solid line fills the whole span
    // with black, while the dashed centre leaves gaps.
    const int span = c.At(33, 0).x() - c.At(30, 0).x() + 1;
    for (double v : {20.0, 17.5, 12.5, 10.0})
        EXPECT_EQ(ink(v), span) << v;
    EXPECT_GT(ink(15), 0);
    EXPECT_LT(ink(15), span) << "the centre is dashed";

    auto* tirone = Period<TTironeLevels>(c, 30, 33);
    EXPECT_EQ(tirone->GetValueCount(), 2);
    // Without the mean method the two levels lie a third of the range of 10 in from either end, at
    // about 16.67 and 13.33.
    EXPECT_NEAR(c.ValueAt(tirone, 0, 32), 20 - 10.0 / 3, 1e-12);
    EXPECT_NEAR(c.ValueAt(tirone, 1, 32), 10 + 10.0 / 3, 1e-12);
    EXPECT_TRUE(tirone->IsLevel(0));
    tirone->SetMeanMethod(true);
    EXPECT_EQ(tirone->GetNodeValue(0), 15) << "the centre follows at the next calculation";
    // Switching the method leaves the stored centre at 15 until the nodes are updated, so this
    // call has to come before the new centre is read.
    tirone->UpdateNodes();
    const double m = (20 + 10 + 16) / 3.0;
    EXPECT_NEAR(tirone->GetNodeValue(0), m, 1e-12);
    // With the high 20, the low 10 and the last close 16, m is about 15.33. The four values are m
    // plus the range, 2m less the low, 2m less the high, and m less the range: about 25.33, 20.67,
    // 10.67 and 5.33.
    const double mean[] = {m + 10, 2 * m - 10, 2 * m - 20, m - 10};
    ASSERT_EQ(tirone->GetValueCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c.ValueAt(tirone, i, 30), mean[i], 1e-12) << i;

    // Bars without prices: a NaN centre, and the quadrant lines draw nothing.
    for (int i = 40; i <= 42; ++i) {
        TFakeBar& b = c.source->bars[size_t(i)];
        b.open = b.high = b.low = b.close = NaN;
    }
    c.source->DoDataLoaded(-1);
    auto* empty = Period<TQuadrantLines>(c, 40, 42);
    EXPECT_TRUE(IsNan(empty->GetNodeValue(0)));
    // Rendering with a NaN centre has to finish; no pixels are checked after it.
    c.Render();
}

// Both tools cover bars 50 to 59, so they include the last bar, which is the one that a tick
// changes.
TEST(PeriodTools, RecomputedOnEveryScreenPaintOnlyWhileFedInRealTime)
{
    ToolChart c;
    auto* raff = Period<TRaffChannel>(c, 50, 59);
    auto* quadrant = Period<TQuadrantLines>(c, 50, 59);
    EXPECT_FALSE(raff->NeedsRecalculation());
    const double before = quadrant->HighestHigh();
    // Raises the last bar's high, reports the data from that bar's date on, and then signals the
    // tick. It does not paint, so each check needs a Render after it.
    auto tick = [&c](double high) {
        c.source->bars.back().high = high;
        c.source->DoDataLoaded(c.source->bars.back().date);
        c.source->DoNewTick();
    };
    tick(200);
    c.Render();
    EXPECT_EQ(quadrant->HighestHigh(), before) << "not fed in real time: computed when a node moves";
    c.source->realTime = true;
    c.series->SetRealTime(true);
    EXPECT_TRUE(raff->NeedsRecalculation());
    EXPECT_TRUE(quadrant->NeedsRecalculation());
    c.Render();
    // No new tick was sent since the 200, so the paint alone picks up the high that was ignored
    // before.
    EXPECT_EQ(quadrant->HighestHigh(), 200);
    const double width = raff->ChannelWidth();
    tick(300);
    c.Render();
    EXPECT_EQ(quadrant->HighestHigh(), 300);
    // The closes are unchanged and so is the regression line. The new high lies further from it,
    // which widens the Raff channel.
    EXPECT_GT(raff->ChannelWidth(), width);
    c.series->SetRealTime(false);
}
