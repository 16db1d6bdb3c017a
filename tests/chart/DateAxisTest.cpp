/*
 * Checks how a chart's date axis turns bar dates into slots and slots into labels. The slot tests
 * set the periodicity and the display options on a chart, load bars through its fake data source
 * and compare the resulting slot dates, or call the period functions of the axis directly. The
 * label tests need a scale first, so they compute it or paint the axis into an image, and then
 * read the label level, the label list or the pixels. One randomized test holds a partial rebuild
 * against a full one.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The time 23:59:59 as a fraction of a day. Added to a midnight date it gives the stamp of a slot
// that ends with that day.
constexpr double EndOfDay = 86399.0 / 86400;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return EncodeDateTime(y, mo, d, h, mi, s, 0); }

// Equal to the second: slot stamps are sums of day fractions.
::testing::AssertionResult SameSecond(TDateTime a, TDateTime b)
{
    // Both dates are rounded to whole seconds before they are compared, since a stamp added up
    // from day fractions can differ from an encoded one in its last bits, and a plain == would
    // then fail.
    if (std::llround(a * SecsPerDay) == std::llround(b * SecsPerDay))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << DateTimeToQDateTime(a).toString(Qt::ISODate).toStdString() << " is not "
                                         << DateTimeToQDateTime(b).toString(Qt::ISODate).toStdString();
}

} // namespace

TEST(DateAxis, PeriodEnds)
{
    SeriesChart s;
    TDateAxis* axis = s.chart->DateAxis();
    struct Case {
        const char* why;
        TChartPeriodicity periodicity;
        int interval;
        bool next;
        TDateTime date;
        TDateTime expected;
    };
    // A period is stamped with its last second. With 5 minutes, 09:32 lies in the block from 09:30
    // up to 09:35, so its stamp is 09:34:59 and the next one 09:39:59. Weeks run from Sunday to
    // Friday's end, and a Saturday still counts to the week before it. Interval 0 is uneven: the
    // period end goes to the end of the minute, but the next slot is one second on.
    const Case cases[] = {
        {"weekly: a Wednesday ends on its Friday", cpWeekly, 0, false, At(2024, 5, 15, 10), At(2024, 5, 17) + EndOfDay},
        {"weekly: a Saturday ends on the Friday before", cpWeekly, 0, false, At(2024, 5, 18),
            At(2024, 5, 17) + EndOfDay},
        {"weekly: a Sunday starts the next week", cpWeekly, 0, false, At(2024, 5, 19), At(2024, 5, 24) + EndOfDay},
        {"weekly: the next week", cpWeekly, 0, true, At(2024, 5, 17) + EndOfDay, At(2024, 5, 24) + EndOfDay},
        {"quarterly: November ends with December", cpQuarterly, 0, false, At(2024, 11, 5), At(2024, 12, 31) + EndOfDay},
        {"quarterly: after the year end comes March", cpQuarterly, 0, true, At(2024, 12, 31) + EndOfDay,
            At(2025, 3, 31) + EndOfDay},
        {"monthly: a leap February", cpMonthly, 0, false, At(2024, 2, 10), At(2024, 2, 29) + EndOfDay},
        {"monthly: after December", cpMonthly, 0, true, At(2024, 12, 31) + EndOfDay, At(2025, 1, 31) + EndOfDay},
        {"yearly", cpYearly, 0, false, At(2024, 6, 1), At(2024, 12, 31) + EndOfDay},
        {"yearly: the next year", cpYearly, 0, true, At(2024, 12, 31) + EndOfDay, At(2025, 12, 31) + EndOfDay},
        {"daily: midnight is stamped 23:59:59", cpDaily, 0, false, At(2024, 5, 15), At(2024, 5, 15) + EndOfDay},
        {"daily: the next day", cpDaily, 0, true, At(2024, 5, 15, 13), At(2024, 5, 16) + EndOfDay},
        {"5 minutes: 09:32 lies in 09:34:59", cpIntraday, 5, false, At(2024, 5, 15, 9, 32), At(2024, 5, 15, 9, 34, 59)},
        {"5 minutes: the next slot", cpIntraday, 5, true, At(2024, 5, 15, 9, 34, 59), At(2024, 5, 15, 9, 39, 59)},
        {"an hour past 23:00 runs into the next day", cpIntraday, 60, true, At(2024, 5, 15, 23, 59, 59),
            At(2024, 5, 16, 0, 59, 59)},
        {"interval 0: the minute's last second", cpIntraday, 0, false, At(2024, 5, 15, 9, 32, 10),
            At(2024, 5, 15, 9, 32, 59)},
        {"interval 0: the next slot is a second later", cpIntraday, 0, true, At(2024, 5, 15, 9, 32, 59),
            At(2024, 5, 15, 9, 33, 0)},
    };
    for (const Case& c : cases) {
        s.chart->SetPeriodicity(c.periodicity);
        s.chart->SetInterval(c.interval);
        // Period ends are cached, so each row starts with an empty cache. Otherwise an end found
        // for the periodicity of an earlier row could be returned.
        axis->ClearPeriodCache();
        // The axis functions overwrite the date they are given, so the row's own date is copied
        // first.
        TDateTime date = c.date;
        bool shown = false;
        if (c.next)
            axis->NextPeriodEnd(date, shown, c.interval, c.periodicity);
        else
            axis->PeriodEnd(date, shown, c.interval, c.periodicity);
        EXPECT_TRUE(SameSecond(date, c.expected)) << c.why;
    }
    // Empty slotDates of weekends and holidays are shown by the settings.
    s.chart->SetPeriodicity(cpDaily);
    // Starting from true shows that the call really clears the flag for a Saturday.
    bool shown = true;
    TDateTime saturday = At(2024, 5, 18);
    axis->PeriodEnd(saturday, shown, 0, cpDaily);
    EXPECT_FALSE(shown);
    s.chart->SetShowWeekends(true);
    // The cache is not cleared by hand after the setting changes, and the flag still has to follow
    // it. The date already holds Saturday's last second from the first call, which lies in the
    // same daily period.
    axis->PeriodEnd(saturday, shown, 0, cpDaily);
    EXPECT_TRUE(shown);
    // The slot after this Friday is Saturday 18 May, so its flag depends on the weekend setting
    // made above.
    TDateTime friday = At(2024, 5, 17) + EndOfDay;
    axis->NextPeriodEnd(friday, shown, 0, cpDaily);
    EXPECT_TRUE(shown) << "a cached next slot still reports its Shown flag";
}

TEST(DateAxis, SlotsFromDailyBars)
{
    // Monday 6 May to Thursday 16 May 2024, with Wednesday 8 May a holiday.
    std::vector<TDateTime> bars;
    for (int d : {6, 7, 9, 10, 13, 14, 15, 16})
        bars.push_back(At(2024, 5, d));
    struct Case {
        const char* why;
        bool holidays, weekends;
        std::vector<int> days; // May days of the slotDates before the future ones
    };
    // The test names no holidays to the chart: 8 May counts as one because it is a weekday without
    // a bar between days that have one. 11 and 12 May are the weekend.
    const Case cases[] = {
        {"bars only", false, false, {6, 7, 9, 10, 13, 14, 15, 16}},
        {"holidays shown: the missing weekday", true, false, {6, 7, 8, 9, 10, 13, 14, 15, 16}},
        {"weekends shown, holidays not", false, true, {6, 7, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"both", true, true, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        SeriesChart s;
        s.chart->SetPeriodicity(cpDaily);
        s.chart->SetShowHolidays(c.holidays);
        s.chart->SetShowWeekends(c.weekends);
        s.Load(bars);
        const std::vector<TDateTime> slotDates = s.Slots();
        // Ten margin slots follow the days, so the first row has 8 + 10 = 18 slots and the last 11
        // + 10 = 21. The check is fatal because the loops below index that far.
        ASSERT_EQ(slotDates.size(), c.days.size() + 10) << c.why;
        for (size_t i = 0; i < c.days.size(); ++i) {
            // A slot with a bar keeps the bar's own stamp, midnight here, while a slot filled in
            // for a day without a bar is stamped 23:59:59.
            const bool bar = std::find(bars.begin(), bars.end(), At(2024, 5, c.days[i])) != bars.end();
            EXPECT_TRUE(SameSecond(slotDates[i], At(2024, 5, c.days[i]) + (bar ? 0 : EndOfDay))) << c.why << " " << i;
        }
        // The margin: ten calendar days from Friday on, weekends included, at 23:59:59.
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(SameSecond(slotDates[c.days.size() + static_cast<size_t>(i)], At(2024, 5, 17 + i) + EndOfDay))
                << c.why << " future " << i;
    }
}

TEST(DateAxis, MarginLastBarsAndSecondSeries)
{
    SeriesChart s;
    s.chart->SetPeriodicity(cpDaily);
    std::vector<TDateTime> bars;
    for (int i = 0; i < 12; ++i)
        bars.push_back(At(2024, 1, 1) + i);
    s.Load(bars);
    // 12 bars and the default margin of 10 make 22 slots. With a margin of 3 there are 15, and
    // with only the newest 5 bars 5 + 3 = 8, starting at bar 12 - 5 = 7.
    EXPECT_EQ(s.chart->DateAxis()->GetDateCount(), 22);
    s.chart->SetMargin(3);
    EXPECT_EQ(s.chart->DateAxis()->GetDateCount(), 15);
    s.series->SetLastAvailable(true);
    s.series->SetLastBars(5);
    s.chart->DateAxis()->RebuildDates(-1);
    ASSERT_EQ(s.chart->DateAxis()->GetDateCount(), 8) << "the newest 5 bars and the margin";
    EXPECT_EQ(s.chart->DateAxis()->GetFirstDate(), bars[7]);

    // A second series' bars take the main series' slot stamps.
    SeriesChart two;
    two.chart->SetPeriodicity(cpDaily);
    two.Load({At(2024, 1, 2), At(2024, 1, 3)});
    auto* other = new TMainChart(two.chart.get());
    // Both series use the same fake source. Its bars are replaced only after the main series has
    // loaded, so the main series holds midnight stamps while the second one reads bars of 16:00.
    TFakeDataSource* otherSource = two.source;
    other->SetWindow(two.chart->GetWindow(0));
    otherSource->bars = {{At(2024, 1, 2, 16), 1, 1, 1, 1, 1}, {At(2024, 1, 3, 16), 1, 1, 1, 1, 1}};
    other->RebuildData(false, -1);
    two.chart->DateAxis()->RebuildDates(-1);
    // The stamp of 16:00 falls into the daily slot of 2 January and is replaced in the series' own
    // data, so that both series find their bars under the same slot date.
    EXPECT_EQ(other->Data().Dates[0], At(2024, 1, 2));
    EXPECT_EQ(other->Data().Dates[1], At(2024, 1, 3));
}

TEST(DateAxis, IncrementalRebuildEqualsFullRebuild)
{
    struct Setting {
        TChartPeriodicity periodicity;
        int interval;
        double step; // days between bars, before the random gaps
    };
    const Setting settings[] = {{cpDaily, 0, 1},
                                {cpIntraday, 5, 5.0 / 1440},
                                {cpIntraday, 1, 1.0 / 1440},
                                {cpWeekly, 0, 7},
                                // Ticks seconds apart, also on a chart that kept the interval of
                                // its minutes: every new tick gets a slot of its own.
                                {cpTicks, 0, 7.0 / 86400},
                                {cpTicks, 1, 7.0 / 86400}};
    // The fixed seed gives the same bars on each run, so a round named in a failure can be
    // repeated.
    std::mt19937 rng(20240515);
    for (const Setting& setting : settings)
        for (int round = 0; round < 40; ++round) {
            std::uniform_int_distribution<int> gap(1, 3), length(5, 60);
            std::vector<TDateTime> bars;
            TDateTime d = At(2020, 3, 2, 9, 30);
            for (int i = length(rng); i > 0; --i) {
                bars.push_back(d);
                // Gaps of one to three steps leave holes between the bars. In the odd rounds,
                // where holidays are shown, the axis may have to fill them with slots of its own.
                d += gap(rng) * setting.step;
            }
            SeriesChart a;
            a.chart->SetPeriodicity(setting.periodicity);
            a.chart->SetInterval(setting.interval);
            a.chart->SetShowHolidays(round % 2 == 1);
            a.Load(bars);
            // Replace the newest bars or append new ones.
            std::uniform_int_distribution<int> keepDist(1, static_cast<int>(bars.size()));
            // Each third round keeps all bars and only appends. The others keep at least one bar
            // and usually replace the rest, so the loaded axis has slots that must go away.
            const size_t keep = round % 3 == 0 ? bars.size() : static_cast<size_t>(keepDist(rng));
            TDateTime changed = keep < bars.size() ? bars[keep] : NaN;
            bars.resize(keep);
            d = bars.back() + gap(rng) * setting.step;
            // The changed date has to be the earliest one where old and new bars differ. If day 10
            // is the last kept bar, the old next bar was day 12 and the new one is day 11, it
            // becomes 11. If the new one is day 13 it stays 12, because that slot must disappear.
            // The NaN test comes first, as comparing with NaN is false and would leave it NaN.
            if (IsNan(changed) || d < changed)
                changed = d;
            for (int i = length(rng) / 4 + 1; i > 0; --i) {
                bars.push_back(d);
                d += gap(rng) * setting.step;
            }
            a.Load(bars, changed);

            // The second chart loads the final bars in one go with the same settings as the first,
            // so a difference can only come from the partial rebuild.
            SeriesChart b;
            b.chart->SetPeriodicity(setting.periodicity);
            b.chart->SetInterval(setting.interval);
            b.chart->SetShowHolidays(round % 2 == 1);
            b.Load(bars);
            const std::vector<TDateTime> got = a.Slots(), want = b.Slots();
            size_t i = 0;
            // Finds the first differing slot for the failure message. The dates are compared
            // exactly here, not to the second, since both charts work from the same bars.
            while (i < got.size() && i < want.size() && got[i] == want[i])
                ++i;
            ASSERT_EQ(got, want) << "periodicity " << int(setting.periodicity) << ", round " << round
                                 << ", first difference at " << i << " of " << got.size() << "/" << want.size()
                                 << ", changed from " << changed;
        }
}

TEST(DateAxis, LabelLevelsFollowBarWidthAndPeriodicity)
{
    SeriesChart s;
    s.chart->resize(600, 200);
    std::vector<TDateTime> bars;
    for (int i = 0; i < 400; ++i)
        bars.push_back(At(2020, 1, 1) + i);
    s.chart->SetPeriodicity(cpDaily);
    s.chart->SetShowWeekends(true);
    s.Load(bars);
    TDateAxis* axis = s.chart->DateAxis();
    const QFontMetrics fm(s.chart->font());
    int previous = -1;
    // The same 600 pixels are shared by fewer and fewer days, from 1.5 pixels a day for 400 days
    // to 75 for 8. A higher level means finer labels: 0 shows years and 5 shows days.
    for (int shown : {400, 200, 100, 60, 30, 15, 8}) {
        s.chart->SetDisplayedDates(bars[0], bars[static_cast<size_t>(shown - 1)]);
        axis->ComputeScale(0, 600, false);
        const int level = axis->GetLabelLevel(fm);
        EXPECT_GE(level, previous) << shown << " days: wider bars never lower the level";
        previous = level;
    }
    EXPECT_EQ(previous, 5) << "75 pixels a day shows every day";
    s.chart->SetDisplayedDates(bars[0], bars[399]);
    axis->ComputeScale(0, 40, false);
    EXPECT_EQ(axis->GetLabelLevel(fm), 0) << "a tenth of a pixel a day shows years";

    struct Cap {
        TChartPeriodicity periodicity;
        int level;
    };
    s.chart->SetDisplayedDates(bars[0], bars[7]);
    // There is now room for a label on each bar, so the periodicity sets the limit. Coarse bars
    // stop below the daily level of 5, yearly ones at 0, while intraday and tick charts go beyond
    // it to 6 and 7.
    for (const Cap& c : {Cap{cpWeekly, 4}, Cap{cpMonthly, 3}, Cap{cpYearly, 0}, Cap{cpIntraday, 6}, Cap{cpTicks, 7}}) {
        s.chart->SetPeriodicity(c.periodicity);
        axis->ComputeScale(0, 600, false);
        EXPECT_EQ(axis->GetLabelLevel(fm), c.level) << "periodicity " << int(c.periodicity);
    }
}

TEST(DateAxis, SessionBreaksAndEmptyAxis)
{
    // This chart is made without SeriesChart. It is a Qt widget and needs the application object
    // to exist before it.
    ChartApp();
    TOrvelChart empty;
    empty.DateAxis()->RebuildDates(-1);
    EXPECT_EQ(empty.DateAxis()->GetDateCount(), 0) << "no price series: no slots";
    EXPECT_EQ(empty.DateAxis()->DateToX(false, 45000), 0) << "no columns before a paint";
    EXPECT_EQ(empty.DateAxis()->GetFirstDate(), 0);
    SeriesChart s;
    TDateAxis* axis = s.chart->DateAxis();
    // The later date comes first and the slot before it second. A 0 there means there is no slot
    // before, which is no break. A new day is one, but a gap of four hours within a day is not.
    EXPECT_FALSE(axis->IsSessionBreak(false, At(2024, 5, 15, 10), 0));
    EXPECT_TRUE(axis->IsSessionBreak(false, At(2024, 5, 16, 9, 30), At(2024, 5, 15, 16)));
    EXPECT_FALSE(axis->IsSessionBreak(false, At(2024, 5, 15, 14), At(2024, 5, 15, 10))) << "no second session";
}

TEST(DateAxis, LabelsEndInsideTheAxis)
{
    SeriesChart s;
    s.chart->resize(600, 200);
    s.chart->SetPeriodicity(cpDaily);
    s.chart->SetRightAxisWidth(0);
    // White text and black lines on a black image: a bright pixel can only come from a label. With
    // no right axis width, the image's last column is also the end of the date axis.
    s.chart->SetXAxisTextColor(clWhite);
    s.chart->SetAxisLinesColor(clBlack);
    std::vector<TDateTime> bars;
    for (int i = 0; i < 120; ++i)
        bars.push_back(At(2024, 1, 1) + i);
    s.Load(bars);
    TDateAxis* axis = s.chart->DateAxis();
    // At every width some label stands near the right end: none is cut.
    int cut = 0;
    for (int width = 200; width < 600; width += 2) {
        QImage image(width, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            axis->PaintTo(painter, image.rect(), pmScreen);
        }
        bool inked = false;
        // One bright pixel in the last column means a label runs up to or over the edge. The
        // threshold lets faint antialiasing pass.
        for (int y = 2; y < 30 && !inked; ++y)
            inked = qGray(image.pixel(width - 1, y)) > 60;
        cut += inked ? 1 : 0;
    }
    EXPECT_EQ(cut, 0) << "labels run past the axis's right end";
}

TEST(DateAxis, EveryDayOfAnIntradayAxisGetsItsDate)
{
    SeriesChart s;
    s.chart->resize(600, 200);
    s.chart->SetPeriodicity(cpIntraday);
    s.chart->SetInterval(1);
    // An hour of minutes at the end of one day and at the start of the next.
    std::vector<TDateTime> bars;
    // The first day ends with 20:00 to 20:59 and the second starts with 14:30 to 15:29, so the
    // second date belongs to slot 60, in the middle of the time labels.
    for (int i = 0; i < 60; ++i)
        bars.push_back(At(2024, 5, 14, 20, i));
    for (int i = 0; i < 60; ++i)
        bars.push_back(At(2024, 5, 15, 14, 30) + i / 1440.0);
    s.Load(bars);
    TDateAxis* axis = s.chart->DateAxis();
    // Wherever the day's first slot falls among the time labels, its date is
    // shown on it or on a slot soon after.
    for (int width = 300; width < 700; width += 5) {
        SCOPED_TRACE(width);
        QImage image(width, 30, QImage::Format_RGB32);
        // The painter is declared after the image and so destroyed before it, as Qt requires of a
        // painter and its device.
        QPainter painter(&image);
        axis->PaintTo(painter, image.rect(), pmScreen);
        int dates = 0;
        // Time labels contain a colon, so a label without one is counted as a date. Two days must
        // give exactly two, neither a missing date nor a repeated one.
        for (const auto& [x, text] : axis->Labels())
            dates += text.contains(QLatin1Char(':')) ? 0 : 1;
        EXPECT_EQ(dates, 2) << "a day without its date";
    }
}

// Labels kept from an earlier paint are those of its font and format: after a
// change the axis places the labels a fresh chart places.
TEST(DateAxis, LabelsFollowAChangeOfFontOrFormat)
{
    struct Look {
        int pixelSize;
        QLocale locale;
    };
    // Small and large differ only in the font size, small and English only in the locale, so each
    // pair below changes one thing.
    const Look small{9, QLocale(QLocale::German)}, large{22, QLocale(QLocale::German)},
        english{9, QLocale(QLocale::English, QLocale::UnitedStates)};
    std::vector<TDateTime> bars;
    // The bars run from 13:00 to 15:29, afternoon times that German writes as 13:00 and US English
    // as 1:00 PM.
    for (int i = 0; i < 150; ++i)
        bars.push_back(At(2024, 5, 14, 13, 0) + i / 1440.0);
    // Paints one chart in each look in turn and returns the labels of the last paint. With a
    // single look the chart is fresh, with two the second paint meets what the first one left
    // behind.
    const auto labels = [&bars](std::vector<Look> looks) {
        // A default QLocale is a copy of the current default locale. It is put back at the end,
        // because the default belongs to the whole process and would change the text in later
        // tests.
        const QLocale saved;
        SeriesChart s;
        s.chart->resize(600, 200);
        s.chart->SetPeriodicity(cpIntraday);
        s.chart->SetInterval(1);
        s.Load(bars);
        std::vector<std::pair<int, QString>> out;
        for (const Look& look : looks) {
            QFont font = s.chart->font();
            font.setPixelSize(look.pixelSize);
            s.chart->setFont(font);
            QLocale::setDefault(look.locale);
            QImage image(600, 30, QImage::Format_RGB32);
            QPainter painter(&image);
            s.chart->DateAxis()->PaintTo(painter, image.rect(), pmScreen);
            out = s.chart->DateAxis()->Labels();
        }
        QLocale::setDefault(saved);
        return out;
    };
    for (const auto& [from, to] : {std::pair{small, large}, std::pair{large, small}, std::pair{small, english}}) {
        SCOPED_TRACE(std::to_string(to.pixelSize) + ' ' + to.locale.name().toStdString());
        const auto fresh = labels({to});
        // If both looks gave the same labels, the comparison below would pass even with labels
        // left from the first look.
        EXPECT_NE(fresh, labels({from})) << "the looks do not differ";
        EXPECT_EQ(labels({from, to}), fresh);
    }
}
