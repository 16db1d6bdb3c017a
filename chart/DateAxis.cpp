#include "chart/DateAxis.h"

#include "base/HashList.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxisHost.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/MainChart.h"
#include "chart/SymbolDataList.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr double OneSecond = 1.0 / SecsPerDay;
constexpr double LastSecondOfDay = 86399.0 / SecsPerDay;

// A stamp exactly at midnight moves to 23:59:59 of that day.
TDateTime EndOfDayAtMidnight(TDateTime Date) { return Date == std::floor(Date) ? Date + LastSecondOfDay : Date; }

// Day plus M minutes and 59 seconds; minutes beyond the day run into the next.
TDateTime MinuteStamp(TDateTime Day, int M) { return Day + (static_cast<double>(M) * 60 + 59) / SecsPerDay; }

int MinuteOfDay(TDateTime Date)
{
    int h, m, s, ms;
    DecodeTime(Date, h, m, s, ms);
    return h * 60 + m;
}

bool IsWeekend(TDateTime Date)
{
    const int dow = DayOfWeek(Date);
    return dow == 1 || dow == 7;
}

int WeekNumber(TDateTime Date) { return (static_cast<int>(std::floor(Date)) - (DayOfWeek(Date) - 1)) / 7; }

// The zone of a display or exchange zone setting: -1 is the computer's zone
// as the base library finds it, never the process's own setting.
int32_t ZoneId(int Zone) { return Zone == -1 ? LocalTimeZoneId() : Zone; }

// The short date format without the year, and the short time format.
QString DateLabelFormat()
{
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    f.remove(QLatin1Char('y'), Qt::CaseInsensitive);
    QString out;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        const bool separator = !c.isLetter() && c != QLatin1Char('\'');
        if (separator && (out.isEmpty() || i == f.size() - 1 || !out.back().isLetter()))
            continue;
        out += c;
    }
    while (!out.isEmpty() && !out.back().isLetter())
        out.chop(1);
    return out;
}

// The locale's short time format without seconds: labels mark minutes, and
// slots stamped at a minute's last second would read ":59".
QString TimeLabelFormat()
{
    QString f = QLocale().timeFormat(QLocale::ShortFormat).trimmed();
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApP ]?s+"));
    f.remove(seconds);
    return f.trimmed();
}

} // namespace

TDateAxis::TDateAxis(IChartAxisHost& Host, TChartViewport& Viewport)
    : FHost(Host), FViewport(Viewport), FPeriodCache(std::make_unique<THashList>(Crc32Hash))
{
    FPeriodCache->SetOwnsObjects<TDateTime>(true);
}

TDateAxis::~TDateAxis() = default;

bool TDateAxis::VolumeWidth() const { return FHost.VolumeWidthSlots(); }

double TDateAxis::SlotWeight(int Index) const
{
    return FHost.SlotWeight(FViewport.Dates()[static_cast<size_t>(Index)]);
}

void TDateAxis::ComputeScale(int PlotLeft, int PlotRight, bool UseCache)
{
    FViewport.ComputeColumns(PlotLeft, PlotRight, UseCache, [this](int Index) { return SlotWeight(Index); },
                             VolumeWidth(), FHost.Periodicity() == cpDaily);
}

int TDateAxis::GetLabelLevel(const QFontMetrics& Metrics) const
{
    static const int limits[] = {7, 0, 1, 3, 4, 5, 6};
    const TChartPeriodicity p = FHost.Periodicity();
    int level;
    const double barWidth = FViewport.BarWidth();
    if (p == cpTicks) {
        level = 7;
    } else if (p == cpIntraday) {
        level = 6;
    } else if (p == cpQuarterly) {
        level = Round(barWidth * 60) >= Metrics.horizontalAdvance(QStringLiteral("Q8")) + 4 ? 1 : 0;
    } else {
        int widestMonth = 0;
        for (int m = 1; m <= 12; ++m)
            widestMonth = std::max(widestMonth, Metrics.horizontalAdvance(ShortMonthName(m)));
        const int twoDigits = Metrics.horizontalAdvance(QStringLiteral("88")) + 4;
        level = 0;
        if (Round(barWidth * 20) >= Metrics.horizontalAdvance(QStringLiteral("W")) + 4) {
            level = 2;
            if (Round(barWidth * 20) >= widestMonth + 4) {
                level = 3;
                if (Round(barWidth * 5) >= twoDigits) {
                    level = 4;
                    if (Round(barWidth) >= twoDigits)
                        level = 5;
                }
            }
        }
    }
    return std::min(level, limits[p]);
}

