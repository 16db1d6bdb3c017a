// The chart's price and bar-date texts: every scale writes a price as a
// trader reads it, without float noise, and the value axis shows the
// decimals its step needs, never more than the scale has.
#include "chart/ChartAxis.h"
#include "chart/PriceText.h"

#include "localfeed/storage/LocalRequests.h"
#include "localfeed/storage/MetaStockCodec.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/SymbolRecords.h"

#include "../TempFolder.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Two cases show how a fraction scale reads: 101.5 on 1/32 is 101 and 16/32, so "101^16", and
// 101.515625 is 101 and 16.5/32, where the last digit of "101^161" counts the half. The 1/8 case
// asks for four digits and still gets "7^1", so the digits asked for don't pad a fraction.
TEST(PriceText, EveryKindOfScaleWritesAPriceWithoutFloatNoise)
{
    struct Case {
        const char* why;
        TPriceScale scale;
        double value;
        int minDigits;
        const char* text;
    } cases[] = {
        {"1/10000 drops the zeros a daily stock's price does not need", ps10000th, 92, 0, "92"},
        {"1/10000 keeps the digits the price has", ps10000th, 141.3399, 0, "141.3399"},
        {"float noise is rounded away at the scale's last digit", ps10000th, 141.33999999999998, 0, "141.34"},
        {"1/100 pads to the digits asked for", ps100th, 10.5, 2, "10.50"},
        {"1/100 never writes more digits than it has", ps100th, 10.5, 4, "10.50"},
        {"1/100 rounds to its digits", ps100th, 0.1 + 0.2, 0, "0.3"},
        {"a negative price", ps100th, -2.3456, 0, "-2.35"},
        {"1/32 writes the fraction", ps32nd, 101.5, 0, "101^16"},
        {"1/32 with halves writes the extra digit", ps32ndAnd2nd, 101.515625, 0, "101^161"},
        {"1/8 writes the eighth", ps8th, 7.125, 4, "7^1"},
        {"a whole-number scale rounds to its unit", ps100, 12345, 2, "12300"},
        {"as is writes the digits asked for", psAsIs, 10.25, 2, "10.25"},
        {"as is without digits is a whole number", psAsIs, 12, 0, "12"},
        {"no value, no text", ps100th, std::nan(""), 2, ""},
    };
    // All cases run through one assertion, so the reason is streamed in to tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(PriceText(c.scale, c.value, c.minDigits).toStdString(), c.text) << c.why;
}

// A stored price is the shortest decimal that reads back as what its source
// stored: a float's for a price file (whose writer rounds to the nearest
// float or truncates), a double's otherwise.
TEST(PriceText, AStoredPriceIsTheShortestTextThatReadsBackAsItsSourcesNumber)
{
    // The flag single says that the value came out of a price file of floats. Between 65536 and
    // 131072 floats lie 1/128 apart, so 102345.67 falls between 102345.6640625 and 102345.671875.
    // A truncating writer stores the first and a rounding one the second, and the feed's four
    // decimals turn them into 102345.6641 and 102345.6719. All four must lead back to 102345.67.
    struct Case {
        const char* why;
        double value;
        bool single;
        double stored;
    } cases[] = {
        {"a double's eight digits stay", 102345.67, false, 102345.67},
        {"a float's eight digits stay", double(float(102345.67)), true, 102345.67},
        {"eight digits truncated to the float below stay", 102345.6640625, true, 102345.67},
        {"a float's noise goes", double(float(2238.06)), true, 2238.06},
        {"a truncated float's noise goes", 1691.2999267578125, true, 1691.3},
        {"the nearest of the shortest", double(float(123.456)), true, 123.456},
        {"a small float's noise goes", double(float(0.1)), true, 0.1},
        {"a negative float", double(float(-41.37)), true, -41.37},
        {"a whole float", double(float(16777216.0)), true, 16777216.0},
        {"a double a float holds stays a double", double(float(2238.06)), false, double(float(2238.06))},
        {"a float as the local feed's four decimals", 102345.6719, true, 102345.67},
        {"a truncated float as four decimals", 102345.6641, true, 102345.67},
        {"a small float's noise as four decimals", 2238.0601, true, 2238.06},
        {"four decimals nearer the float below the stored one", 527.1899, true, 527.19},
        {"four decimals of many floats near 100", 100.25, true, 100.25},
        {"the float's decimals, not the four decimals'", 7168.0522, true, 7168.0522},
        {"the nearest to the float of the shortest", 43513.1055, true, 43513.105},
        {"a value of a price file that no float gives stays", 102345.668, true, 102345.668},
        {"zero", 0.0, true, 0.0},
    };
    // The comparison is exact, with no tolerance: the result must be the very double that the
    // short decimal parses to, since a near miss is the noise being tested for.
    for (const Case& c : cases)
        EXPECT_EQ(StoredPrice(c.value, c.single), c.stored) << c.why;
    // NaN is unequal to itself, so this case can't sit in the table with its equality check.
    EXPECT_TRUE(std::isnan(StoredPrice(std::nan(""), true)));
    EXPECT_EQ(StoredPrice(HUGE_VAL, true), HUGE_VAL);
}

