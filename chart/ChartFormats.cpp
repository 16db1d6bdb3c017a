/*
 * Merges the bars of a price series into the lines, columns or bricks of the styles that do not
 * plot one bar per period. ConvertBars resets both outputs and passes them to one converter, which
 * walks the bars once in order, appends finished items and flags one bar for each item, so that
 * flags and items pair up by position. Kagi and point and figure hold an open item that is written
 * only when the price turns or the bars end; the other two write an item as soon as a bar makes
 * it.
 */
#include "chart/ChartFormats.h"

#include "chart/SymbolDataList.h"

#include <algorithm>
#include <cmath>

TChartFormat FormatOfStyle(TChartStyle Style)
{
    switch (Style) {
    case csPointAndFigure: return lfPointAndFigure;
    case csKagi: return lfKagi;
    case csThreeLineBreak: return lfTreeLineBrak;
    case csRenko: return lfRenko;
    default: return lfNormal;
    }
}

bool StyleIsEquivolume(TChartStyle Style)
{
    return Style == csCandleVolume || Style == csEquiVolume;
}

namespace {

// The first of close, high, low, open above 0; else the previous price.
double BarPrice(const TSymbolDataList& Data, int Bar, double Previous)
{
    const size_t i = static_cast<size_t>(Bar);
    // A list without opens supplies 0.0 here, which the test rejects, so Data.Open is not indexed.
    // NaN fails the test too.
    for (double p : {Data.Close[i], Data.High[i], Data.Low[i], Data.HasOpen() ? Data.Open[i] : 0.0})
        if (p > 0)
            return p;
    return Previous;
}

// The open line runs from lineStart to extreme. A price further in its direction moves extreme;
// one against it by at least Reversal closes the line and starts the opposite one from that
// extreme.
void ConvertKagi(const TSymbolDataList& Data, TKagiMethod Method, double Reversal, TChartFormatItems& Items,
                 std::vector<bool>& Stays)
{
    int direction = 0;
    double lineStart = 0, extreme = 0, priorHigh = 1.7E308, priorLow = -1.7E308, p = 0;
    bool thick = true;
    auto closeLine = [&]() {
        TChartFormatItem item;
        item.Start = lineStart;
        item.End = extreme;
        item.Thick = thick;
        // Thickness flips where a thin rising line passes the previous line's high or a thick
        // falling one its low. After a line from 12 to 9, a thin line from 9 to 14 switches at 12
        // and leaves the next line thick.
        item.SwitchPrice = item.End;
        if (item.End > item.Start && item.End > priorHigh && !thick)
            item.SwitchPrice = priorHigh;
        else if (item.End < item.Start && item.End < priorLow && thick)
            item.SwitchPrice = priorLow;
        if (item.SwitchPrice != item.End)
            thick = !thick;
        Items.push_back(item);
        priorLow = std::min(item.End, item.Start);
        priorHigh = std::max(item.End, item.Start);
        lineStart = extreme;
    };
    for (int bar = 0; bar < Data.Count(); ++bar) {
        p = BarPrice(Data, bar, p);
        if (bar == 0) {
            direction = 1;
            lineStart = extreme = p;
            // With these limits neither test in closeLine can pass, so the first line keeps one
            // thickness.
            priorLow = -1.7E308;
            priorHigh = 1.7E308;
            Stays[0] = true;
        }
        const double c = p - extreme;
        if ((direction > 0 && c >= 0) || (direction < 0 && c < 0)) {
            extreme = p;
            continue;
        }
        // In percent mode a Reversal of 3 turns a line with extreme 100 at 97, as 3 * 100 / 100 >=
        // 3. An extreme of 0 has no percentage and does not turn.
        const bool reversal = Method == kmPercent
                                  ? (extreme != 0 && std::fabs(c) * 100 / std::fabs(extreme) >= Reversal)
                                  : std::fabs(c) >= Reversal;
        if (!reversal)
            continue;
        // Reads the old extreme, so it must run before extreme takes the reversal price.
        closeLine();
        extreme = p;
        direction = -direction;
        Stays[static_cast<size_t>(bar)] = true;
    }
    if (Data.Count() > 0)
        closeLine();
}

// The whole boxes in Move (truncated), within [-MaxBoxCount, MaxBoxCount]
// whatever the box, so no conversion to int overflows.
int BoxCount(double Moves)
{
    // Neither clamping nor the conversion to int is defined for NaN.
    if (std::isnan(Moves))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(Moves), -double(MaxBoxCount), double(MaxBoxCount)));
}

// A rising column grows on highs, a falling one on lows. The other end of the bar counts only when
// the column does not grow, so a bar that could do both just extends it.
void ConvertPointAndFigure(const TSymbolDataList& Data, double Box, int Reversal, TChartFormatItems& Items,
                           std::vector<bool>& Stays)
{
    // Negated so that NaN returns as well; Items stays empty and no bar is flagged.
    if (!(Box > 0))
        return;
    int direction = 0;
    double columnStart = 0, columnEnd = 0;
    auto down = [](double x) { return std::floor(x); };
    // Rounded down, one less when it is a whole number.
    auto below = [](double x) { return std::floor(x) == x ? x - 1 : std::floor(x); };
    auto closeColumn = [&]() {
        TChartFormatItem item;
        item.Start = columnStart;
        item.End = columnEnd;
        item.Count = std::max(1, BoxCount(std::fabs(columnEnd - columnStart) / Box));
        item.SwitchPrice = 0;
        Items.push_back(item);
    };
    for (int bar = 0; bar < Data.Count(); ++bar) {
        const double h = Data.High[static_cast<size_t>(bar)] / Box;
        const double l = Data.Low[static_cast<size_t>(bar)] / Box;
        double a, b;
        if (direction >= 0) {
            a = down(h) * Box;
            // Lows go to the box edge strictly below them: with a box of 1, a low of 8.2 gives 8
            // and a low of 8 gives 7.
            b = below(l) * Box;
        } else {
            a = below(l) * Box;
            b = down(h) * Box;
        }
        if (bar == 0) {
            direction = 1;
            columnStart = b;
            columnEnd = a;
            Stays[0] = true;
            continue;
        }
        if ((direction > 0 && a >= columnEnd) || (direction < 0 && a < columnEnd)) {
            columnEnd = a;
        } else if (std::fabs(b - columnEnd) > Reversal * Box) {
            closeColumn();
            direction = -direction;
            // With box 1, reversal 3 and a rising column ending at 10, a low of 7 gives b = 6; 4 >
            // 3, so the new column runs from 9 to 6. A low of 7.1 gives 7 and turns nothing.
            columnStart = columnEnd + Box * direction;
            columnEnd = b;
            Stays[static_cast<size_t>(bar)] = true;
        }
    }
    if (Data.Count() > 0)
        closeColumn();
}

