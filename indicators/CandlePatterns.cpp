/*
 * Recognises candlestick patterns in open, high, low and close series and labels the bars that
 * complete them. The scanner prepares the bodies and the averages, then a rule object tests one
 * bar at a time and reports the last pattern that matched and how far back the matches reach. Both
 * results are kept per bar between calls, and from them the labels are rebuilt so that a pattern
 * wipes the labels of the bars it covers. The pattern number ties the parts together: it is the
 * bit in the visible set, the index into the texts and the label itself.
 */
#include "indicators/CandlePatterns.h"

#include "indicators/ArrayCalculators.h"
#include "indicators/CalculatorSupport.h"
#include "indicators/IndicatorHelpers.h"
#include "indicators/Regression.h"

#include <cmath>

using calc::Present;

// ---- The set ----

TCandlePatternSet TCandlePatternSet::Default()
{
    // Pattern k is bit k % 8 of byte k / 8, so renumbering the patterns changes what these bytes
    // select.
    return TCandlePatternSet({0x0F, 0x00, 0x61, 0x60, 0x1A});
}

TCandlePatternSet TCandlePatternSet::All()
{
    // Sets all 40 bits; Contains still refuses numbers outside the pattern range.
    return TCandlePatternSet({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

bool TCandlePatternSet::Contains(int Pattern) const
{
    // A number out of range counts as absent and is turned away before it can index FBytes.
    // Pattern 10 reads byte 1 and shifts it right by 2, which leaves its bit lowest.
    return Pattern >= 0 && Pattern < CandlePatternCount && (FBytes[Pattern / 8] >> (Pattern % 8) & 1) != 0;
}

void TCandlePatternSet::Include(int Pattern)
{
    if (Pattern >= 0 && Pattern < CandlePatternCount)
        FBytes[Pattern / 8] |= static_cast<uint8_t>(1u << (Pattern % 8));
}

void TCandlePatternSet::Exclude(int Pattern)
{
    // The inverted mask is zero at the pattern's own bit alone: for pattern 10 it is 0xFB, so the
    // other seven patterns in byte 1 stay as they are.
    if (Pattern >= 0 && Pattern < CandlePatternCount)
        FBytes[Pattern / 8] &= static_cast<uint8_t>(~(1u << (Pattern % 8)));
}

int64_t TCandlePatternSet::ToInt64() const
{
    uint64_t v = 0;
    // Going down from byte 4 leaves byte 0 in the lowest eight bits: bytes 1, 2, 0, 0, 0 give
    // 0x0201. The top 24 bits stay zero, so the result is never negative.
    for (int k = 4; k >= 0; --k)
        v = v << 8 | FBytes[k];
    return static_cast<int64_t>(v);
}

TCandlePatternSet TCandlePatternSet::FromInt64(int64_t Value)
{
    TBytes b;
    // Shifting an unsigned value brings in zeros even for a negative Value. Bits from 40 up are
    // dropped, so the round trip through ToInt64 is exact only for values that fit in 40 bits.
    const auto v = static_cast<uint64_t>(Value);
    for (int k = 0; k < 5; ++k)
        b[k] = static_cast<uint8_t>(v >> (8 * k));
    return TCandlePatternSet(b);
}

// ---- Texts ----

namespace {

// Indexed by pattern number, so the order must follow the numbering. The first semicolon ends the
// abbreviation; what follows is the hint, a title line and then the description.
const std::array<std::string, CandlePatternCount> Texts = {
    "DFD;Dragonfly Doji\r\nOpen, close and high are equal, with a long lower shadow.\r\n"
    "After a decline it hints at a bottom.",
    "GD;Gravestone Doji\r\nOpen and close are at the low of the bar.\r\n"
    "After a rise it hints at a top.",
    "DJ;Doji\r\nOpen and close are (nearly) equal.\r\nThe market is undecided.",
    "HA;Hammer\r\nA small body at the top of the range with a long lower shadow,\r\n"
    "after a decline. A bullish reversal sign.",
    "HM;Hanging Man\r\nA small body at the top of the range with a long lower shadow,\r\n"
    "after a rise. A bearish reversal sign.",
    "SS;Shooting Star\r\nA small body that gaps above a white bar, with a long upper shadow.\r\n"
    "A bearish reversal sign.",
    "ES;Evening Star\r\nA long white bar, a small body above it and a black bar\r\n"
    "closing below the first close. A bearish reversal pattern.",
    "MS;Morning Star\r\nA long black bar, a small body below it and a white bar\r\n"
    "closing above the first close. A bullish reversal pattern.",
    "BrE;Bearish Engulfing\r\nIn a rise, a black body engulfs the white body before it.\r\n"
    "A bearish reversal pattern.",
    "BuE;Bullish Engulfing\r\nIn a decline, a white body engulfs the black body before it.\r\n"
    "A bullish reversal pattern.",
    "DC;Dark Cloud\r\nA black bar opens above the high of a long white bar\r\n"
    "and closes below its midpoint. A bearish reversal pattern.",
    "PP;Piercing Pattern\r\nA white bar opens below the low of a long black bar\r\n"
    "and closes above its midpoint. A bullish reversal pattern.",
    "BrH;Bearish Harami\r\nA small black bar inside the body of a long white bar.\r\n"
    "The rise may be ending.",
    "BuH;Bullish Harami\r\nA small white bar inside the body of a long black bar.\r\n"
    "The decline may be ending.",
    "MzW;White Marubozu\r\nA white bar without shadows: it opens at the low\r\n"
    "and closes at the high. Strongly bullish.",
    "MzB;Black Marubozu\r\nA black bar without shadows: it opens at the high\r\n"
    "and closes at the low. Strongly bearish.",
    "ST;Spinning Tops\r\nA small body with shadows longer than the body on both sides.\r\n"
    "The market is undecided.",
    "Br3;Bearish 3 Method Formation\r\nA long black bar, three small white bars within its range\r\n"
    "and another long black bar. The decline continues.",
    "Bu3;Bullish 3 Method Formation\r\nA long white bar, three small black bars within its range\r\n"
    "and another long white bar. The rise continues.",
    "BrHC;Bearish Harami Cross\r\nA doji inside the body of a long white bar.\r\n"
    "A bearish reversal sign.",
    "BuHC;Bullish Harami Cross\r\nA doji inside the body of a long black bar.\r\n"
    "A bullish reversal sign.",
    "BBC;Big Black Candle\r\nA black body much longer than the recent bodies.\r\n"
    "Strongly bearish.",
    "BWC;Big White Candle\r\nA white body much longer than the recent bodies.\r\n"
    "Strongly bullish.",
    "BrDS;Bearish Doji Star\r\nA doji that gaps above a long white bar.\r\n"
    "The rise may be ending.",
    "BuDS;Bullish Doji Star\r\nA doji that gaps below a long black bar.\r\n"
    "The decline may be ending.",
    "EDS;Evening Doji Star\r\nA long white bar, a doji above its close and a black bar.\r\n"
    "A bearish reversal pattern.",
    "MDS;Morning Doji Star\r\nA long black bar, a doji below its close and a white bar.\r\n"
    "A bullish reversal pattern.",
    "FW;FallingWindow\r\nThe high lies below the low of the bar before (a gap down).\r\n"
    "The decline continues.",
    "RW;Rising Window\r\nThe low lies above the high of the bar before (a gap up).\r\n"
    "The rise continues.",
    "TT;Tweezer Tops\r\nTwo or more bars in a row with the same high.\r\n"
    "A resistance level; a possible top.",
    "TB;Tweezer Bottoms\r\nTwo or more bars in a row with the same low.\r\n"
    "A support level; a possible bottom.",
    "TBC;Three Black Crows\r\nThree black bars, each opening within the body before it\r\n"
    "and closing lower. A bearish reversal pattern.",
    "TWS;Three White Soldiers\r\nThree white bars, each opening within the body before it\r\n"
    "and closing higher. A bullish reversal pattern.",
    "IBH;Inverted Black Hammer\r\nA black bar closing at its low with a long upper shadow.\r\n"
    "A possible reversal.",
    "LLD;Long Legged Doji\r\nA doji with long upper and lower shadows of similar length.\r\n"
    "The market is undecided.",
    "LUS;Long Upper Shadow\r\nThe upper shadow takes at least two thirds of the range.\r\n"
    "Sellers pushed the price back down.",
    "LLS;Long Lower Shadow\r\nThe lower shadow takes at least two thirds of the range.\r\n"
    "Buyers pushed the price back up.",
    "ONL;On Neck Line\r\nA bar opens below the low of a long black bar and closes at that low.\r\n"
    "The decline continues.",
    "BrSL;Bearish Separating Lines\r\nA black bar opens at the open of a long white bar.\r\n"
    "The decline continues.",
    "BuSL;Bullish Separating Lines\r\nA white bar opens at the open of a long black bar.\r\n"
    "The rise continues.",
};

} // namespace

const std::string& CandlePatternText(int Pattern)
{
    // The result is a reference, so the fallback for a number out of range has to outlive the
    // call.
    static const std::string Empty;
    return Pattern >= 0 && Pattern < CandlePatternCount ? Texts[static_cast<size_t>(Pattern)] : Empty;
}

std::string CandlePatternAbbreviation(const std::string& Text)
{
    // Without a semicolon find gives npos, and the whole text is returned.
    return Text.substr(0, Text.find(';'));
}

std::string CandlePatternHint(const std::string& Text)
{
    // The missing semicolon needs its own case here: npos + 1 wraps to 0 and would return the
    // whole text as the hint.
    const size_t p = Text.find(';');
    return p == std::string::npos ? std::string() : Text.substr(p + 1);
}

// ---- Covered bars ----

namespace {

// Bars before the labelled bar that a pattern of fixed length covers.
int FixedBarsBack(int Pattern)
{
    // These lengths must agree with the second argument the rules pass to mark for the same
    // pattern; a pattern that covers its own bar alone falls to the default.
    switch (Pattern) {
    case cpBearish3Method:
    case cpBullish3Method: return 4;
    case cpMorningStar:
    case cpEveningStar:
    case cpEveningDojiStar:
    case cpMorningDojiStar:
    case cpThreeBlackCrows:
    case cpThreeWhiteSoldiers: return 2;
    case cpBearishEngulfing:
    case cpBullishEngulfing:
    case cpPiercingPattern:
    case cpDarkCloud:
    case cpShootingStar:
    case cpBearishHarami:
    case cpBullishHarami:
    case cpBearishHaramiCross:
    case cpBullishHaramiCross:
    case cpBearishDojiStar:
    case cpBullishDojiStar:
    case cpFallingWindow:
    case cpRisingWindow:
    case cpOnNeckLine:
    case cpBearishSeparatingLines:
    case cpBullishSeparatingLines: return 1;
    default: return 0;
    }
}

// Earlier bars in a row whose value equals the value of Bar.
int EqualRunBack(const TDoubleArray& A, int Bar)
{
    // Stops at the first different value, at a missing one (NaN equals nothing) or before bar 0.
    // Values 5, 7, 7, 7 with Bar 3 stop at j = 0 and give 2.
    int j = Bar - 1;
    while (j >= 0 && A[j] == A[Bar])
        --j;
    return Bar - 1 - j;
}

} // namespace

// Measures one given pattern, whereas the scanner keeps the longest reach of all the patterns a
// bar completes. Tweezers have no fixed length and are counted in the prices, so Bar must then be
// a valid index.
int CandlePatternBarsBack(int Pattern, const TDoubleArray& High, const TDoubleArray& Low, int Bar)
{
    if (Pattern == cpTweezerTops)
        return EqualRunBack(High, Bar);
    if (Pattern == cpTweezerBottoms)
        return EqualRunBack(Low, Bar);
    return FixedBarsBack(Pattern);
}

// ---- Recognition ----

namespace {

// The prices of one bar and the terms the rules use.
struct TCandle {
    double O, H, L, C;
    double Top() const { return std::max(O, C); }
    double Bottom() const { return std::min(O, C); }
    // A bar with equal open and close is neither white nor black, and so is one whose open or
    // close is missing; rules that ask for a colour fail on both.
    bool White() const { return C > O; }
    bool Black() const { return C < O; }
};

// One pass over bar i: the rules in their order, each only when its pattern
// is visible.
class TBarRules {
public:
    TBarRules(const TDoubleArray& Open, const TDoubleArray& High, const TDoubleArray& Low, const TDoubleArray& Close,
              const TDoubleArray& Body, const TDoubleArray& AvgClose, const TDoubleArray& AvgBody, int Periods,
              int Tolerance, int Tail, const TCandlePatternSet& Visible)
        : O(Open), H(High), L(Low), C(Close), Body(Body), AvgClose(AvgClose), AvgBody(AvgBody), P(Periods),
          Tolerance(Tolerance), Tail(Tail)
    {
        // The parameter hides the member of the same name, hence this->.
        for (int k = 0; k < CandlePatternCount; ++k)
            this->Visible[static_cast<size_t>(k)] = Visible.Contains(k);
    }

    // Sets Own to the last pattern that bar i completes (cpNone if none) and
    // Back to the most bars before i that its patterns cover.
    void Run(int i, int& Own, int& Back) const;

private:
    // The rules of two or more bars, before and after the spinning-top test.
    template <class Mark> void RunSeveral(int i, const TCandle& b, Mark&& mark) const;
    // Kept apart from RunSeveral because the order of the rules decides the label: a match here
    // replaces a spinning top, while a spinning top replaces a match from RunSeveral.
    template <class Mark> void RunSeveralAfterSpinningTops(int i, const TCandle& b, Mark&& mark) const;
    TCandle Bar(int k) const { return {O[k], H[k], L[k], C[k]}; }
    // Body is open minus close with its sign, so its average can be negative and the two tests
    // differ: with an average of -2 and a body of 1, Big holds and BigAbs does not. A missing
    // average fails both.
    bool Big(int k) const { return AvgBody[k] < std::fabs(Body[k]); }               // AvgBody(k) < |Body[k]|
    bool BigAbs(int k) const { return std::fabs(AvgBody[k]) < std::fabs(Body[k]); } // |AvgBody(k)| < |Body[k]|

    // The trend forecast of the closes at bar k; only the hammer tests read
    // it, and only for bars of the hammer's shape.
    double Trend(int k) const { return RegressionValueAt(C, k, P); }

    // References to the caller's arrays, which must outlive this object and be filled before Run
    // reads them.
    const TDoubleArray &O, &H, &L, &C, &Body, &AvgClose, &AvgBody;
    int P, Tolerance, Tail;
    // The set taken apart once: every rule asks it on every bar.
    std::array<bool, CandlePatternCount> Visible{};
};

void TBarRules::Run(int i, int& Own, int& Back) const
{
    Own = cpNone;
    Back = 0;
    const TCandle b = Bar(i);
    // A bar with a missing price completes nothing and covers nothing; the rules below can rely on
    // all four prices of b.
    if (!Present(b.O) || !Present(b.H) || !Present(b.L) || !Present(b.C))
        return;
    auto on = [&](int k) { return Visible[static_cast<size_t>(k)]; };
    // The last match gives the label, but the reach never shrinks. A bar that ends a run of four
    // equal highs and is also a doji gets the doji as Own and still has Back 3.
    auto mark = [&](int k, int back) {
        Own = k;
        Back = std::max(Back, back);
    };
    const double body = std::fabs(b.O - b.C);
    const double range = b.H - b.L;

    if (i >= 1 && on(cpTweezerTops) && H[i - 1] == b.H)
        mark(cpTweezerTops, EqualRunBack(H, i));
    if (i >= 1 && on(cpTweezerBottoms) && L[i - 1] == b.L)
        mark(cpTweezerBottoms, EqualRunBack(L, i));
    // With low 4, high 10, open 5 and close 6, the upper shadow is 4 and two thirds of the range
    // is 4, so the bar just qualifies.
    if (on(cpLongUpperShadow) && b.O != b.C && b.Top() != b.H && b.H - b.Top() >= range * 2 / 3)
        mark(cpLongUpperShadow, 0);
    if (on(cpLongLowerShadow) && b.O != b.C && b.Bottom() != b.L && b.Bottom() - b.L >= range * 2 / 3)
        mark(cpLongLowerShadow, 0);
    // Tolerance is a percentage of the range: with a range of 2 and a Tolerance of 5, a body of up
    // to 0.1 counts as a doji. At most one kind is marked, the first that fits and is visible, so
    // a dragonfly shape whose pattern is hidden can still be marked as a plain doji.
    if (b.O == b.C || body <= range * Tolerance / 100) {
        const double us = b.H - b.Top(), ls = b.Bottom() - b.L;
        if (b.O == b.C && b.O == b.H && on(cpDragonflyDoji))
            mark(cpDragonflyDoji, 0);
        else if ((b.O == b.L || b.C == b.L) && on(cpGravestoneDoji))
            mark(cpGravestoneDoji, 0);
        else if (on(cpLongLeggedDoji) && std::fabs(Body[i]) > AvgBody[i] && us > 5 * body && ls > 5 * body && us != 0 &&
                 ls / us >= 0.7 && ls / us <= 1.3)
            mark(cpLongLeggedDoji, 0);
        else if (on(cpDoji))
            mark(cpDoji, 0);
    }
    // Waits for P bars, so that the average has a full period behind it. A body of 3 in a range of
    // 4 passes the ratio test (about 0.75) and also needs an average below 1.5 in size.
    if (on(cpBigBlackCandle) && i >= P - 1 && b.O > b.C && 2 * std::fabs(AvgBody[i]) < b.O - b.C &&
        (b.O - b.C) / (range + 0.001) > 0.6)
        mark(cpBigBlackCandle, 0);
    if (on(cpBigWhiteCandle) && i >= P - 1 && b.C > b.O && 2 * std::fabs(AvgBody[i]) < b.C - b.O &&
        (b.C - b.O) / (range + 0.001) > 0.6)
        mark(cpBigWhiteCandle, 0);
    if (on(cpBlackMarubozu) && b.O > b.C && b.H == b.O && b.L == b.C)
        mark(cpBlackMarubozu, 0);
    if (on(cpWhiteMarubozu) && b.C > b.O && b.H == b.C && b.L == b.O)
        mark(cpWhiteMarubozu, 0);
    // The body lies wholly above the middle of the range, the lower shadow is longer than Tail
    // bodies and the upper one shorter than the body. Low 0, high 10, open 8.5 and close 9.5 pass
    // with Tail 2: 8.5 > 2 and 0.5 < 1. The test for i >= 1 also protects Trend(i - 1).
    const bool hammerShape = i >= 1 && (b.H + b.L) / 2 < b.Bottom() && b.O != b.C &&
                             Tail * (b.Top() - b.Bottom()) < b.Bottom() - b.L && b.H - b.Top() < b.Top() - b.Bottom();
    // The shape is shared with the hanging man and the trend tells them apart: falling here,
    // rising there, and neither when it is flat or missing. Trend stands last so that the
    // regression is skipped for other shapes.
    if (on(cpHammer) && hammerShape && Trend(i - 1) > Trend(i))
        mark(cpHammer, 0);
    // With close and low at 1, open 2 and high 6, the range of 5 exceeds three bodies, and the
    // shadow above the open takes 4 of 5, more than 0.6.
    if (on(cpInvertedBlackHammer) && b.C < b.O && b.C == b.L && range > 3 * (b.O - b.C) &&
        (b.H - b.C) / (range + 0.001) > 0.6 && (b.H - b.O) / (range + 0.001) > 0.6)
        mark(cpInvertedBlackHammer, 0);
    if (on(cpHangingMan) && hammerShape && Trend(i - 1) < Trend(i))
        mark(cpHangingMan, 0);
    // The rules called here read bar i - 1, so bar 0 skips them. Moving this call past the
    // spinning-top test would change which label wins.
    if (i >= 1)
        RunSeveral(i, b, mark);
    if (on(cpSpinningTops) && b.O != b.C && b.H - b.Top() > body && b.Bottom() - b.L > body)
        mark(cpSpinningTops, 0);
    if (i >= 1)
        RunSeveralAfterSpinningTops(i, b, mark);
}

template <class Mark> void TBarRules::RunSeveral(int i, const TCandle& b, Mark&& mark) const
{
    auto on = [&](int k) { return Visible[static_cast<size_t>(k)]; };
    const double body = std::fabs(b.O - b.C);
    const TCandle p = Bar(i - 1);
    // The body must clear the previous close, not the previous high, and there must be no lower
    // shadow at all.
    if (on(cpShootingStar) && p.White() && b.Bottom() > p.C && b.O != b.C && b.H - b.Top() >= 2 * body &&
        b.Bottom() == b.L)
        mark(cpShootingStar, 1);
    if (i >= 2) {
        const TCandle q = Bar(i - 2);
        // For example, a white bar from 10 to 14, a body between 15 and 16, then a black bar
        // closing at 13: 15 > 14 and 13 < 14. The first bar must also be big.
        if (on(cpEveningStar) && i >= P && q.White() && p.Bottom() > q.C && b.Black() && Big(i - 2) && b.C < q.C)
            mark(cpEveningStar, 2);
        if (on(cpMorningStar) && q.Black() && p.Top() < q.C && b.White() && Big(i - 2) && b.C > q.C)
            mark(cpMorningStar, 2);
    }
    const bool engulfInputs = Present(AvgClose[i]) && Present(AvgClose[i - 1]) && Present(p.C) && Present(p.O);
    // Both ends must be passed strictly: after a white body from 10 to 12, a black one from 13 to
    // 9 engulfs it, one from 12 to 9 does not. The average close must be rising as well.
    if (on(cpBearishEngulfing) && engulfInputs && b.Black() && p.White() && b.C < p.O && b.O > p.C &&
        AverageBack(C, i - 1, P) < AverageBack(C, i, P))
        mark(cpBearishEngulfing, 1);
    if (on(cpBullishEngulfing) && engulfInputs && AvgClose[i] < AvgClose[i - 1] && b.White() && p.Black() &&
        b.C > p.O && b.O < p.C)
        mark(cpBullishEngulfing, 1);
    // Both shadows of the white bar must be shorter than its body. The midpoint is that of the
    // whole range: with low 9 and high 15 the black bar has to open above 15 and close below 12.
    if (on(cpDarkCloud) && p.White() && std::max(p.O - p.L, p.H - p.C) < p.C - p.O && Big(i - 1) && b.O > p.H &&
        b.C < (p.H + p.L) / 2)
        mark(cpDarkCloud, 1);
    // Here both bars must be big, and the close may not pass the previous high: with low 9 and
    // high 15, the white bar opens below 9 and closes above 12 and at most at 15.
    if (on(cpPiercingPattern) && p.Black() && Big(i - 1) && b.White() && Big(i) && b.O < p.L && b.C > (p.H + p.L) / 2 &&
        b.C <= p.H)
        mark(cpPiercingPattern, 1);
    // The whole bar, shadows included, lies strictly within the previous bar's range; the four
    // rules below add the test against its body.
    const bool inside = BigAbs(i - 1) && b.H < p.H && b.L > p.L;
    if (on(cpBearishHarami) && inside && p.White() && b.Black() && b.O < p.C && b.C > p.O)
        mark(cpBearishHarami, 1);
    // The crosses ask for an exactly equal open and close, without Tolerance. The plain harami
    // needs a coloured bar, so one bar cannot be both.
    if (on(cpBearishHaramiCross) && inside && p.White() && b.C == b.O && b.C < p.C && b.O > p.O)
        mark(cpBearishHaramiCross, 1);
    if (on(cpBullishHarami) && inside && p.Black() && b.White() && b.O > p.C && b.C < p.O)
        mark(cpBullishHarami, 1);
    if (on(cpBullishHaramiCross) && inside && p.Black() && b.C == b.O && b.C > p.C && b.O < p.O)
        mark(cpBullishHaramiCross, 1);
}

template <class Mark> void TBarRules::RunSeveralAfterSpinningTops(int i, const TCandle& b, Mark&& mark) const
{
    auto on = [&](int k) { return Visible[static_cast<size_t>(k)]; };
    const TCandle p = Bar(i - 1);
    // The test for i > 3 comes first, since the others read bar i - 4.
    if (i > 3 && BigAbs(i - 4) && BigAbs(i)) {
        const TCandle f = Bar(i - 4);
        auto between = [](double x, double lo, double hi) { return x >= lo && x <= hi; };
        if (on(cpBearish3Method) && f.Black() && b.Black()) {
            bool holds = true;
            // The three middle bars are held to the body of the first one, and by their closes
            // alone. After a black bar from 20 to 12, white bars closing at 14, 15 and 16 qualify.
            for (int k = i - 3; k < i; ++k)
                holds = holds && Bar(k).White() && between(C[k], f.C, f.O);
            if (holds)
                mark(cpBearish3Method, 4);
        }
        if (on(cpBullish3Method) && f.White() && b.White()) {
            bool holds = true;
            for (int k = i - 3; k < i; ++k)
                holds = holds && Bar(k).Black() && between(C[k], f.O, f.C);
            if (holds)
                mark(cpBullish3Method, 4);
        }
    }
    // The low must lie above the previous close, so the lower shadow takes part in the gap; the
    // previous upper shadow may still overlap.
    if (on(cpBearishDojiStar) && BigAbs(i - 1) && p.White() && b.C == b.O && b.L > p.C)
        mark(cpBearishDojiStar, 1);
    if (on(cpBullishDojiStar) && BigAbs(i - 1) && p.Black() && b.C == b.O && b.H < p.C)
        mark(cpBullishDojiStar, 1);
    if (i >= 2) {
        const TCandle q = Bar(i - 2);
        // Unlike the evening star, the last bar just has to be black; how far it closes down does
        // not matter.
        if (on(cpEveningDojiStar) && BigAbs(i - 2) && q.White() && p.C == p.O && p.C > q.C && b.Black())
            mark(cpEveningDojiStar, 2);
        if (on(cpMorningDojiStar) && BigAbs(i - 2) && q.Black() && p.C == p.O && p.C < q.C && b.White())
            mark(cpMorningDojiStar, 2);
    }
    // Strict, so bars that merely touch leave no window.
    if (on(cpFallingWindow) && b.H < p.L)
        mark(cpFallingWindow, 1);
    if (on(cpRisingWindow) && b.L > p.H)
        mark(cpRisingWindow, 1);
    if (i >= 2) {
        const TCandle q = Bar(i - 2);
        // Bodies from 20 to 16, 18 to 13 and 15 to 10 qualify: each close is lower, 18 lies
        // between 16 and 20, and 15 between 13 and 18.
        if (on(cpThreeBlackCrows) && q.Black() && p.Black() && b.Black() && p.C < q.C && b.C < p.C && p.O < q.O &&
            p.O > q.C && b.O < p.O && b.O > p.C)
            mark(cpThreeBlackCrows, 2);
        if (on(cpThreeWhiteSoldiers) && q.White() && p.White() && b.White() && p.C > q.C && b.C > p.C && p.O > q.O &&
            p.O < q.C && b.O > p.O && b.O < p.C)
            mark(cpThreeWhiteSoldiers, 2);
    }
    // An open below that low and a close exactly on it make the bar white without a separate test.
    if (on(cpOnNeckLine) && BigAbs(i - 1) && p.Black() && b.O < p.L && b.C == p.L)
        mark(cpOnNeckLine, 1);
    if (on(cpBearishSeparatingLines) && BigAbs(i - 1) && p.White() && b.Black() && b.O == p.O)
        mark(cpBearishSeparatingLines, 1);
    if (on(cpBullishSeparatingLines) && BigAbs(i - 1) && p.Black() && b.White() && b.O == p.O)
        mark(cpBullishSeparatingLines, 1);
}

} // namespace

// Recomputes from Start on and relies on what earlier calls left for the bars before it. Results
// there are not tested again, so a change of Periods, Tolerance, Tail or Visible reaches them only
// with a Start of 0.
void TCandlePatternScanner::Calculate(const TDoubleArray& Open, const TDoubleArray& High, const TDoubleArray& Low,
                                      const TDoubleArray& Close, TDoubleArray& Values, TIntArray& Labels, int Start,
                                      int BarCount, int Periods, int Tolerance, int Tail,
                                      const TCandlePatternSet& Visible)
{
    const int first = calc::Begin(Values, BarCount, Start);
    GrowIntArray(Labels, BarCount);
    GrowIntArray(FOwn, BarCount);
    GrowIntArray(FClear, BarCount);
    GrowDoubleArray(FAvgBody, BarCount);
    TSubArrayImpl().Calculate(Open, Close, FBody, first, BarCount);
    FCloseAverage.Calculate(Close, FAvgClose, first, BarCount, Periods);
    // The rules read the body average up to four bars back; it depends only
    // on bars up to its own.
    for (int k = std::max(0, first - 4); k < BarCount; ++k)
        FAvgBody[k] = AverageBack(FBody, k, Periods);

    // Labels from Redo on are rebuilt: the bars that a pattern found by the
    // previous call from first on had covered, and those a new one covers.
    int redo = first;
    // Has to run before the rules overwrite FClear. If bar 100 had ended a formation reaching back
    // 4 bars and no longer does, labels 96 to 99 must come back, so redo becomes 96 although first
    // is 100.
    for (int j = first; j < std::min(FCount, BarCount); ++j)
        redo = std::min(redo, j - FClear[j]);

    const TBarRules rules(Open, High, Low, Close, FBody, FAvgClose, FAvgBody, Periods, Tolerance, Tail, Visible);
    for (int i = first; i < BarCount; ++i) {
        // FOwn keeps the bar's own pattern even when a later one wipes its label; without it a
        // wiped label could not be restored.
        rules.Run(i, FOwn[i], FClear[i]);
        // Set from the bar's own pattern, so the value stays when the label is cleared below.
        Values[i] = FOwn[i] != cpNone ? Open[i] : NaN;
        redo = std::min(redo, i - FClear[i]);
    }
    redo = std::max(redo, 0);
    // Labels before this bar are the same as after the previous call.
    FLabelsFrom = redo;
    for (int i = redo; i < BarCount; ++i)
        Labels[i] = FOwn[i];
    // Starts at redo, not at first, because the loop above also restored labels that unchanged
    // bars before first had wiped. Wiping does not depend on the wiping bar keeping its label: if
    // bars 10 and 11 each reach back one bar, 9 and 10 both lose theirs.
    for (int j = redo; j < BarCount; ++j)
        for (int k = j - FClear[j]; k < j; ++k)
            Labels[k] = cpNone;
    // Tells the next call how many entries of FClear hold results.
    FCount = BarCount;
}
