/*
 * Holds the names shown for the numbers stored in trading records, and three stateless helpers
 * that copy fixed character fields and turn values and times into text. A table's index is the
 * stored value, so entries may not be reordered, and OrderStatusNames must keep step with
 * TOrderStatus. TradeName is the bounded way to read the tables.
 */
#include "core/trading/TradingFloor.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstring>

const char* const TradeSideNames[4] = {"Buy", "Sell Short", "Sell", "Buy Cover"};
// Shares its index with TradeSideNames: Side 1 is "Sell Short" there and "Sold Short" here.
const char* const TradeFillNames[4] = {"Bought", "Sold Short", "Sold", "Covered"};
const char* const OrderTypeNames[5] = {"Market", "Stop", "Limit", "StopLimit", "TrailingStop"};
// The index is a bit number: bit 0 of Flags is "AON".
const char* const OrderFlagNames[1] = {"AON"};
const char* const OrderDurationNames[4] = {"Day", "DayPlus", "GTC", "IOC"};
const char* const OrderStatusNames[13] = {"New",      "Suspended", "Preparing", "Sending",  "Pending",
                                          "Processing", "Canceling", "Executed",  "Canceled", "Rejected",
                                          "Failed",   "Expired",   "Sending Cancel"};
const char* const PositionSideNames[2] = {"Long", "Short"};
const char* const TradingErrorNames[8] = {"(no error)",           "Invalid Trading Application",
                                          "Invalid Order Status", "Empty Order GUID",
                                          "Empty Order Number",   "Invalid Order Type",
                                          "Invalid Order Symbol", "Invalid Order Account"};
// Index 6 must stay "Unknown Exchange", to agree with rrUnknownExchange.
const char* const RejectReasonNames[10] = {"(not rejected)",
                                           "Invalid Order Data",
                                           "Exists Opposite Position",
                                           "No Corresponding Position",
                                           "Quantity Exceeds Position",
                                           "Insufficient Buying Power",
                                           "Unknown Exchange",
                                           "Rejected By Executor",
                                           "Invalid Status",
                                           "Invalid Account"};

void CopyCharArray(const char* source, size_t sourceSize, char* dest, size_t destSize, bool check)
{
    if (check) {
        const void* zero = std::memchr(source, 0, sourceSize);
        // The zero counts too: "ABC" needs 4 bytes. The test comes before the copy, so dest is
        // unchanged when it raises.
        const size_t needed = zero ? static_cast<const char*>(zero) - source + 1 : sourceSize;
        if (needed > destSize)
            throw Exception("Cannot copy one array of char to another:\rlength of destination array is not "
                            "enough.\rSource array: '" +
                            std::string(source, zero ? needed - 1 : sourceSize) + "'");
    }
    // Bytes of dest beyond sourceSize keep their old values.
    std::memcpy(dest, source, std::min(sourceSize, destSize));
}

std::string FormatTradeValue(int decimals, double value)
{
    if (std::isnan(value))
        return std::string();
    char buf[64];
    // With 25.5, decimals -1 gives "25.5" and decimals 2 gives "25.50"; more than 20 decimals
    // count as 20.
    if (decimals < 0)
        std::snprintf(buf, sizeof buf, "%g", value);
    else
        std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 20), value);
    return buf;
}

std::string FormatTradeDateTime(TDateTime value)
{
    if (value == 0)
        return std::string();
    // The text follows the default locale, so it suits display and not storage.
    return QLocale().toString(DateTimeToQDateTime(value), QLocale::ShortFormat).toStdString();
}
