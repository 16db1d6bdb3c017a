// Candlestick pattern recognition: each pattern on a small hand-made bar
// sequence and on a near miss of it, the order in which patterns replace
// each other, the labels that a pattern of several bars takes from its
// earlier bars, and the stored set.
#include "TestSeries.h"

#include "indicators/CandlePatterns.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace {

// Prices are given as open, high, low, close, the order in which every brace list below is read.
struct TBar {
    double O, H, L, C;
};

// One entry per bar in both arrays. A bar without a pattern holds NaN in Values and cpNone in
// Labels.
struct TScan {
    TDoubleArray Values;
    TIntArray Labels;
};

// Runs a new scanner over the whole sequence in a single call, so nothing carries over between
// scans. The expected labels below rest on these defaults: a Tolerance of 5, for instance,
// separates the doji from its near miss.
TScan Scan(const std::vector<TBar>& Sequence, const TCandlePatternSet& Visible, int Periods = 5, int Tolerance = 5,
           int Tail = 2)
{
    TDoubleArray o, h, l, c;
    for (const TBar& b : Sequence) {
        o.push_back(b.O), h.push_back(b.H), l.push_back(b.L), c.push_back(b.C);
    }
    TScan s;
    TCandlePatternScanner().Calculate(o, h, l, c, s.Values, s.Labels, 0, Bars(c), Periods, Tolerance, Tail, Visible);
    return s;
}

// A default-constructed set is empty, so the result holds just this one pattern and no other can
// replace its label.
TCandlePatternSet Only(int Pattern)
{
    TCandlePatternSet s;
    s.Include(Pattern);
    return s;
}

// Closes falling (rising) by 1 a bar from From: the trend for the hammers.
std::vector<TBar> Trend(double From, double Step, int Count)
{
    std::vector<TBar> v;
    for (int i = 0; i < Count; ++i) {
        const double c = From + Step * i;
        // Each bar opens 0.3 above its close, so it is black even when the closes rise; only the
        // closes carry the trend.
        v.push_back({c + 0.3, c + 0.5, c - 0.2, c});
    }
    return v;
}

// Takes the sequence by value, so the shared constants below can be extended again and again
// without being changed.
std::vector<TBar> Then(std::vector<TBar> Sequence, std::initializer_list<TBar> More)
{
    Sequence.insert(Sequence.end(), More);
    return Sequence;
}

// Filler before the evening star: with three bars in front, the star's last bar has index 5 and so
// the five bars before it that the default Periods asks for.
const std::vector<TBar> Quiet3 = {{10, 10.2, 9.8, 10.1}, {10, 10.2, 9.8, 10.1}, {10, 10.2, 9.8, 10.1}};
// Four bars with a range of 0.4 and a body of 0.2. The big candle appended to them has a body of 2
// in a range of 2.2; its near miss keeps the body and stretches the range to 3.6.
const std::vector<TBar> Small4 = {
    {10, 10.3, 9.9, 10.2}, {10, 10.3, 9.9, 10.2}, {10, 10.3, 9.9, 10.2}, {10, 10.3, 9.9, 10.2}};
// Closes 10 to 13, leading into a white bar with the body 13.2 to 14. The engulfing bar closes at
// 12.9, below that body, and the near miss at 13.3, still inside it.
const std::vector<TBar> Rising4 = {
    {9.2, 10.1, 9.1, 10}, {10.2, 11.1, 10.1, 11}, {11.2, 12.1, 11.1, 12}, {12.2, 13.1, 12.1, 13}};
// The mirror image: the last falling bar has the body 16.8 to 16, and the bar after it closes at
// 17.1 for the hit and at 16.7 for the miss.
const std::vector<TBar> Falling4 = {
    {20.8, 20.9, 19.9, 20}, {19.8, 19.9, 18.9, 19}, {18.8, 18.9, 17.9, 18}, {17.8, 17.9, 16.9, 17}};

} // namespace

