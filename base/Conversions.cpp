/*
 * Turns texts, numbers, dates and bytes into one another with free functions that share no state.
 * The date helpers that take a date-time rest on SplitMSecs, which cuts it into days and
 * milliseconds, so they agree on where a day begins. Bad input ends in two ways: the float parser
 * hands back the caller's default, while the chunk reader and the hex decoder raise.
 */
#include "base/Conversions.h"

#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// ---- Chunked strings

void WriteChunkedString(TStream& stream, const std::string& text)
{
    size_t pos = 0;
    for (;;) {
        // A text of 300 bytes goes out as 255 and its bytes, then 45 and its bytes; one of 510
        // needs a closing 0, since only a length below 255 ends the loop.
        const size_t n = std::min<size_t>(text.size() - pos, 255);
        const uint8_t len = static_cast<uint8_t>(n);
        stream.WriteBuffer(&len, 1);
        if (n)
            stream.WriteBuffer(text.data() + pos, static_cast<int64_t>(n));
        pos += n;
        if (n < 255)
            return;
    }
}

std::string ReadChunkedString(TStream& stream, size_t maxLength)
{
    std::string result;
    for (;;) {
        uint8_t len = 0;
        if (stream.Read(&len, 1) != 1 || len == 0)
            return result;
        // Checked before the chunk is read, so the result never grows past maxLength.
        if (result.size() + len > maxLength)
            throw EReadError("Chunked string longer than " + std::to_string(maxLength) + " bytes");
        char chunk[255];
        const int64_t got = stream.Read(chunk, len);
        result.append(chunk, static_cast<size_t>(std::max<int64_t>(got, 0)));
        if (got < len || len < 255)
            return result;
    }
}

// ---- Numbers

double TextToFloatDef(const std::string& text, char separator, double def)
{
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || (text[b] > 0 && text[b] < ' ')))
        ++b;
    while (e > b && (text[e - 1] == ' ' || (text[e - 1] > 0 && text[e - 1] < ' ')))
        --e;
    std::string s = text.substr(b, e - b);
    // "1.234,5" picks '.' here, so its comma is refused below and def comes back; "1,5" picks ','
    // and gives 1.5.
    if (separator == '\0') {
        if (s.find('.') != std::string::npos)
            separator = '.';
        else if (s.find(',') != std::string::npos)
            separator = ',';
        else
            separator = ' ';
    }
    // Only the chosen separator may stand for the decimal point.
    for (char& c : s) {
        // This also refuses "inf" and "nan", which from_chars would accept.
        if (c == separator)
            c = '.';
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'))
            return def;
    }
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes a leading minus but no plus.
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '+')
        return def;
    double value = 0;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    // The number must use up the whole text: "1-2" stops at the minus and yields def, as does a
    // value outside double's range.
    if (r.ec != std::errc() || r.ptr != last)
        return def;
    return value;
}

double TruncDecimals(int n, double x)
{
    if (IsNan(x))
        return 0;
    // With n = 2, 1.239 becomes 123.9, is cut to 123 and returns as 1.23.
    const double scale = std::pow(10.0, n);
    return static_cast<double>(Trunc(x * scale)) / scale;
}

float RoundDecimals(int n, float x)
{
    // The scaling is done in double; 0.125 with n = 2 gives 12.5, which rounds to the even 12 and
    // returns 0.12.
    const double scale = std::pow(10.0, n);
    return static_cast<float>(static_cast<double>(Round(static_cast<double>(x) * scale)) / scale);
}

// ---- Delimited text

void SplitDelimited(const std::string& text, std::vector<std::string>& list, char delimiter)
{
    list.clear();
    const size_t n = text.size();
    size_t i = 0;
    const auto isControl = [&](size_t k) { return k < n && text[k] >= 1 && text[k] <= 31; };
    while (isControl(i))
        ++i;
    while (i < n) {
        std::string item;
        const char c = text[i];
        if (c == '"' || c == '\'') {
            ++i;
            // Inside quotes the delimiter is plain text, and a missing closing quote lets the item
            // run to the end.
            while (i < n) {
                if (text[i] == c) {
                    if (i + 1 < n && text[i + 1] == c) {
                        item += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // A delimiter right at i gives an empty item, so "a,,b" yields "a", "" and "b".
            const size_t d = text.find(delimiter, i);
            const size_t end = d == std::string::npos ? n : d;
            item = text.substr(i, end - i);
            i = end;
        }
        list.push_back(std::move(item));
        while (isControl(i))
            ++i;
        if (i < n && text[i] == delimiter) {
            ++i;
            while (isControl(i))
                ++i;
        }
    }
}

// ---- Dates
// Like the class library, a date-time is first rounded to the millisecond;
// the time of day of a date before 1899-12-30 is the fraction's magnitude.

namespace {

void SplitMSecs(TDateTime dt, int64_t& days, int64_t& msecs)
{
    const int64_t total = Round(dt * static_cast<double>(MSecsPerDay));
    // For -1.25 the total is -108000000, which splits into day -1 and, with the sign dropped,
    // 21600000 ms, or 06:00.
    days = total / MSecsPerDay;
    msecs = total % MSecsPerDay;
    if (msecs < 0)
        msecs = -msecs;
}

} // namespace

int64_t DateTimeToSeconds(TDateTime dt)
{
    int64_t days, msecs;
    SplitMSecs(dt, days, msecs);
    return days * SecsPerDay + msecs / 1000;
}

TDateTime SecondsToDateTime(int64_t seconds)
{
    return static_cast<double>(seconds) / SecsPerDay;
}

int DateTimeToDays(TDateTime dt)
{
    int64_t days, msecs;
    SplitMSecs(dt, days, msecs);
    return static_cast<int>(days);
}

int TimeOfDayMSecs(TDateTime dt)
{
    int64_t days, msecs;
    SplitMSecs(dt, days, msecs);
    return static_cast<int>(msecs);
}

TDateTime DatePart(TDateTime dt)
{
    return DateTimeToDays(dt);
}

TDateTime DayLastSecond(TDateTime dt)
{
    return DatePart(dt) + 1.0 - 1.0 / SecsPerDay;
}

// ---- Hex and GUIDs

std::string StreamToHex(TStream& stream)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    uint8_t buf[4096];
    for (;;) {
        const int64_t got = stream.Read(buf, sizeof buf);
        if (got <= 0)
            break;
        for (int64_t k = 0; k < got; ++k) {
            out += digits[buf[k] >> 4];
            out += digits[buf[k] & 15];
        }
    }
    return out;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void HexToStream(const std::string& text, TStream& stream)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        // Nothing has been written yet when this raises, so a bad pair leaves the stream
        // untouched.
        if (hi < 0 || lo < 0)
            throw EConvertError("'" + text.substr(i, 2) + "' is not a valid hexadecimal byte");
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void WriteGUID(TStream& stream, const TGUID& guid)
{
    // The bytes go out as they lie in memory, with no change of byte order.
    stream.WriteBuffer(&guid, sizeof guid);
}

bool SameGUID(const TGUID& a, const TGUID& b)
{
    return std::memcmp(&a, &b, sizeof(TGUID)) == 0;
}

QString CodePageToWide(const std::string& text, TCodePage codePage)
{
    if (text.empty())
        return {};
    // Form C joins a letter and its combining accent, such as e and U+0301, into the single
    // character U+00E9.
    return CodePageToQString(text, codePage).normalized(QString::NormalizationForm_C);
}