// Periods ------------------------------------------------------------------------

void TDateAxis::PeriodEnd(TDateTime& Date, bool& Shown, int Interval, TChartPeriodicity Periodicity) const
{
    Shown = FHost.ShowHolidays();
    int y, m, d;
    DecodeDate(Date, y, m, d);
    switch (Periodicity) {
    case cpYearly: Date = EncodeDate(y, 12, 31); break;
    case cpQuarterly: {
        const int last = (m - 1) / 3 * 3 + 3;
        Date = EncodeDate(y, last, DaysInMonth(y, last));
        break;
    }
    case cpMonthly: Date = EncodeDate(y, m, DaysInMonth(y, m)); break;
    case cpWeekly: Date = FridayOfWeek(Date); break;
    case cpDaily:
        Date = DateOf(Date);
        if (IsWeekend(Date))
            Shown = FHost.ShowWeekends();
        break;
    case cpIntraday: {
        int minute = MinuteOfDay(Date);
        if (FHost.Interval() != 0 && Interval > 0)
            minute = Interval * (minute / Interval) + Interval - 1;
        Date = MinuteStamp(DateOf(Date), minute);
        Shown = false;
        break;
    }
    case cpTicks: Shown = true; break;
    }
    Date = EndOfDayAtMidnight(Date);
}

void TDateAxis::NextPeriodEnd(TDateTime& Date, bool& Shown, int Interval, TChartPeriodicity Periodicity)
{
    TDateTime* cached = nullptr;
    TDateTime next;
    if (FPeriodCache->FindBufObject(&Date, sizeof Date, cached)) {
        next = *cached;
    } else {
        int y, m, d;
        DecodeDate(Date, y, m, d);
        switch (Periodicity) {
        case cpYearly: next = EncodeDate(y + 1, 12, 31); break;
        case cpQuarterly: {
            int month = (m + 2) / 3 * 3 + 3;
            if (month > 12) {
                month -= 12;
                ++y;
            }
            next = EncodeDate(y, month, DaysInMonth(y, month));
            break;
        }
        case cpMonthly: {
            if (++m > 12) {
                m = 1;
                ++y;
            }
            next = EncodeDate(y, m, DaysInMonth(y, m));
            break;
        }
        case cpWeekly: next = FridayOfWeek(Date) + 7; break;
        case cpDaily: next = DateOf(Date) + 1; break;
        default:
            if (FHost.Interval() != 0 && Interval > 0) {
                int minute = MinuteOfDay(Date) + Interval;
                minute = Interval * (minute / Interval) + Interval - 1;
                next = MinuteStamp(DateOf(Date), minute);
            } else {
                next = Date + OneSecond;
            }
            break;
        }
        next = EndOfDayAtMidnight(next);
        FPeriodCache->AddBuf(&Date, sizeof Date, new TDateTime(next));
    }
    Shown = FHost.ShowHolidays();
    if (Periodicity == cpDaily && IsWeekend(next))
        Shown = FHost.ShowWeekends();
    else if (Periodicity == cpIntraday || Periodicity == cpTicks)
        Shown = false;
    Date = next;
}

void TDateAxis::ClearPeriodCache() { FPeriodCache->Clear(); }

bool TDateAxis::IsSessionBreak(bool EndOfDay, TDateTime Date, TDateTime PrevDate) const
{
    if (PrevDate == 0)
        return false;
    TChartDataSource* source = FHost.MainDataSource();
    if (source && source->GetExchangeTimeZone() >= 0) {
        const int32_t from = ZoneId(source->GetTimeZone());
        const int32_t to = source->GetExchangeTimeZone();
        Date = ConvertZoneTime(from, to, Date);
        PrevDate = ConvertZoneTime(from, to, PrevDate);
    }
    if (std::floor(Date) != std::floor(PrevDate))
        return true;
    if (EndOfDay || !source || !source->HasSecondSession())
        return false;
    const double r = source->GetSecondSessionStart() / 1440.0;
    return TimeOf(PrevDate) <= r && TimeOf(Date) > r;
}