// Checks every pattern four ways: its own sequence is labelled, the bars it spans stay unlabelled,
// a slightly altered sequence is not labelled, and hiding the pattern removes it.
TEST(CandlePatterns, EachPatternOnItsSequenceAndNotOnANearMiss)
{
    struct TCase {
        int Pattern;
        std::vector<TBar> Hit, Miss; // the miss changes one price of the hit
    };
    // Shared first bars with a body of 2 between 10 and 12 and shadows of 0.1. Gaps are set
    // against them: a doji star with its low at 12.2 clears the white bar's high of 12.1, and one
    // at 11.9 does not.
    const TBar white{10, 12.1, 9.9, 12}, black{12, 12.1, 9.9, 10};
    // The misses sit close to the limit so that a shifted threshold shows up. The doji has a body
    // of 0.05 in a range of 2, or 2.5%, and its miss 0.15, or 7.5%, on either side of the 5%
    // tolerance.
    const TCase cases[] = {
        {cpDragonflyDoji, {{10, 10, 8, 10}}, {{10, 10.5, 8, 10}}},
        {cpGravestoneDoji, {{10, 12, 10, 10}}, {{10, 12, 9.9, 10}}},
        {cpDoji, {{10, 11, 9, 10.05}}, {{10, 11, 9, 10.15}}},
        {cpHammer, Then(Trend(20, -1, 7), {{13.5, 13.9, 12.5, 13.8}}),
         Then(Trend(20, -1, 7), {{13.5, 13.9, 12.9, 13.8}})},
        {cpHangingMan, Then(Trend(10, 1, 7), {{16.5, 16.9, 15.5, 16.8}}),
         Then(Trend(10, 1, 7), {{16.5, 16.9, 15.9, 16.8}})},
        {cpShootingStar, {{10, 11.1, 9.9, 11}, {11.5, 13, 11.2, 11.2}}, {{10, 11.1, 9.9, 11}, {11.5, 13, 11.1, 11.2}}},
        {cpEveningStar, Then(Quiet3, {white, {12.5, 13, 12.3, 12.6}, {12.4, 12.5, 10.9, 11}}),
         Then(Quiet3, {white, {12.5, 13, 12.3, 12.6}, {12.4, 12.5, 10.9, 12.1}})},
        {cpMorningStar,
         {black, {9.5, 9.8, 9.3, 9.6}, {9.7, 11.2, 9.6, 11}},
         {black, {9.5, 9.8, 9.3, 9.6}, {9.7, 11.2, 9.6, 9.9}}},
        {cpBearishEngulfing, Then(Rising4, {{13.2, 14.1, 13.1, 14}, {14.5, 14.6, 12.5, 12.9}}),
         Then(Rising4, {{13.2, 14.1, 13.1, 14}, {14.5, 14.6, 12.5, 13.3}})},
        {cpBullishEngulfing, Then(Falling4, {{16.8, 16.9, 15.9, 16}, {15.5, 17.5, 15.4, 17.1}}),
         Then(Falling4, {{16.8, 16.9, 15.9, 16}, {15.5, 17.5, 15.4, 16.7}})},
        {cpDarkCloud, {{10, 12.2, 9.9, 12}, {12.5, 12.6, 10.5, 10.8}}, {{10, 12.2, 9.9, 12}, {12.5, 12.6, 10.5, 11.2}}},
        {cpPiercingPattern,
         {{12, 12.1, 9.8, 10}, {9.5, 11.5, 9.4, 11.2}},
         {{12, 12.1, 9.8, 10}, {9.5, 11.5, 9.4, 10.9}}},
        {cpBearishHarami, {{10, 12.2, 9.8, 12}, {11.5, 11.7, 10.8, 11}}, {{10, 12.2, 9.8, 12}, {11.5, 12.3, 10.8, 11}}},
        {cpBullishHarami,
         {{12, 12.2, 9.8, 10}, {10.5, 11.7, 10.3, 11.5}},
         {{12, 12.2, 9.8, 10}, {10.5, 11.7, 9.7, 11.5}}},
        {cpWhiteMarubozu, {{10, 12, 10, 12}}, {{10, 12, 9.9, 12}}},
        {cpBlackMarubozu, {{12, 12, 10, 10}}, {{12, 12.1, 10, 10}}},
        {cpSpinningTops, {{10, 11, 9, 10.3}}, {{10, 10.5, 9, 10.3}}},
        {cpBearish3Method,
         {black, {10.2, 10.6, 10.1, 10.5}, {10.2, 10.6, 10.1, 10.5}, {10.2, 10.6, 10.1, 10.5}, {10.4, 10.5, 8.3, 8.5}},
         {black, {10.2, 10.6, 10.1, 10.5}, {10.2, 12.3, 10.1, 12.2}, {10.2, 10.6, 10.1, 10.5}, {10.4, 10.5, 8.3, 8.5}}},
        {cpBullish3Method,
         {white,
          {11.8, 11.9, 11.4, 11.5},
          {11.8, 11.9, 11.4, 11.5},
          {11.8, 11.9, 11.4, 11.5},
          {11.6, 13.6, 11.5, 13.5}},
         {white, {11.8, 11.9, 11.4, 11.5}, {11.8, 11.9, 9.7, 9.8}, {11.8, 11.9, 11.4, 11.5}, {11.6, 13.6, 11.5, 13.5}}},
        {cpBearishHaramiCross, {{10, 12.2, 9.8, 12}, {11, 11.5, 10.5, 11}}, {{10, 12.2, 9.8, 12}, {11, 11.5, 9.7, 11}}},
        {cpBullishHaramiCross,
         {{12, 12.2, 9.8, 10}, {11, 11.5, 10.5, 11}},
         {{12, 12.2, 9.8, 10}, {11, 12.3, 10.5, 11}}},
        {cpBigBlackCandle, Then(Small4, {{12, 12.1, 9.9, 10}}), Then(Small4, {{12, 13.5, 9.9, 10}})},
        {cpBigWhiteCandle, Then(Small4, {{10, 12.1, 9.9, 12}}), Then(Small4, {{10, 13.5, 9.9, 12}})},
        {cpBearishDojiStar, {white, {12.5, 12.8, 12.2, 12.5}}, {white, {12.5, 12.8, 11.9, 12.5}}},
        {cpBullishDojiStar, {black, {9.5, 9.8, 9.2, 9.5}}, {black, {9.5, 10.1, 9.2, 9.5}}},
        {cpEveningDojiStar,
         {white, {12.5, 12.8, 12.2, 12.5}, {12.3, 12.4, 10.9, 11}},
         {white, {12.5, 12.8, 12.2, 12.6}, {12.3, 12.4, 10.9, 11}}},
        {cpMorningDojiStar,
         {black, {9.5, 9.8, 9.2, 9.5}, {9.7, 11.2, 9.6, 11}},
         {black, {9.5, 9.8, 9.2, 9.5}, {9.7, 9.8, 9.0, 9.1}}},
        {cpFallingWindow, {{10, 10.5, 9.5, 10.2}, {9.3, 9.4, 9.0, 9.1}}, {{10, 10.5, 9.5, 10.2}, {9.3, 9.6, 9.0, 9.1}}},
        {cpRisingWindow,
         {{10, 10.5, 9.5, 10.2}, {10.7, 11, 10.6, 10.9}},
         {{10, 10.5, 9.5, 10.2}, {10.7, 11, 10.4, 10.9}}},
        {cpTweezerTops, {{10, 11, 9.5, 10.5}, {10.5, 11, 10, 10.2}}, {{10, 11, 9.5, 10.5}, {10.5, 11.01, 10, 10.2}}},
        {cpTweezerBottoms,
         {{10, 11, 9.5, 10.5}, {10.5, 10.8, 9.5, 10.2}},
         {{10, 11, 9.5, 10.5}, {10.5, 10.8, 9.51, 10.2}}},
        {cpThreeBlackCrows,
         {{12, 12.1, 10.9, 11}, {11.5, 11.6, 9.9, 10}, {10.5, 10.6, 8.9, 9}},
         {{12, 12.1, 10.9, 11}, {11.5, 11.6, 9.9, 10}, {11.6, 11.7, 8.9, 9}}},
        {cpThreeWhiteSoldiers,
         {{10, 11.1, 9.9, 11}, {10.5, 12.1, 10.4, 12}, {11.5, 13.1, 11.4, 13}},
         {{10, 11.1, 9.9, 11}, {10.5, 12.1, 10.4, 12}, {10.4, 13.1, 10.3, 13}}},
        {cpInvertedBlackHammer, {{10, 12, 9.5, 9.5}}, {{10, 12, 9.4, 9.5}}},
        {cpLongLeggedDoji, {{10, 12, 8, 10.1}}, {{10, 12, 9, 10.1}}},
        {cpLongUpperShadow, {{10, 13, 9.9, 10.2}}, {{10, 11, 9.5, 10.2}}},
        {cpLongLowerShadow, {{10.2, 10.3, 7, 10}}, {{10.2, 10.3, 9.5, 10}}},
        {cpOnNeckLine, {{12, 12.1, 9.8, 10}, {9.5, 9.9, 9.4, 9.8}}, {{12, 12.1, 9.8, 10}, {9.5, 9.9, 9.4, 9.85}}},
        {cpBearishSeparatingLines, {white, {10, 10.1, 8.5, 8.7}}, {white, {10.05, 10.1, 8.5, 8.7}}},
        {cpBullishSeparatingLines, {black, {12, 13.5, 11.9, 13.4}}, {black, {11.95, 13.5, 11.9, 13.4}}},
    };
    // Starts all false and is checked after the loop, so a pattern added without a row in the
    // table fails the test.
    bool seen[CandlePatternCount] = {};
    for (const TCase& c : cases) {
        // The text up to its first line break, abbreviation and name, serves as the label in
        // failure messages.
        const std::string name = CandlePatternText(c.Pattern).substr(0, CandlePatternText(c.Pattern).find('\r'));
        seen[c.Pattern] = true;
        const int last = static_cast<int>(c.Hit.size()) - 1;
        // The pattern under test is the last thing in its sequence, so only the final bar is
        // expected to carry the label.
        const TScan hit = Scan(c.Hit, Only(c.Pattern));
        EXPECT_EQ(hit.Labels[last], c.Pattern) << name;
        // Exact comparison is right here, since the value has to be the very open that was put in,
        // not a computed number.
        EXPECT_EQ(hit.Values[last], c.Hit[last].O) << name << ": the value is the open";
        // Only the first and last bar are passed, as two-element arrays, with index 0 for a single
        // bar and 1 otherwise. That is enough: the tweezers, whose count depends on the prices,
        // have two-bar sequences, so these are their real bars.
        const int back = CandlePatternBarsBack(c.Pattern, {c.Hit[0].H, c.Hit[last].H}, {c.Hit[0].L, c.Hit[last].L},
                                               last == 0 ? 0 : 1);
        // With a count of 2 and the last bar at index 5, bars 3 and 4 are checked. A negative
        // count is treated as zero, which leaves the loop empty.
        for (int k = last - std::max(back, 0); k < last; ++k)
            EXPECT_EQ(hit.Labels[k], cpNone) << name << ": the earlier bars of the pattern keep no label";
        // Each miss has as many bars as its hit, so the same last index applies.
        const TScan miss = Scan(c.Miss, Only(c.Pattern));
        EXPECT_EQ(miss.Labels[last], cpNone) << name << ": near miss";
        EXPECT_TRUE(std::isnan(miss.Values[last])) << name << ": near miss";
        // Hidden, the pattern is not searched for.
        TCandlePatternSet others = TCandlePatternSet::All();
        others.Exclude(c.Pattern);
        // Other patterns may claim the bar once this one is hidden, so the check is for a
        // different label, not for cpNone.
        EXPECT_NE(Scan(c.Hit, others).Labels[last], c.Pattern) << name << " hidden";
    }
    for (int k = 0; k < CandlePatternCount; ++k)
        EXPECT_TRUE(seen[k]) << "pattern " << k << " has no case";
}