// bottom and top are the range of the last line. A price inside it is ignored, one beyond it in
// the current direction adds a line, and one beyond it the other way must also pass a threshold
// taken from earlier lines.
void ConvertThreeLineBreak(const TSymbolDataList& Data, int Lines, TChartFormatItems& Items, std::vector<bool>& Stays)
{
    int direction = 0;
    double bottom = 0, top = 0, p = 0;
    auto addLine = [&](int bar) {
        TChartFormatItem item;
        if (p > top) {
            item.Start = top;
            item.End = p;
            bottom = top;
            top = p;
        } else {
            item.Start = bottom;
            item.End = p;
            top = bottom;
            bottom = p;
        }
        item.SwitchPrice = item.End;
        Items.push_back(item);
        Stays[static_cast<size_t>(bar)] = true;
    };
    for (int bar = 0; bar < Data.Count(); ++bar) {
        p = BarPrice(Data, bar, p);
        if (bar == 0) {
            direction = 1;
            // The first bar only sets the reference price; it makes no line and is not flagged.
            bottom = top = p;
        }
        const int move = p < bottom ? -1 : p > top ? 1 : 0;
        if (move == 0)
            continue;
        if (move == direction) {
            addLine(bar);
            continue;
        }
        double threshold = move < 0 ? bottom : top;
        const int count = static_cast<int>(Items.size());
        for (int j = 1; j < Lines + 1 && count - j > 0; ++j) {
            const TChartFormatItem& item = Items[static_cast<size_t>(count - j)];
            const double lowEnd = std::min(item.Start, item.End);
            const double highEnd = std::max(item.Start, item.End);
            const double end = direction > 0 ? lowEnd : highEnd;
            threshold = move < 0 ? std::min(threshold, end) : std::max(threshold, end);
        }
        if ((move < 0 && p < threshold) || (move > 0 && p > threshold)) {
            addLine(bar);
            direction = move;
        }
    }
}

void ConvertRenko(const TSymbolDataList& Data, double Box, TChartFormatItems& Items, std::vector<bool>& Stays)
{
    if (!(Box > 0))
        return;
    int lastCount = 0;
    double low = 0, high = 0, p = 0;
    for (int bar = 0; bar < Data.Count(); ++bar) {
        p = BarPrice(Data, bar, p);
        if (lastCount == 0) {
            lastCount = 1;
            low = high = p;
        }
        int n = 0;
        // The move must exceed one box, not equal it. With box 2 and a last brick from 10 to 12, a
        // price of 14 adds nothing; 15 gives 1.5, cut to one brick from 12 to 14.
        if (low - p > Box)
            n = BoxCount((p - low) / Box);
        else if (p - high > Box)
            n = BoxCount((p - high) / Box);
        if (n == 0)
            continue;
        TChartFormatItem item;
        // A turn starts one box back from the last group's end: after a brick from 10 to 12 with
        // box 2, a price of 7.5 gives n = -1 and a brick from 10 to 8.
        const bool sameDirection = (n > 0) == (lastCount > 0);
        if (sameDirection)
            item.Start = lastCount > 0 ? high : low;
        else
            item.Start = lastCount > 0 ? high - Box : low + Box;
        item.End = item.Start + n * Box;
        item.Count = std::abs(n);
        item.SwitchPrice = item.End;
        Items.push_back(item);
        lastCount = n;
        low = std::min(item.Start, item.End);
        high = std::max(item.Start, item.End);
        Stays[static_cast<size_t>(bar)] = true;
    }
}

} // namespace

bool ValidBox(double Box)
{
    // NaN fails both comparisons; infinity passes the second and needs isfinite.
    return Box == 0 || (Box >= MinBox && std::isfinite(Box));
}

void ConvertBars(const TSymbolDataList& Data, TChartFormat Format, const TChartFormatParams& Params,
                 TChartFormatItems& Items, std::vector<bool>& Stays)
{
    // The converters only append, and ConvertThreeLineBreak looks back through Items, so old items
    // must go first. Stays needs its full size because it is indexed by bar.
    Items.clear();
    Stays.assign(static_cast<size_t>(Data.Count()), false);
    switch (Format) {
    case lfNormal: break;
    case lfKagi: ConvertKagi(Data, Params.KagiMethod, Params.KagiReversalAmount, Items, Stays); break;
    case lfPointAndFigure:
        ConvertPointAndFigure(Data, Params.PointAndFigureBox, Params.PointAndFigureReversalAmount, Items, Stays);
        break;
    case lfTreeLineBrak: ConvertThreeLineBreak(Data, Params.ThreeLineBreakLines, Items, Stays); break;
    case lfRenko: ConvertRenko(Data, Params.RenkoBox, Items, Stays); break;
    }
}