// The first slot and the first displayed one start every period; for the
// others Starts compares the slot's date with the previous slot's.
template <class F> bool TDateAxis::StartsPeriod(int Index, F&& Starts) const
{
    const TDateTime date = GetDate(Index);
    if (Index == 0 || date == FViewport.DisplayedFirst())
        return true;
    return Starts(date, GetDate(Index - 1));
}

bool TDateAxis::IsMonthStart(int Index) const
{
    return StartsPeriod(Index, [](TDateTime date, TDateTime previous) {
        int y, m, d, py, pm, pd;
        DecodeDate(date, y, m, d);
        DecodeDate(previous, py, pm, pd);
        return d == 1 || pm != m || py != y;
    });
}

bool TDateAxis::IsWeekStart(int Index) const
{
    return StartsPeriod(Index, [](TDateTime date, TDateTime previous) {
        return DayOfWeek(date) == 1 || DayOfWeek(previous) >= DayOfWeek(date);
    });
}

bool TDateAxis::IsYearStart(int Index) const
{
    return StartsPeriod(Index, [](TDateTime date, TDateTime previous) {
        int y, m, d, py, pm, pd;
        DecodeDate(date, y, m, d);
        DecodeDate(previous, py, pm, pd);
        return py < y;
    });
}

// Rebuilding ------------------------------------------------------------------------

