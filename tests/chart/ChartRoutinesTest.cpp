/*
 * Checks the chart's free helper functions and the bar list TSymbolDataList, mostly through tables
 * of inputs with the expected answer and a reason that is printed on failure. The list holds one
 * array per column, and its tests centre on one rule: the columns move together, ordered by date,
 * with bars of equal date in the order they came. Outside an update each Add restores that order
 * at once; between BeginUpdate and EndUpdate bars stay as they arrive and are sorted at the end.
 * The tool registry outlives a single call, so the test that fills it also empties it.
 */
#include "chart/ChartRoutines.h"
#include "chart/SymbolDataList.h"
#include "base/controls/QvPaintStyle.h"
#include "platform/Numeric.h"

#include <QImage>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// The registry test needs only two objects with different addresses, so the type has no members.
class TAnalisysTool { };

// The name is the class name without a leading T, followed by the lowest number from 1 that no
// child of the owner uses. With 1 and 3 taken the gap is filled by 2 instead of going on to 4;
// without an owner nothing is taken and the number is 1.
TEST(ChartRoutines, MakeComponentNameTakesTheFirstFreeNumber)
{
    QObject owner;
    for (const char* n : {"ChartWindow1", "ChartWindow3"}) {
        auto* child = new QObject(&owner);
        child->setObjectName(n);
    }
    EXPECT_EQ(MakeComponentName(&owner, "TChartWindow"), "ChartWindow2");
    EXPECT_EQ(MakeComponentName(&owner, "Splitter"), "Splitter1") << "no leading T: the first letter stays";
    EXPECT_EQ(MakeComponentName(nullptr, "TTrendLine"), "TrendLine1");
}

TEST(ChartRoutines, Dates)
{
    struct Case {
        const char* why;
        TDateTime date;
        TDateTime friday;
    };
    // The week runs from Sunday to Saturday, so Saturday the 18th goes back to the 17th while
    // Sunday the 19th goes on to the 24th. The half day added to the Wednesday is noon and has to
    // be dropped from the result.
    const Case cases[] = {
        {"a Wednesday gives two days later", EncodeDate(2024, 5, 15) + 0.5, EncodeDate(2024, 5, 17)},
        {"a Saturday gives the day before", EncodeDate(2024, 5, 18), EncodeDate(2024, 5, 17)},
        {"a Sunday gives five days later", EncodeDate(2024, 5, 19), EncodeDate(2024, 5, 24)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FridayOfWeek(c.date), c.friday) << c.why;
    // Century years are leap years only when divisible by 400, which separates 2000 from 1900.
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2004, 2), 29);
    int day = 0, minute = 0;
    SplitDateTime(EncodeDate(2024, 1, 2) + EncodeTime(13, 45, 30, 0), day, minute);
    EXPECT_EQ(day, static_cast<int>(EncodeDate(2024, 1, 2)));
    // Minutes since midnight: 13 * 60 + 45 = 825. The 30 seconds are cut off.
    EXPECT_EQ(minute, 13 * 60 + 45);
    int year = 0, quarter = 0;
    DateToYearQuarter(EncodeDate(2023, 10, 1), year, quarter);
    EXPECT_EQ(year, 2023);
    EXPECT_EQ(quarter, 4);
    // Months and days are numbered from 1, and a month past 12 gives an empty string. The wording
    // of the names is not compared.
    EXPECT_FALSE(ShortMonthName(1).isEmpty());
    EXPECT_FALSE(ShortDayName(7).isEmpty());
    EXPECT_TRUE(ShortMonthName(13).isEmpty());
}

TEST(ChartRoutines, ColorForPaintMode)
{
    struct Case {
        TColor color;
        TPaintMode mode;
        TColor expected;
    };
    // Colour printing exchanges black and white and leaves red alone; light printing keeps both;
    // black printing turns every listed colour black. Screen and selection change nothing.
    const Case cases[] = {
        {clWhite, pmPrintColor, clBlack},
        {clBlack, pmPrintColor, clWhite},
        {clRed, pmPrintColor, clRed},
        {clBlack, pmPrintLight, clBlack},
        {clWhite, pmPrintLight, clWhite},
        {clRed, pmPrintBlack, clBlack},
        {clWhite, pmPrintBlack, clBlack},
        {clRed, pmScreen, clRed},
        {clWhite, pmSelection, clWhite},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorForPaintMode(c.color, c.mode, true), c.expected) << int(c.color) << " mode " << int(c.mode);
    // The last argument decides the answer of the black pass: true gives black, false gives white,
    // whatever the colour was.
    EXPECT_EQ(ColorForPaintMode(clRed, pmPrintBlack, false), clWhite);
}