namespace {

// Prices written by the local feed's writer into a price file and read back
// through the feed, as a chart of the file receives them.
std::vector<double> WrittenAndReadBack(const std::vector<double>& prices)
{
    TTempFolder folder;
    const std::string path = folder / "ms";
    {
        // The storage lives in a block of its own, so it is closed and destroyed before the feed
        // reads the same folder below.
        localfeed::TMetaStockStorage::CreateFolder(path);
        localfeed::TMetaStockStorage storage;
        storage.SetDirectory(path);
        storage.ReadOnly = false;
        storage.AutoSort = false;
        storage.Open();
        localfeed::TSymbolRecords& records = storage.Symbols().Add("PRICES", localfeed::mpDaily, 0, 7).Records();
        // Each daily bar carries four prices, so that many prices need few bars. The integer
        // division i / 4 gives consecutive days from 1 January 1990.
        for (size_t i = 0; i < prices.size(); i += 4) {
            localfeed::TSymbolRecord& r = records.Add();
            r.SetDate(EncodeDate(1990, 1, 1) + double(i / 4));
            // The index is held at the last price when the count isn't a multiple of four: five
            // prices make two bars, the second holding the fifth price four times. The fields
            // merely carry numbers here, so a high may well be below its low.
            const auto at = [&](size_t k) { return prices[std::min(i + k, prices.size() - 1)]; };
            r.SetOpen(at(0));
            r.SetHigh(at(1));
            r.SetLow(at(2));
            r.SetClose(at(3));
            r.SetVolume(1);
        }
        storage.Close();
    }
    struct TSink : localfeed::ILocalHistorySink {
        std::vector<double> Read;
        void Begin() override {}
        void Bar(const localfeed::TLocalBar& bar) override
        {
            // The order must match the one in which the prices were set above, or the values read
            // no longer line up with those written.
            Read.insert(Read.end(), {bar.Open, bar.High, bar.Low, bar.Close});
        }
        void Finish() override {}
    } sink;
    localfeed::SendLocalHistory(localfeed::ParseLocalIdent("MetaStock|" + path + "|PRICES|2|0"), {}, sink);
    // Cuts off the repeats that filled the last bar, so that result i belongs to price i. Should
    // fewer bars arrive, the gap is filled with zeros, which fail the callers' comparisons instead
    // of sending them past the end.
    sink.Read.resize(prices.size());
    return sink.Read;
}

std::string FourDecimals(double value)
{
    return PriceText(ps10000th, value).toStdString();
}

} // namespace

// Every price with two decimals from 1.00 to 999.99 that a price file holds
// is shown as written, on the local feed's scale of ten-thousandths.
TEST(PriceText, EveryTwoDecimalPriceOfAPriceFileIsShownAsWritten)
{
    std::vector<double> written;
    // Counting in whole cents keeps rounding errors from adding up, as they would when adding 0.01
    // each time. The 99,900 prices fill 24,975 bars.
    for (int cents = 100; cents <= 99999; ++cents)
        written.push_back(cents / 100.0);
    const std::vector<double> read = WrittenAndReadBack(written);
    int wrong = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string shown = FourDecimals(StoredPrice(read[i], true)), want = FourDecimals(written[i]);
        // Each wrong price is counted but just the first ten are reported, so a general failure
        // doesn't flood the log. The total is checked after the loop.
        if (shown != want && ++wrong <= 10)
            ADD_FAILURE() << want << " is shown as " << shown << " (handed on as " << read[i] << ")";
    }
    EXPECT_EQ(wrong, 0) << "of " << written.size();
}