void TDateAxis::RebuildDates(TDateTime FromDate)
{
    std::vector<TDateTime>& dates = FViewport.Dates();
    if (FHost.IsReading())
        return;
    const bool ticks = FHost.Periodicity() == cpTicks;
    const TChartPeriodicity periodicity = ticks ? cpIntraday : FHost.Periodicity();
    const int interval = ticks ? 1 : FHost.Interval();
    TMainChart* main = FHost.MainSeries();
    const bool nonTime = FHost.NonTimeSlots();

    std::vector<TMainChart*> series = FHost.PriceSeries();
    if (series.empty())
        return;
    // A series without bars counts with the end of its requested range, or
    // now when that lies ahead (the newest bars are asked for up to
    // tomorrow): an empty axis never starts in the future.
    const TDateTime nowLocal = UTCToZoneTime(ZoneId(FHost.TimeZone()), NowUTC());
    TDateTime start = NaN, end = NaN;
    int lastBarsLimit = 0;
    for (TMainChart* s : series) {
        const TSymbolDataList& data = s->Data();
        const TDateTime until = std::min(s->LoadedLast(), nowLocal);
        const TDateTime first = data.Count() > 0 ? data.GetFirstDate() : until;
        const TDateTime last = data.Count() > 0 ? data.GetLastDate() : until;
        if (data.Count() > 0 || first > 0) {
            start = IsNan(start) ? first : std::min(start, first);
            end = IsNan(end) ? last : std::max(end, last);
        }
        if (s->LastAvailable())
            lastBarsLimit = std::max(lastBarsLimit, s->LastBars());
    }
    const int margin = FHost.Margin();
    if (lastBarsLimit == 0)
        lastBarsLimit = INT_MAX - margin;
    if (IsNan(start))
        start = nowLocal;
    if (IsNan(end))
        end = nowLocal;
    // Converted columns start at their first column; the requested range
    // may begin long before it.
    if (nonTime)
        start = main->Data().Count() > 0 ? main->Data().GetFirstDate() : main->LoadedFirst();
    if (main) {
        const auto it = std::find(series.begin(), series.end(), main);
        if (it != series.end())
            std::rotate(series.begin(), it, it + 1);
    }

    // The future slots of the last build are dropped; they are rebuilt.
    std::vector<TDateTime> future;
    if (GetDateCount() >= margin) {
        future.assign(dates.end() - margin, dates.end());
        dates.resize(dates.size() - static_cast<size_t>(margin));
    }
    TDateTime slot;
    const bool incremental = !(nonTime || FromDate < 0 || dates.empty() || FromDate < dates.front());
    if (!incremental) {
        slot = start;
        dates.clear();
    } else {
        int index;
        LocateDate(index, FromDate);
        if (index < GetDateCount()) {
            slot = dates[static_cast<size_t>(index)];
            dates.resize(static_cast<size_t>(index));
        } else {
            // Ticks take their own dates as slots: a new tick may lie before
            // the first future slot (a minute's end when the chart keeps an
            // interval), and would otherwise share that slot with the next.
            slot = future.empty() || ticks ? FromDate : future.front();
        }
    }
    // A changed bar may lie before the slot that now holds its period (an
    // empty slot of that day): the cursors start at the changed date then.
    const TDateTime firstBar = incremental ? std::min(slot, FromDate) : slot;
    std::vector<int> cursor(series.size());
    for (size_t k = 0; k < series.size(); ++k)
        series[k]->Data().FindDate(firstBar, cursor[k]);
    // Ticks have no empty periods: only their own dates are slots.
    bool shown = !ticks;
    if (!ticks) {
        bool ignored;
        PeriodEnd(end, ignored, interval, periodicity);
        PeriodEnd(slot, shown, interval, periodicity);
    }
    end = std::min(end, NowUTC() + 1);

    while (slot <= end) {
        // Every series is compared with the period's stamp; the first bar
        // found (the main series' when it has one) gives the slot its date.
        const TDateTime stamp = slot;
        bool found = false;
        for (size_t k = 0; k < series.size(); ++k) {
            TSymbolDataList& data = series[k]->Data();
            const int c = cursor[k];
            if (c < data.Count() && data.Dates[static_cast<size_t>(c)] <= stamp) {
                // Bars of the other series take the main series' slot.
                if (found)
                    data.Dates[static_cast<size_t>(c)] = slot;
                else
                    slot = data.Dates[static_cast<size_t>(c)];
                found = true;
                ++cursor[k];
            }
        }
        if (found || shown)
            AddDate(slot);
        TDateTime next;
        if (nonTime) {
            const TSymbolDataList& data = series.front()->Data();
            if (cursor.front() >= data.Count())
                break;
            next = data.Dates[static_cast<size_t>(cursor.front())];
        } else if (ticks) {
            next = NaN;
            for (size_t k = 0; k < series.size(); ++k) {
                const TSymbolDataList& data = series[k]->Data();
                for (int c = cursor[k]; c < data.Count(); ++c)
                    if (data.Dates[static_cast<size_t>(c)] > slot) {
                        const TDateTime d = data.Dates[static_cast<size_t>(c)];
                        next = IsNan(next) ? d : std::min(next, d);
                        break;
                    }
            }
            if (IsNan(next))
                break;
        } else {
            next = slot;
            NextPeriodEnd(next, shown, interval, periodicity);
        }
        if (next == slot)
            throw Exception("!!!!");
        slot = next;
    }
    if (periodicity == cpIntraday && FHost.Interval() == 0 && !ticks)
        NextPeriodEnd(slot, shown, interval, periodicity);
    // A loop that ended on its last slot (no next bar) starts the future after it.
    while (!dates.empty() && slot <= dates.back())
        NextPeriodEnd(slot, shown, interval, periodicity);
    for (int i = 0; i < margin; ++i) {
        AddDate(slot);
        NextPeriodEnd(slot, shown, interval, periodicity);
    }
    const size_t keep = static_cast<size_t>(lastBarsLimit) + static_cast<size_t>(margin);
    if (dates.size() > keep)
        dates.erase(dates.begin(), dates.end() - static_cast<long>(keep));
    FHost.SlotsRebuilt();
}

// Painting -------------------------------------------------------------------------

struct TDateAxis::TLabelCache {
    struct TLabel {
        QString Text;
        int Width = 0;
        QStaticText Static; // laid out when first drawn
    };
    QFont Font;
    QString DateFormat, TimeFormat;
    std::unordered_map<int, TLabel> Dates; // by day
    std::unordered_map<int, TLabel> Times; // by millisecond of the day