// Rules are tried in a fixed order and a later match can overwrite an earlier one, so these cases
// pin down which label wins when several rules fit the same bar.
TEST(CandlePatterns, OrderAndFallThroughOfTheRules)
{
    // O = C = H: Dragonfly Doji; with it hidden the bar falls through the
    // Gravestone test (no close at the low) and the long-legged test to Doji.
    EXPECT_EQ(Scan({{10, 10, 8, 10}}, TCandlePatternSet::All()).Labels[0], cpDragonflyDoji);
    // Everything else stays visible, so the expected doji shows that the remaining rules are still
    // tried after the hidden one.
    TCandlePatternSet noDragonfly = TCandlePatternSet::All();
    noDragonfly.Exclude(cpDragonflyDoji);
    EXPECT_EQ(Scan({{10, 10, 8, 10}}, noDragonfly).Labels[0], cpDoji);
    // A bar that is both a long upper shadow and a spinning top keeps the
    // later test's label.
    EXPECT_EQ(Scan({{10, 13, 9.5, 10.2}}, TCandlePatternSet::All()).Labels[0], cpSpinningTops);
    // The doji tolerance: with Tolerance 5 a range of 10 admits a body of 0.5.
    EXPECT_EQ(Scan({{10, 15, 5, 10.5}}, Only(cpDoji)).Labels[0], cpDoji);
    // A body of 0.6 is 6% of the range of 10, just past the tolerance.
    EXPECT_EQ(Scan({{10, 15, 5, 10.6}}, Only(cpDoji)).Labels[0], cpNone);
    // Hammer and hanging man need a trend: on flat closes neither is marked.
    TCandlePatternSet hammers;
    // Both are included because they share one bar shape, so a wrongly accepted flat trend would
    // show up under either name.
    hammers.Include(cpHammer), hammers.Include(cpHangingMan);
    // The appended bar is the hammer hit from the table, and the close before it is 14 there as
    // well; only the slope of the seven closes differs.
    EXPECT_EQ(Scan(Then(Trend(14, 0, 7), {{13.5, 13.9, 12.5, 13.8}}), hammers).Labels[7], cpNone);
    // An evening star needs Periods bars before it, a morning star only two.
    const std::vector<TBar> evening = {{10, 12.1, 9.9, 12}, {12.5, 13, 12.3, 12.6}, {12.4, 12.5, 10.9, 11}};
    // These are the table's star bars without the three quiet ones in front, which leaves two bars
    // before the last where five are needed.
    EXPECT_EQ(Scan(evening, Only(cpEveningStar)).Labels[2], cpNone);
    // A bar with a missing price is not examined.
    EXPECT_EQ(Scan({{10, 10, 8, 10}, {10, NaN, 8, 10}}, TCandlePatternSet::All()).Labels[1], cpNone);
}