TEST(ChartRoutines, LineGeometry)
{
    struct Case {
        const char* why;
        int x1, y1, x2, y2;
        bool clamp, left, right;
        int ex1, ey1, ex2, ey2;
    };
    // In the first case the line has slope 1, so at the right edge, x 100, it would be at y 100,
    // far below the rectangle; it stops where it meets y 50, at x 50. Clamping limits each
    // coordinate by itself and does not cut the line: the last line passes x 0 at y 55, yet its
    // start becomes (0, 50).
    const Case cases[] = {
        {"extended right meets the bottom edge", 10, 10, 20, 20, false, false, true, 10, 10, 50, 50},
        {"extended left meets the corner", 10, 10, 20, 20, false, true, false, 0, 0, 20, 20},
        {"points are ordered left to right first", 20, 20, 10, 10, false, true, false, 0, 0, 20, 20},
        {"flat line extended both ways", 30, 25, 40, 25, false, true, true, 0, 25, 100, 25},
        {"vertical segment reaches top and bottom", 5, 40, 5, 30, false, true, true, 5, 0, 5, 50},
        {"clamp only", -10, 60, 120, -5, true, false, false, 0, 50, 100, 0},
    };
    // Extended lines end at x 100 and y 50, which is left plus width and top plus height. That is
    // one more than QRect's own right() and bottom(), which are 99 and 49.
    const QRect rect(0, 0, 100, 50);
    for (const Case& c : cases) {
        // The function changes the four coordinates in place, so each case works on copies.
        int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        ClipSegmentToRect(x1, y1, x2, y2, rect, c.clamp, c.left, c.right);
        EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{c.ex1, c.ey1, c.ex2, c.ey2})) << c.why;
    }
    // The two helpers take their arguments in different orders: XAtY has X1, X2, Y1, Y2 and then
    // the Y asked for, while YAtX has the X asked for in third place, before Y1 and Y2.
    EXPECT_EQ(XAtY(0, 10, 0, 20, 10), 5);
    EXPECT_EQ(XAtY(3, 10, 7, 7, 100), 10) << "horizontal line answers X2";
    EXPECT_EQ(YAtX(0, 10, 5, 0, 20), 10);
    EXPECT_EQ(YAtX(4, 4, 100, 1, 9), 9) << "vertical line answers Y2";
    // Worked from the second point: (1 - 3) * 10 is -20, divided by 3 gives -6, and 10 - 6 is 4.
    // Starting from the first point would give 3.
    EXPECT_EQ(YAtX(0, 3, 1, 0, 10), 4) << "integer division truncates: 10 + (1 - 3) * 10 div 3";
}