    // Labels of another font or format are dropped; so are all of them once
    // there are many (a tick chart's times).
    void Use(const QFont& F, const QString& Date, const QString& Time)
    {
        if (Font != F || DateFormat != Date || TimeFormat != Time || Dates.size() + Times.size() > 4096) {
            Font = F;
            DateFormat = Date;
            TimeFormat = Time;
            Dates.clear();
            Times.clear();
        }
    }
    template <class Format>
    static const TLabel& Get(std::unordered_map<int, TLabel>& Labels, int Key, const QFontMetrics& Metrics, Format&& F)
    {
        auto [it, added] = Labels.try_emplace(Key);
        if (added) {
            it->second.Text = F();
            it->second.Width = it->second.Text.isEmpty() ? 0 : Metrics.horizontalAdvance(it->second.Text);
            it->second.Static.setText(it->second.Text);
            it->second.Static.setTextFormat(Qt::PlainText);
        }
        return it->second;
    }
};

void TDateAxis::PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    const std::vector<TDateTime>& dates = FViewport.Dates();
    const std::vector<int>& columns = FViewport.Columns();
    if (dates.empty())
        return;
    Canvas.save();
    const QPen linePen(ColorToQColor(ColorForPaintMode(FHost.AxisLinesColor(), Mode)), 1);
    Canvas.setPen(linePen);
    const int top = Rect.top();
    const int height = Rect.height();
    Canvas.drawLine(Rect.left(), top, Rect.right(), top);
    int plotLeft = Rect.left();
    if (FHost.LeftZoneWidth() > 0) {
        plotLeft += FHost.LeftZoneWidth();
        Canvas.drawLine(plotLeft, top, plotLeft, Rect.bottom());
    }
    plotLeft += 2;
    int plotRight = Rect.left() + Rect.width() - 1;
    if (FHost.RightZoneWidth() > 0) {
        plotRight -= FHost.RightZoneWidth();
        Canvas.drawLine(plotRight, top, plotRight, Rect.bottom());
    }
    plotRight -= 2;
    const QFont font = FHost.AxisFont();
    Canvas.setFont(font);
    const QFontMetrics fm(font);
    const QColor textColor = ColorToQColor(ColorForPaintMode(FHost.XAxisTextColor(), Mode));
    const int gap = fm.horizontalAdvance(QStringLiteral("000"));

    FGrid.clear();
    FSessionBreaks.clear();
    FLabels.clear();
    const int first = FViewport.FirstIndex();
    const int last = std::min(FViewport.LastIndex(), GetDateCount() - 1);
    if (last < first) {
        Canvas.restore();
        return;
    }
    ComputeScale(plotLeft, plotRight, true);
    if (last - first + 1 < 2 || !FHost.HasMainSeries()) {
        Canvas.restore();
        return;
    }
    const int level = GetLabelLevel(fm);
    const bool normal = !FHost.NonTimeSlots();
    const int count = last - first + 1;

    // The columns of the next day, week, month and year boundary of each slot.
    // Each slot's date decoded once.
    struct TSlotDate {
        int Year, Month, Day, Week;
    };
    std::vector<TSlotDate> calendar(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TDateTime d = dates[static_cast<size_t>(first + i)];
        TSlotDate& c = calendar[static_cast<size_t>(i)];
        DecodeDate(d, c.Year, c.Month, c.Day);
        c.Week = WeekNumber(d);
    }
    std::vector<int> nextDay(count), nextWeek(count), nextMonth(count), nextYear(count);
    {
        int day = plotRight, week = plotRight, month = plotRight, year = plotRight;
        for (int i = count - 1; i >= 0; --i) {
            nextDay[i] = day;
            nextWeek[i] = week;
            nextMonth[i] = month;
            nextYear[i] = year;
            if (i == 0)
                break;
            const TDateTime d = dates[static_cast<size_t>(first + i)];
            const TDateTime p = dates[static_cast<size_t>(first + i - 1)];
            const TSlotDate& c = calendar[static_cast<size_t>(i)];
            const TSlotDate& pc = calendar[static_cast<size_t>(i - 1)];
            const int x = columns[static_cast<size_t>(i)];
            if (std::floor(d) != std::floor(p))
                day = x;
            if (c.Week != pc.Week)
                week = x;
            if (c.Month != pc.Month || c.Year != pc.Year)
                month = x;
            if (c.Year != pc.Year)
                year = x;
        }
    }
    const QString dateFormat = level >= 6 ? DateLabelFormat() : QString();
    const QString timeFormat = level >= 6 ? TimeLabelFormat() : QString();
    const bool endOfDay = FHost.SessionBreaksMode() == sbEndOfDay;
    if (!FLabelCache)
        FLabelCache = std::make_unique<TLabelCache>();
    TLabelCache& labels = *FLabelCache;
    labels.Use(font, dateFormat, timeFormat);
    const bool raster = Canvas.paintEngine() && Canvas.paintEngine()->type() == QPaintEngine::Raster;
    // Ticks filled as one-pixel columns, a run of them at a time: drawn
    // before the next label, as they were drawn one by one.
    const bool tickFills = FillsMatchThinLines(Canvas) && linePen.color().alpha() == 255;
    std::vector<QRect> ticks;
    const auto drawTicks = [&] {
        if (ticks.empty())
            return;
        Canvas.setPen(Qt::NoPen);
        Canvas.setBrush(linePen.color());
        Canvas.drawRects(ticks.data(), static_cast<int>(ticks.size()));
        ticks.clear();
    };

    // The first visible slot may be labelled right at the plot's left edge.
    int room = plotLeft - 5;
    int lastTick = -10, lastGrid = -10;
    // A tick chart's future slots are minutes still to come, not ticks:
    // they get no time labels.
    const int firstFuture = level == 7 ? GetDateCount() - FHost.Margin() : INT_MAX;
    int prevYear = 0, prevQuarter = 0, prevMonth = 0, prevWeek = 0;
    double prevDay = NaN, lastLabelDay = NaN;
    int prevMinute = -1;
    TDateTime prevDate = 0;
    for (int i = 0; i < count; ++i) {
        const TDateTime date = dates[static_cast<size_t>(first + i)];
        const int x = columns[static_cast<size_t>(i)];
        const TSlotDate& c = calendar[static_cast<size_t>(i)];
        const int y = c.Year, m = c.Month, d = c.Day;
        const int quarter = (m - 1) / 3 + 1;
        const int week = c.Week;
        const double day = std::floor(date);
        const int minute = static_cast<int>(std::floor(date * MinsPerDay + 1e-7));
        QString label;
        int labelWidth = -1; // measured when known
        const QStaticText* laidOut = nullptr;
        int tick = 0;
        int limit = nextYear[i];
        bool dateLabel = false;
        bool gridAllowed = false;
        if (level >= 6) {
            gridAllowed = true;
            const bool newDay = i == 0 || day != lastLabelDay;
            const bool minuteChanged = minute != prevMinute;
            auto timeLabel = [&] {
                // A QTime and a QDate format without the zone lookups of a QDateTime.
                int hh, mm, ss, ms;
                DecodeTime(date, hh, mm, ss, ms);
                const TLabelCache::TLabel& l =
                    TLabelCache::Get(labels.Times, ((hh * 60 + mm) * 60 + ss) * 1000 + ms, fm,
                                     [&] { return QTime(hh, mm, ss, ms).toString(timeFormat); });
                label = l.Text;
                labelWidth = l.Width;
                laidOut = &l.Static;
                tick = x + labelWidth + 4 < nextDay[i] ? height / 2 : height / 4;
            };
            if (x < room) {
                if (level == 6 || minuteChanged)
                    tick = height / 4;
            } else if (newDay) {
                const TLabelCache::TLabel& l = TLabelCache::Get(labels.Dates, static_cast<int>(day), fm,
                                                                [&] { return QDate(y, m, d).toString(dateFormat); });
                label = l.Text;
                labelWidth = l.Width;
                laidOut = &l.Static;
                tick = height;
                dateLabel = true;
            } else if (level == 7 ? minuteChanged && first + i < firstFuture : x > lastTick + 5) {
                timeLabel();
            }
            if (IsSessionBreak(endOfDay, date, prevDate))
                FSessionBreaks.push_back(endOfDay ? x : x - static_cast<int>(Round(FViewport.UnitWidth())));
        } else if (i == 0 || y != prevYear) {
            if (x >= room) {
                tick = height;
                label = QString::number(y);
            } else {
                tick = height / 4;
            }
            limit = plotRight;
            gridAllowed = level < 2 || IsMonthStart(first + i) || i == 0;
        } else if (level == 1 && quarter != prevQuarter) {
            if (x >= room) {
                tick = height / 2;
                label = QStringLiteral("Q") + QString::number(quarter);
            } else {
                tick = height / 4;
            }
        } else if (m != prevMonth) {
            tick = level < 3 || x < room ? height / 4 : height / 2;
            if (level >= 1 && x >= room) {
                label = ShortMonthName(m);
                if (level == 2)
                    label = label.left(1);
            }
            if (normal)
                limit = nextMonth[i];
            gridAllowed = true;
        } else if (week != prevWeek && level >= 3) {
            tick = height / 4;
            if (level >= 4)
                label = QString::number(d);
            if (normal)
                limit = nextMonth[i];
            gridAllowed = true;
        } else if (day != prevDay && level == 5) {
            tick = height / 4;
            label = QString::number(d);
            if (normal)
                limit = nextWeek[i];
            gridAllowed = true;
        }
        const int w = labelWidth >= 0 ? labelWidth : label.isEmpty() ? 0 : fm.horizontalAdvance(label);
        // A label that would run past the axis's right end is left out, not
        // cut off.
        const bool fits = x + 2 + w + 2 <= Rect.left() + Rect.width();
        // Below the year level a label leaves room for the next year's
        // number, which would otherwise be lost when zoomed in.
        const bool yearLabel = level < 6 && tick == height;
        const bool clearOfYear = yearLabel || level >= 6 || nextYear[i] >= plotRight || x + w + 4 + 5 <= nextYear[i];
        const bool drawLabel =
            !label.isEmpty() && fits && clearOfYear && x >= room + 5 && (x + w + 4 < limit || tick >= height / 2);
        bool ticked = false;
        if (tick > 0 && (x > lastTick + 1 || tick == height)) {
            if (tickFills) {
                ticks.emplace_back(x, top, 1, tick / 2 + 1);
            } else {
                Canvas.setPen(linePen);
                Canvas.drawLine(x, top, x, top + tick / 2);
            }
            ticked = true;
            if (tick > 4)
                lastTick = x;
        }
        // A day counts as labelled once its date is drawn: a date left out for
        // want of room goes to the next slot that has it.
        if (drawLabel && dateLabel)
            lastLabelDay = day;
        if (drawLabel) {
            FLabels.emplace_back(x, label);
            drawTicks();
            Canvas.setPen(textColor);
            // A line of the font high: on paper a label is taller than
            // on the screen, and drawText clips to its rectangle. On an
            // image a label kept from an earlier paint is drawn as laid out
            // then, the same glyphs without shaping them again.
            if (laidOut && raster)
                Canvas.drawStaticText(QPoint(x + 2, top + 4), *laidOut);
            else
                Canvas.drawText(QRect(x + 2, top + 4, std::max(plotRight - x - 2, w), fm.height()),
                                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
            room = x + w + 4;
        }
        if (gridAllowed && x > lastGrid + gap && ticked && tick >= height / 2) {
            FGrid.push_back(x);
            lastGrid = x;
        }
        prevYear = y;
        prevQuarter = quarter;
        prevMonth = m;
        prevWeek = week;
        prevDay = day;
        prevMinute = minute;
        prevDate = date;
    }
    drawTicks();
    Canvas.restore();
}

// The chart's vertical grid ----------------------------------------------------------

void TDateAxis::LookChanged()
{
    FHost.AxisLookChanged();
}

void TDateAxis::SetShowLines(bool Value)
{
    if (Value != FShowLines) {
        FShowLines = Value;
        LookChanged();
    }
}

void TDateAxis::SetLinesColor(TColor Value)
{
    if (Value != FLinesColor) {
        FLinesColor = Value;
        LookChanged();
    }
}

void TDateAxis::SetLinesStyle(TPenStyle Value)
{
    if (Value != FLinesStyle) {
        FLinesStyle = Value;
        LookChanged();
    }
}