// Equal highs over three bars count as one longer tweezer, so the label moves to the newest bar
// while the values of earlier bars are not taken back.
TEST(CandlePatterns, TweezerTopsOfThreeBarsLabelTheLastAndSpanAllThree)
{
    // The seven lead-in bars have highs of 11.1 at most, so the run of equal highs at 12 starts
    // exactly at bar 7.
    std::vector<TBar> bars = Trend(10, 0.1, 7);
    bars = Then(bars, {{11, 12, 10.5, 11.5}, {11.5, 12, 11, 11.2}, {11.2, 12, 10.9, 11.1}});
    const TScan s = Scan(bars, Only(cpTweezerTops));
    // Bars 7 and 8 already form a two-bar tweezer; bar 9 extends it and clears the label of bar 8.
    EXPECT_EQ(s.Labels[9], cpTweezerTops);
    EXPECT_EQ(s.Labels[8], cpNone);
    EXPECT_EQ(s.Labels[7], cpNone);
    EXPECT_EQ(s.Values[8], 11.5) << "bar 8 completed a tweezer itself: its value stays";
    TDoubleArray h, l;
    for (const TBar& b : bars)
        h.push_back(b.H), l.push_back(b.L);
    // For the tweezers the count comes from the prices: bars 7 and 8 match the high of bar 9,
    // which gives 2.
    EXPECT_EQ(CandlePatternBarsBack(cpTweezerTops, h, l, 9), 2);
    // For the patterns from here on the count follows from the pattern number, so it comes out
    // although these bars do not form them.
    EXPECT_EQ(CandlePatternBarsBack(cpBearish3Method, h, l, 9), 4);
    EXPECT_EQ(CandlePatternBarsBack(cpMorningStar, h, l, 9), 2);
    EXPECT_EQ(CandlePatternBarsBack(cpPiercingPattern, h, l, 9), 1);
    EXPECT_EQ(CandlePatternBarsBack(cpDoji, h, l, 9), 0);
}

