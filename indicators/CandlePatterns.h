#pragma once
// Candlestick pattern recognition: 40 patterns of one to five bars, searched
// for bar by bar in a fixed order, so that a bar that completes several
// patterns is labelled with the last of them. A pattern of several bars is
// labelled only on its last bar: the earlier bars lose their own labels.
#include "indicators/MovingAverages.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int CandlePatternCount = 40;

// Pattern numbers; their order is the order of the set's bits and of the
// text table.
enum TCandlePattern : int8_t {
    cpNone = -1,
    cpDragonflyDoji = 0,
    cpGravestoneDoji,
    cpDoji,
    cpHammer,
    cpHangingMan,
    cpShootingStar,
    cpEveningStar,
    cpMorningStar,
    cpBearishEngulfing,
    cpBullishEngulfing,
    cpDarkCloud,
    cpPiercingPattern,
    cpBearishHarami,
    cpBullishHarami,
    cpWhiteMarubozu,
    cpBlackMarubozu,
    cpSpinningTops,
    cpBearish3Method,
    cpBullish3Method,
    cpBearishHaramiCross,
    cpBullishHaramiCross,
    cpBigBlackCandle,
    cpBigWhiteCandle,
    cpBearishDojiStar,
    cpBullishDojiStar,
    cpEveningDojiStar,
    cpMorningDojiStar,
    cpFallingWindow,
    cpRisingWindow,
    cpTweezerTops,
    cpTweezerBottoms,
    cpThreeBlackCrows,
    cpThreeWhiteSoldiers,
    cpInvertedBlackHammer,
    cpLongLeggedDoji,
    cpLongUpperShadow,
    cpLongLowerShadow,
    cpOnNeckLine,
    cpBearishSeparatingLines,
    cpBullishSeparatingLines
};

// The set of patterns searched for: pattern k is bit (k mod 8) of byte
// (k div 8).
class TCandlePatternSet {
public:
    using TBytes = std::array<uint8_t, 5>;

    TCandlePatternSet() = default;
    explicit TCandlePatternSet(const TBytes& Bytes) : FBytes(Bytes) {}
    static TCandlePatternSet Default(); // 0x0F 0x00 0x61 0x60 0x1A
    static TCandlePatternSet All();

    bool Contains(int Pattern) const;
    void Include(int Pattern);
    void Exclude(int Pattern);
    const TBytes& Bytes() const { return FBytes; }
    // The stored form: the five bytes as the low bytes of a 64-bit integer.
    int64_t ToInt64() const;
    // Takes the low five bytes.
    static TCandlePatternSet FromInt64(int64_t Value);

    bool operator==(const TCandlePatternSet&) const = default;

private:
    TBytes FBytes{};
};

// The built-in English text of a pattern: abbreviation, ";", name, CR LF and
// an explanation of several lines joined with CR LF. Empty for a number out
// of range.
const std::string& CandlePatternText(int Pattern);
// The text up to the first ";" (the label drawn above the box).
std::string CandlePatternAbbreviation(const std::string& Text);
// The text after the first ";" (name and explanation, the hint).
std::string CandlePatternHint(const std::string& Text);

// How many bars before the labelled bar the pattern also covers: the bars
// that lose their own labels and that the box spans. Tweezers reach back
// over every earlier bar of the same high (low), so they need the prices.
int CandlePatternBarsBack(int Pattern, const TDoubleArray& High, const TDoubleArray& Low, int Bar);

// Finds the patterns of a set over the open, high, low and close columns.
// Per bar it gives the pattern that labels it (cpNone where none does) and
// a value: the bar's open where the bar completed a pattern itself, else
// missing. A label that a later bar removed leaves the value.
//
// Calculate follows the calculator contract: bars before Start keep their
// results, except the labels that a pattern completing at or after Start
// removes, and labels that a pattern found by an earlier call at or after
// Start had removed come back when that pattern no longer holds.
class TCandlePatternScanner {
public:
    void Calculate(const TDoubleArray& Open, const TDoubleArray& High, const TDoubleArray& Low,
                   const TDoubleArray& Close, TDoubleArray& Values, TIntArray& Labels, int Start, int BarCount,
                   int Periods, int Tolerance, int Tail, const TCandlePatternSet& Visible);
    // The first bar whose label the last call may have changed: at most
    // Start, earlier where a pattern reached back.
    int LabelsFrom() const { return FLabelsFrom; }

private:
    TDoubleArray FBody, FAvgClose, FAvgBody;
    TMovingAverageSimpleImpl FCloseAverage;
    TIntArray FOwn;   // the last pattern that bar i completed itself
    TIntArray FClear; // how many bars before i its patterns cover
    int FCount = 0;   // bars computed by the previous call
    int FLabelsFrom = 0;
};