TEST(ChartRoutines, DottedLineStampsEveryFourPixels)
{
    QImage image(20, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawDottedLine(p, clRed, 1, 1, 10, false);
    DrawDottedLine(p, clBlue, 18, 0, 0, true);
    // Painting has to end before the pixels are read. The two lines differ in colour, so the blue
    // one cannot add to the red stamps counted below.
    p.end();
    std::vector<int> stamped;
    for (int x = 0; x < 20; ++x)
        if (image.pixel(x, 1) == qRgb(255, 0, 0))
            stamped.push_back(x);
    EXPECT_EQ(stamped, (std::vector<int>{1, 5, 9})) << "length 10: stamps while 10, 6, 2 stay positive";
    EXPECT_EQ(image.pixel(18, 0), qRgb(0, 0, 255)) << "at least one stamp";
}

TEST(ChartRoutines, SortingComparisonAndRegistry)
{
    std::vector<double> a{5, 1, 4, 1, 3, 9, -2};
    // The upper bound is the index of the last element, not the count.
    QuickSortDates(a.data(), 0, static_cast<int>(a.size()) - 1);
    EXPECT_EQ(a, (std::vector<double>{-2, 1, 1, 3, 4, 5, 9}));
    // The signs are opposite on purpose of the check: for 5 and 3 CompareDouble answers -1, a
    // descending order, and CompareInt answers 1, an ascending one.
    EXPECT_EQ(CompareDouble(5, 3), -1);
    EXPECT_EQ(CompareInt(5, 3), 1);
    EXPECT_EQ(PeriodicityToText(cpWeekly), "Weekly");

    TAnalisysTool first, second;
    const TGUID id{0x4AE5E300, 0xA4C5, 0x4B7D, {0xB6, 0x53, 0xC2, 0xC2, 0xEE, 0x32, 0x0B, 0xA2}};
    RegisterAnalisysTool(id, &first);
    EXPECT_EQ(FindAnalisysToolByID(id), &first);
    RegisterAnalisysTool(id, &second);
    EXPECT_EQ(FindAnalisysToolByID(id), &second) << "a later registration replaces the entry";
    // The identifier now belongs to the second object, so unregistering the first must leave the
    // entry alone. Otherwise a tool that goes away late would remove its successor.
    UnregisterAnalisysTool(id, &first);
    EXPECT_EQ(FindAnalisysToolByID(id), &second) << "only the registered object unregisters";
    // Both tools are local variables, so the entry must be gone before the test returns.
    UnregisterAnalisysTool(id, &second);
    EXPECT_EQ(FindAnalisysToolByID(id), nullptr);
}

namespace {

std::vector<double> DatesOf(const TSymbolDataList& l)
{
    // The arrays are as long as the capacity, so only the first Count() elements are bars.
    return std::vector<double>(l.Dates.begin(), l.Dates.begin() + l.Count());
}

} // namespace

TEST(SymbolDataList, GrowsInStepsAndKeepsDateOrder)
{
    TSymbolDataList list(TSymbolDataList::colAll);
    // Add takes date, close, open, high, low, volume and open interest, with close ahead of open.
    // The 1025th bar is the first that does not fit into 1024 places; its volume is 100 + 1024 =
    // 1124.
    for (int i = 0; i < 1025; ++i)
        list.Add(i, i + 0.5, i, i + 1, i - 1, 100 + i, 7);
    EXPECT_EQ(list.Count(), 1025);
    EXPECT_EQ(list.Capacity(), 2048) << "grows by 1024, once";
    EXPECT_EQ(list.Dates.size(), 2048u);
    EXPECT_EQ(list.Volume[1024], 1124);

    TSymbolDataList sorted(TSymbolDataList::colAll);
    for (double d : {1.0, 3.0, 2.0})
        sorted.Add(d, d * 10, d, d, d, d, d);
    EXPECT_EQ(DatesOf(sorted), (std::vector<double>{1, 2, 3})) << "sorted at once outside an update";
    EXPECT_EQ(sorted.Close[1], 20) << "every column moves with its date";

    TSymbolDataList deferred(TSymbolDataList::colAll);
    // Until EndUpdate the bars stand in the order they came, so nothing that needs sorted dates
    // can rely on the list in between.
    deferred.BeginUpdate();
    for (double d : {1.0, 3.0, 2.0})
        deferred.Add(d, d * 10, d, d, d, d, d);
    EXPECT_EQ(DatesOf(deferred), (std::vector<double>{1, 3, 2})) << "deferred inside an update";
    deferred.EndUpdate();
    EXPECT_EQ(DatesOf(deferred), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(deferred.Close[2], 30);
}

// A tick history loaded in an update with one late tick: the sort at its end
// keeps each second's trades in the order they came, the late one after
// those of its second, whatever columns the list has.
TEST(SymbolDataList, TheSortEndingAnUpdateKeepsTheOrderOfEqualDates)
{
    // With no flags the list still has dates, close, high and low; open, volume and open interest
    // exist only when asked for.
    for (const uint8_t columns : {TSymbolDataList::colAll, uint8_t(0)}) {
        TSymbolDataList list(columns);
        std::vector<double> dates, closes; // in the order expected
        list.BeginUpdate();
        for (int second = 0; second < 300; ++second)
            for (int trade = 0; trade < 4; ++trade) {
                // The close tells which trade it is: second 120, trade 3 gives 1203. A swap of two
                // trades within a second therefore shows in the closes although the dates are
                // equal.
                const double close = second * 10 + trade;
                list.Add(second, close, close, close + 1, close - 1, close * 10, close * 100);
                dates.push_back(second);
                closes.push_back(close);
                // The late tick, close -5, is expected right behind 1203, the last of its second,
                // and before 1210.
                if (second == 120 && trade == 3) {
                    dates.push_back(second);
                    closes.push_back(-5);
                }
            }
        // Its other values keep the same relation to the close as all the rest, for instance
        // volume -50 = -5 * 10, so the loop below can check it like any bar.
        list.Add(120, -5, -5, -4, -6, -50, -500);
        list.EndUpdate();
        EXPECT_EQ(DatesOf(list), dates);
        EXPECT_EQ(std::vector<double>(list.Close.begin(), list.Close.begin() + list.Count()), closes);
        for (int i = 0; i < list.Count(); ++i) {
            const double close = list.Close[i];
            ASSERT_EQ(list.High[i], close + 1) << i << ": every column moves with its date";
            ASSERT_EQ(list.Low[i], close - 1) << i;
            if (columns) {
                ASSERT_EQ(list.Open[i], close) << i;
                ASSERT_EQ(list.Volume[i], close * 10) << i;
                ASSERT_EQ(list.OpenInterest[i], close * 100) << i;
            }
        }
    }
}

// A bar added out of order outside an update goes in its place at once,
// after the bars of its own date, whatever columns the list has.
TEST(SymbolDataList, ABarOutOfOrderGoesInItsPlaceAfterThoseOfItsDate)
{
    struct Case {
        const char* why;
        std::vector<std::pair<double, double>> added; // date, close
        std::vector<double> closes;
    };
    // In the last case 2 goes between 1 and 4, then 3 goes before 4, and the second bar of date 2
    // lands behind the first, giving 10, 20, 21, 30, 40.
    const Case cases[] = {
        {"in order", {{1, 10}, {2, 20}, {3, 30}}, {10, 20, 30}},
        {"equal dates keep their order", {{1, 10}, {2, 20}, {2, 21}, {2, 22}}, {10, 20, 21, 22}},
        {"a late bar after those of its date", {{1, 10}, {2, 20}, {3, 30}, {2, 21}}, {10, 20, 21, 30}},
        {"a bar older than all", {{5, 50}, {6, 60}, {1, 10}}, {10, 50, 60}},
        {"late bars in turn", {{1, 10}, {4, 40}, {2, 20}, {3, 30}, {2, 21}}, {10, 20, 21, 30, 40}},
    };
    for (const uint8_t columns : {TSymbolDataList::colAll, uint8_t(0)})
        for (const Case& c : cases) {
            TSymbolDataList list(columns);
            for (const auto& [date, close] : c.added)
                list.Add(date, close, close + 1, close + 2, close - 1, close * 10, close * 100);
            EXPECT_EQ(std::vector<double>(list.Close.begin(), list.Close.begin() + list.Count()), c.closes) << c.why;
            for (int i = 0; i < list.Count(); ++i) {
                const double close = list.Close[i];
                EXPECT_EQ(list.High[i], close + 2) << c.why << ": every column moves with its date";
                EXPECT_EQ(list.Low[i], close - 1) << c.why;
                if (columns) {
                    EXPECT_EQ(list.Open[i], close + 1) << c.why;
                    EXPECT_EQ(list.Volume[i], close * 10) << c.why;
                    EXPECT_EQ(list.OpenInterest[i], close * 100) << c.why;
                }
            }
        }

    // A late bar that makes the list grow lands in its place too.
    TSymbolDataList full(TSymbolDataList::colAll);
    for (int i = 0; i < 1024; ++i)
        full.Add(i, i, i, i, i, i, i);
    // All 1024 places are taken, so this one call has to grow the arrays and insert as well. Date
    // 1021.5 goes to index 1022, and the last two bars move up to 1023 and 1024.
    full.Add(1021.5, -1, -1, -1, -1, -1, -1);
    ASSERT_EQ(full.Count(), 1025);
    EXPECT_EQ(full.Dates[1022], 1021.5);
    EXPECT_EQ(full.Volume[1022], -1);
    EXPECT_EQ(full.Dates[1024], 1023);
    EXPECT_EQ(full.Volume[1024], 1023);
}

TEST(SymbolDataList, FindDate)
{
    TSymbolDataList list(TSymbolDataList::colAll);
    for (double d : {10.0, 20.0, 20.0, 30.0})
        list.Add(d, 0, 0, 0, 0, 0, 0);
    struct Case {
        const char* why;
        double date;
        bool found;
        int index;
    };
    // When the date is missing, the index is where it would be inserted: 25 belongs before 30 at
    // index 3, and 35 goes behind all four bars at index 4.
    const Case cases[] = {
        {"before the first", 5, false, 0},
        {"after the last", 35, false, 4},
        {"the first", 10, true, 0},
        {"first of equal dates", 20, true, 1},
        {"between", 25, false, 3},
    };
    for (const Case& c : cases) {
        // The odd start value shows that the index is written even when nothing is found.
        int index = -7;
        EXPECT_EQ(list.FindDate(c.date, index), c.found) << c.why;
        EXPECT_EQ(index, c.index) << c.why;
    }
    TSymbolDataList empty(0);
    int index = -7;
    EXPECT_FALSE(empty.FindDate(1, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(empty.GetFirstDate(), -1);
    EXPECT_EQ(empty.GetLastDate(), -1);
}

TEST(SymbolDataList, MarkPackAndEarlyDates)
{
    TSymbolDataList list(TSymbolDataList::colAll);
    // Dates before 1899-12-30 are negative and are ordinary bars.
    for (double d : {-36000.0, -2.0, 1.0, 2.0, 3.0})
        list.Add(d, d, d, d, d, d, d);
    EXPECT_EQ(list.GetFirstDate(), -36000.0);
    // Marking moves no bars, so index 2 still means the third of the original five, date 1. Pack
    // then removes the marked bars from every column.
    list.MarkDeleted(0);
    list.MarkDeleted(2);
    list.Pack();
    EXPECT_EQ(DatesOf(list), (std::vector<double>{-2, 2, 3})) << "bars 1, 3 and 4 stay, in order";
    EXPECT_EQ(list.Volume[1], 2);
    EXPECT_EQ(list.Close[0], -2);

    // Values for columns the list lacks are dropped. GetVolume then answers 0, while the Volume
    // array is empty and must not be indexed.
    TSymbolDataList noVolume(TSymbolDataList::colOpen);
    noVolume.Add(1, 2, 3, 4, 5, 600, 7);
    EXPECT_EQ(noVolume.GetVolume(0), 0) << "no volume column";
    EXPECT_TRUE(noVolume.Volume.empty());
    EXPECT_EQ(noVolume.Open[0], 3);

    // A capacity below the count cuts the list to its first bars.
    list.SetCapacity(1);
    EXPECT_EQ(list.Count(), 1);
    list.SetCount(5);
    EXPECT_EQ(list.Count(), 1) << "SetCount never grows";
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(ChartRoutines, ReadableColorLiftsTextThatWouldVanishOnItsGround)
{
    // Relative luminance as WCAG defines it, worked out here independently of the function under
    // test.
    const auto luminance = [](TColor c) {
        const QColor q = ColorToQColor(c);
        const auto ch = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(q.red()) + 0.7152 * ch(q.green()) + 0.0722 * ch(q.blue());
    };
    // Contrast from 1 to 21, whichever colour comes first. On black, blue reaches (0.0722 + 0.05)
    // / 0.05 = 2.4 and must be lifted, while red reaches 5.3 and passes the limit of 3.
    const auto ratio = [&](TColor a, TColor b) {
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    struct Case {
        const char* why;
        TColor color, ground;
        bool kept;
    } cases[] = {
        {"dark blue levels on a black pane are lightened", clNavy, clBlack, false},
        {"blue zone values on a black pane are lightened", clBlue, clBlack, false},
        {"yellow study values on white paper are darkened", clYellow, clWhite, false},
        {"red on black reads as it is", clRed, clBlack, true},
        {"white on black reads as it is", clWhite, clBlack, true},
    };
    for (const Case& c : cases) {
        const TColor shown = ReadableColor(c.color, c.ground);
        EXPECT_GE(ratio(shown, c.ground), 3.0) << c.why;
        // A colour that already has enough contrast must come back exactly as it was.
        EXPECT_EQ(shown == c.color, c.kept) << c.why;
    }
}