// Covers a live last bar that is calculated again with changed prices: a label removed from an
// earlier bar has to return once its reason is gone.
TEST(CandlePatterns, ATickThatUndoesAPatternGivesBackTheLabelsItTook)
{
    // Bars 0..1 are tweezer bottoms; a tick on bar 2 makes a three-bar
    // bottom and takes bar 1's label, the settled bar 2 does not.
    std::vector<TBar> bars = {{10, 11, 9.5, 10.5}, {10.5, 10.8, 9.5, 10.2}, {10.2, 10.6, 9.5, 10.4}};
    TDoubleArray o, h, l, c, values;
    TIntArray labels;
    for (const TBar& b : bars)
        o.push_back(b.O), h.push_back(b.H), l.push_back(b.L), c.push_back(b.C);
    // One scanner and one pair of output arrays serve all three calls, so each call starts from
    // the labels the previous one left behind.
    TCandlePatternScanner scanner;
    const TCandlePatternSet set = Only(cpTweezerBottoms);
    // The end index is exclusive: only bars 0 and 1 are scanned, although the arrays already hold
    // bar 2.
    scanner.Calculate(o, h, l, c, values, labels, 0, 2, 5, 5, 2, set);
    EXPECT_EQ(labels[1], cpTweezerBottoms);
    // Starts at bar 2, yet the label of bar 1 changes, so a call may write to labels before its
    // start index.
    scanner.Calculate(o, h, l, c, values, labels, 2, 3, 5, 5, 2, set);
    EXPECT_EQ(labels[1], cpNone);
    EXPECT_EQ(labels[2], cpTweezerBottoms);
    // The low no longer equals 9.5, so the three-bar bottom is gone while bars 0 and 1 still match
    // each other.
    l[2] = 9.6;
    scanner.Calculate(o, h, l, c, values, labels, 2, 3, 5, 5, 2, set);
    EXPECT_EQ(labels[1], cpTweezerBottoms);
    EXPECT_EQ(labels[2], cpNone);
}