// Four-decimal prices: below 512 each is shown as written; above, where a
// float holds fewer decimals or the feed's four decimals stand for two
// floats, the text shown is no longer than written and is stored as the same
// float again, by the feed's writer (which truncates) or by one that rounds.
TEST(PriceText, FourDecimalPricesOfAPriceFileShowAsWrittenOrAsTheirFloat)
{
    // The named prices must stay in front and in this order: the last two checks of the test find
    // 527.19 at index 0 and 102345.67 at index 3.
    std::vector<double> written = {527.19, 7168.0522, 43513.1055, 102345.67, 1691.3, 2238.06};
    for (int64_t n = 10000; n < 10240000; n += 797) // every 0.0797 from 1 to 1024
        written.push_back(double(n) / 10000.0);
    for (int64_t n = 10240000; n < 1000000000; n += 79193) // every 7.9193 from 1024 to 100000
        written.push_back(double(n) / 10000.0);
    const std::vector<double> read = WrittenAndReadBack(written);
    // The second trip writes the texts shown, parsed back to numbers, into a new price file.
    // Element i still stands for price i, so again[i] equal to read[i] means that the shown text
    // was stored as the same float.
    const std::vector<double> again = WrittenAndReadBack([&] {
        std::vector<double> shown;
        for (double v : read)
            shown.push_back(std::stod(FourDecimals(StoredPrice(v, true))));
        return shown;
    }());
    int wrong = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        const std::string shown = FourDecimals(StoredPrice(read[i], true)), want = FourDecimals(written[i]);
        // Stands for a writer that rounds: the cast takes the nearest float, and PriceValue brings
        // it to the form in which it is compared with the feed's value.
        const double rounded = localfeed::PriceValue(double(static_cast<float>(std::stod(shown))));
        // From 256 to 512 floats lie 1/32768 apart, about 0.00003, finer than the fourth decimal,
        // so the text must match exactly. From 1024 the gap is about 0.00012 and from 65536 it is
        // 1/128, so there a text passes if it is no longer than the written one and leads back to
        // the same float by either writer.
        const bool ok = written[i] < 512 ? shown == want
                                         : shown.size() <= want.size() && (again[i] == read[i] || rounded == read[i]);
        if (!ok && ++wrong <= 10)
            ADD_FAILURE() << want << " is shown as " << shown << " (handed on as " << read[i] << ", written again "
                          << again[i] << ")";
    }
    EXPECT_EQ(wrong, 0) << "of " << written.size();
    EXPECT_EQ(FourDecimals(StoredPrice(read[0], true)), "527.19");
    EXPECT_EQ(FourDecimals(StoredPrice(read[3], true)), "102345.67");
}

// The step sets the decimals and the scale limits them. A step of 0.002 needs three: on 1/100 the
// value 1.004 is cut to "1.00", while the as-is scale has no such limit and gives "1.004".
TEST(PriceText, AxisLabelsShowTheDecimalsOfTheStepUpToThoseOfTheScale)
{
    struct Case {
        const char* why;
        TPriceScale scale;
        double value, step;
        const char* text;
    } cases[] = {
        {"a daily stock on 1/10000 in whole steps", ps10000th, 92, 1, "92"},
        {"half steps show one decimal", ps10000th, 92, 0.5, "92.0"},
        {"quarter steps show two", ps10000th, 92.25, 0.25, "92.25"},
        {"1/100 in half steps", ps100th, 10.5, 0.5, "10.5"},
        {"the scale caps the decimals of a fine step", ps100th, 1.004, 0.002, "1.00"},
        {"a fraction stays a fraction", ps32nd, 101.5, 0.5, "101^16"},
        {"as is follows the step", psAsIs, 1.004, 0.002, "1.004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TChartAxis::PriceText(c.scale, c.value, c.step).toStdString(), c.text) << c.why;
}

TEST(PriceText, BarDatesCarryATimeOnlyWhenTheBarsAreShorterThanADay)
{
    // The 59 seconds are chosen to tell cutting from rounding: the intraday text must stay 09:34,
    // where rounding to the minute would give 09:35.
    const TDateTime date = EncodeDate(2023, 1, 2) + EncodeTime(9, 34, 59, 0);
    // The expected day is built with the default locale's short format, so the test doesn't depend
    // on the regional settings of the machine.
    const QString day = QLocale().toString(QDate(2023, 1, 2), QLocale::ShortFormat);
    struct Case {
        const char* why;
        TChartPeriodicity periodicity;
        QString text;
    } cases[] = {
        {"daily: the date alone", cpDaily, day},
        {"weekly: the date alone", cpWeekly, day},
        {"intraday: hours and minutes", cpIntraday, day + " 09:34"},
        {"ticks: with the seconds", cpTicks, day + " 09:34:59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarDateText(date, c.periodicity), c.text) << c.why;
    EXPECT_EQ(BarDateText(EncodeDate(2023, 1, 2), cpDaily), day) << "no 00:00:00 on a daily bar";
}