// Each text starts with the abbreviation, a semicolon and the name on one line, and an explanation
// follows on further lines.
TEST(CandlePatterns, TextsAbbreviationsAndHints)
{
    // The position in the list is the pattern number, so the order is as binding as the wording. A
    // missing entry would leave a null pointer at the end, which cannot be compared with a string.
    const char* expected[CandlePatternCount] = {"DFD;Dragonfly Doji",
                                                "GD;Gravestone Doji",
                                                "DJ;Doji",
                                                "HA;Hammer",
                                                "HM;Hanging Man",
                                                "SS;Shooting Star",
                                                "ES;Evening Star",
                                                "MS;Morning Star",
                                                "BrE;Bearish Engulfing",
                                                "BuE;Bullish Engulfing",
                                                "DC;Dark Cloud",
                                                "PP;Piercing Pattern",
                                                "BrH;Bearish Harami",
                                                "BuH;Bullish Harami",
                                                "MzW;White Marubozu",
                                                "MzB;Black Marubozu",
                                                "ST;Spinning Tops",
                                                "Br3;Bearish 3 Method Formation",
                                                "Bu3;Bullish 3 Method Formation",
                                                "BrHC;Bearish Harami Cross",
                                                "BuHC;Bullish Harami Cross",
                                                "BBC;Big Black Candle",
                                                "BWC;Big White Candle",
                                                "BrDS;Bearish Doji Star",
                                                "BuDS;Bullish Doji Star",
                                                "EDS;Evening Doji Star",
                                                "MDS;Morning Doji Star",
                                                "FW;FallingWindow",
                                                "RW;Rising Window",
                                                "TT;Tweezer Tops",
                                                "TB;Tweezer Bottoms",
                                                "TBC;Three Black Crows",
                                                "TWS;Three White Soldiers",
                                                "IBH;Inverted Black Hammer",
                                                "LLD;Long Legged Doji",
                                                "LUS;Long Upper Shadow",
                                                "LLS;Long Lower Shadow",
                                                "ONL;On Neck Line",
                                                "BrSL;Bearish Separating Lines",
                                                "BuSL;Bullish Separating Lines"};
    for (int k = 0; k < CandlePatternCount; ++k) {
        // Bound by reference, so the text is not copied on each pass.
        const std::string& text = CandlePatternText(k);
        EXPECT_EQ(text.substr(0, text.find("\r\n")), expected[k]);
        // The search resumes two characters on, past the first line break, and so requires a
        // second one.
        EXPECT_NE(text.find("\r\n", text.find("\r\n") + 2), std::string::npos) << expected[k] << ": several lines";
    }
    EXPECT_EQ(CandlePatternAbbreviation(CandlePatternText(cpHammer)), "HA");
    // The hint drops the abbreviation and the semicolon but keeps the line break: six letters and
    // two control characters make the eight compared.
    EXPECT_EQ(CandlePatternHint(CandlePatternText(cpHammer)).substr(0, 8), "Hammer\r\n");
    // Valid numbers run from 0 to 39, so 40 is the first one out of range and yields an empty text
    // instead of failing.
    EXPECT_EQ(CandlePatternText(40), "");
    EXPECT_EQ(CandlePatternHint(""), "");
}

// Pattern k is bit k of the stored number, so renumbering the patterns would change the meaning of
// sets already saved.
TEST(CandlePatterns, TheSetIsStoredAsFiveBytesOfA64BitInteger)
{
    const TCandlePatternSet d = TCandlePatternSet::Default();
    const int expected[] = {0, 1, 2, 3, 16, 21, 22, 29, 30, 33, 35, 36};
    for (int k = 0; k < CandlePatternCount; ++k)
        EXPECT_EQ(d.Contains(k), std::find(std::begin(expected), std::end(expected), k) != std::end(expected)) << k;
    // The list above, bit by bit: 0 to 3 give 0F, 16, 21 and 22 give 61 in the third byte, 29 and
    // 30 give 60 in the fourth, and 33, 35 and 36 give 1A in the fifth.
    EXPECT_EQ(d.ToInt64(), 0x1A6061000F);
    EXPECT_EQ(TCandlePatternSet::FromInt64(d.ToInt64()), d);
    // Bits 40 to 63 are set in the input and have to be dropped, or the result would not equal a
    // set holding pattern 0 alone.
    EXPECT_EQ(TCandlePatternSet::FromInt64(static_cast<int64_t>(0xFFFFFF0000000001)), Only(0))
        << "only the low five bytes are read";

    // Written through the component stream's 64-bit integer: the default set
    // needs the 8-byte form, a set without members 31 to 39 a shorter one.
    auto bytes = [](const TCandlePatternSet& s) {
        // The writer is a temporary that is gone at the end of its statement, before the bytes are
        // read from the stream.
        TMemoryStream stream;
        TWriter(stream).WriteInteger(s.ToInt64());
        return stream.Bytes();
    };
    // A type byte comes first, then the value with its lowest byte first. Bits 33 to 36 put it
    // beyond 32 bits, hence the eight bytes.
    EXPECT_EQ(bytes(d), (std::vector<uint8_t>{vaInt64, 0x0F, 0x00, 0x61, 0x60, 0x1A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bytes(Only(0)), (std::vector<uint8_t>{vaInt8, 0x01}));
    // Bit 30 is the highest that still fits a positive signed 32-bit number; bit 31 would already
    // need the long form.
    EXPECT_EQ(bytes(Only(30)), (std::vector<uint8_t>{vaInt32, 0x00, 0x00, 0x00, 0x40}));
}
