/*
 * Turns doubles into text by a pattern, puts strings into a "%s" pattern, and reads typed numbers
 * back. FormatFloat picks one section of the pattern by the sign of the value, Analyse counts that
 * section's placeholders, DecimalDigits rounds the value to that many decimals, and FormatSection
 * walks the same section again to write the digits between its literal characters. The two walks
 * must classify characters alike, otherwise the counted placeholders no longer match the ones
 * being filled. FormatStrings and ParseNumberText work on their own, and nothing is kept between
 * calls.
 */
#include "base/controls/QvNumberFormat.h"

#include "platform/Exception.h"

#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// These are the no-break space and the narrow no-break space. ParseNumberText asks this about the
// thousands separator, because a user types an ordinary space in their place.
bool IsNoBreakSpace(QChar c)
{
    return c == QChar(0x00A0) || c == QChar(0x202F);
}

// Tracks quoted text: true when c is a quote character or lies inside
// quotes (a single or double quote opens a part the same character closes).
bool InQuotes(QChar c, QChar& quote)
{
    // A null quote means outside quotes. The caller keeps this state and must pass each character
    // once, in order; a quote that is never closed makes the rest of the text quoted.
    if (!quote.isNull()) {
        if (c == quote)
            quote = QChar();
        return true;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        quote = c;
        return true;
    }
    return false;
}

// The sections of a pattern, split at ";" outside quotes.
QStringList SplitSections(const QString& pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        // InQuotes has to stand first in the condition: the && would otherwise skip it for some
        // characters and the quote state would go stale. The quote characters stay in the section,
        // since the later walks need them.
        if (!InQuotes(c, quote) && c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // Added even when empty, so the list has at least one section and FormatFloat can take the
    // first unchecked. "0;" gives "0" and an empty section.
    sections << current;
    return sections;
}

// What one section asks for. "#,##0.0#" gives IntDigits 4, IntZeros 1, FracDigits 2, FracZeros 1
// and Thousands true.
struct TSectionShape {
    int IntDigits = 0;  // placeholders before the decimal point
    int IntZeros = 0;   // of them, those from the first "0" on
    int FracDigits = 0; // placeholders after the decimal point
    int FracZeros = 0;  // up to the last "0" after the point
    bool Thousands = false;
    bool HasDigits = false;
    bool Scientific = false; // "E+", "E-", "e+" or "e-" with up to four "0"
    int ExpDigits = 0;
};

// The length of an exponent token ("E+00") at position i, or 0.
int ExponentAt(const QString& section, int i)
{
    if (i + 1 >= section.size())
        return 0;
    const QChar c = section.at(i), sign = section.at(i + 1);
    if ((c != QLatin1Char('E') && c != QLatin1Char('e')) || (sign != QLatin1Char('+') && sign != QLatin1Char('-')))
        return 0;
    // The letter and its sign take two characters, and the limit of 6 stops after four zeros. The
    // sign is required, so the "E" in "0 EUR" stays a literal character.
    int n = 2;
    while (i + n < section.size() && section.at(i + n) == QLatin1Char('0') && n < 6)
        ++n;
    return n;
}

// Counts the placeholders without looking at the value. Only the first exponent token counts, and
// its zeros are skipped so that they are not taken for digit placeholders; FormatSection applies
// the same rule through exponentShown.
TSectionShape Analyse(const QString& section)
{
    TSectionShape s;
    QChar quote;
    bool afterPoint = false;
    int firstZero = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (InQuotes(c, quote)) {
            continue;
        } else if (const int n = s.Scientific ? 0 : ExponentAt(section, i); n > 0) {
            s.Scientific = true;
            s.ExpDigits = n - 2;
            i += n - 1;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            s.HasDigits = true;
            if (afterPoint) {
                ++s.FracDigits;
                if (c == QLatin1Char('0'))
                    s.FracZeros = s.FracDigits;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = s.IntDigits;
                ++s.IntDigits;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            s.Thousands = true;
        }
    }
    // From the first "0" on, each integer placeholder is a forced digit, even a "#". "0##"
    // therefore gives 3 and shows 5 as "005", while "##0" gives 1.
    s.IntZeros = firstZero < 0 ? 0 : s.IntDigits - firstZero;
    return s;
}

// The decimal digits of |value| rounded half away from zero to the given
// number of decimals: the integer part without leading zeros and the
// fraction padded to the decimals.
void DecimalDigits(double value, int decimals, std::string& intPart, std::string& fracPart)
{
    // Only the digits and the exponent are picked out of this text, so the decimal point character
    // that the C locale puts there does not matter. NaN and infinity have no such digits and must
    // be handled before the call, as FormatFloat does.
    char buf[64];
    // Seventeen significant digits hold a double exactly enough to round it.
    const int n = std::snprintf(buf, sizeof buf, "%.16e", std::fabs(value));
    std::string mantissa;
    int exponent = 0;
    for (int i = 0; i < n; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9')
            mantissa += buf[i];
        else if (buf[i] == 'e') {
            exponent = std::atoi(buf + i + 1);
            break;
        }
    }
    // Digit k of the mantissa has the decimal weight 10^(exponent - k).
    // Keep the digits down to the weight 10^-decimals.
    const int keep = exponent + 1 + decimals; // count of digits kept
    std::string digits;
    // A negative count means that even the first digit lies more than one place below the last
    // decimal, so the value rounds to zero: 0.05 at 0 decimals has exponent -2 and keeps -1
    // digits.
    if (keep < 0) {
        digits = "";
    } else {
        digits = mantissa.substr(0, std::min<size_t>(static_cast<size_t>(keep), mantissa.size()));
        while (static_cast<int>(digits.size()) < keep)
            digits += '0';
        // The first dropped digit decides the rounding. With keep equal to 0 there are no digits
        // to raise, yet 0.5 at 0 decimals must still become 1; the loop then starts at -1 and the
        // carry below inserts that 1.
        if (keep < static_cast<int>(mantissa.size()) && mantissa[static_cast<size_t>(keep)] >= '5') {
            int i = static_cast<int>(digits.size()) - 1;
            while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
                digits[static_cast<size_t>(i--)] = '0';
            if (i >= 0)
                ++digits[static_cast<size_t>(i)];
            else {
                // The carry ran through all the digits: 999.5 at 0 decimals goes from "999" to
                // "000" and then to "1000". The split below counts from the right end, so the
                // longer text still divides correctly.
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    // Split at the decimal point: the integer digits are those of weight >= 1.
    const int intCount = static_cast<int>(digits.size()) - decimals;
    if (intCount > 0) {
        intPart = digits.substr(0, static_cast<size_t>(intCount));
        fracPart = digits.substr(static_cast<size_t>(intCount));
    } else {
        // The value is below 1 and its leading zeros are missing from the digits. For 0.05 at 3
        // decimals the digits are "50" and the count is -1, which gives the fraction "050".
        intPart.clear();
        fracPart = std::string(static_cast<size_t>(-intCount), '0') + digits;
    }
    // A value below 1 leaves the integer part empty rather than "0". FormatSection pads it when
    // the pattern forces a digit, and IsZeroAt relies on the empty text.
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
    fracPart.resize(static_cast<size_t>(decimals), '0');
}

// Writes the value's digits into the section. The shape must come from Analyse of this same
// section, as the placeholder positions are worked out from its counts. A minus goes in front of
// everything, including leading literal text.
QString FormatSection(const QString& section, const TSectionShape& shape, double value, bool minus,
                      const TQvFormatSettings& settings)
{
    std::string intPart, fracPart;
    int exponent = 0;
    if (shape.Scientific && value != 0) {
        // As many integer digits as the pattern has placeholders (at least one).
        const int intDigits = std::max(1, shape.IntDigits);
        // Scales the value so that its integer part fills the placeholders. With "0.00E+00", 12345
        // gets the exponent 4 and is shown as "1.23E+04"; with "00.0E+0" the exponent is 3 and the
        // text "12.3E+3".
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) - (intDigits - 1);
        DecimalDigits(std::fabs(value) / std::pow(10.0, exponent), shape.FracDigits, intPart, fracPart);
        // 9.996 with "0.00E+00" rounds to "10.00", one digit too many. Raising the exponent and
        // rounding 0.9996 again gives "1.00E+01".
        if (static_cast<int>(intPart.size()) > intDigits) { // rounding carried into a new digit
            ++exponent;
            DecimalDigits(std::fabs(value) / std::pow(10.0, exponent), shape.FracDigits, intPart, fracPart);
        }
    } else {
        DecimalDigits(value, shape.FracDigits, intPart, fracPart);
    }
    while (static_cast<int>(intPart.size()) < shape.IntZeros)
        intPart.insert(intPart.begin(), '0');
    // Drops trailing zeros that only a "#" stands for. With "0.0#", 1.5 has the fraction "50" and
    // shows "1.5"; with "0.##", 2 shows no fraction and so no decimal separator either.
    size_t fracShown = fracPart.size();
    while (static_cast<int>(fracShown) > shape.FracZeros && fracPart[fracShown - 1] == '0')
        --fracShown;
    const int len = static_cast<int>(intPart.size());

    QString out;
    if (minus)
        out += QLatin1Char('-');
    auto emitDigit = [&](int i) { // digit i of the integer part, then its separator
        out += QLatin1Char(intPart[static_cast<size_t>(i)]);
        const int fromRight = len - 1 - i;
        if (shape.Thousands && fromRight > 0 && fromRight % 3 == 0)
            out += settings.ThousandSeparator;
    };
    QChar quote;
    bool afterPoint = false;
    int intIndex = 0;
    int fracIndex = 0;
    bool exponentShown = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        // InQuotes answers true for the quote characters too, so the state before and after the
        // call is compared: only a character with an open quote on both sides is text to copy.
        const bool wasQuoted = !quote.isNull();
        if (InQuotes(c, quote)) {
            if (wasQuoted && !quote.isNull())
                out += c; // inside quotes; the quote characters themselves are dropped
        } else if (const int n = exponentShown ? 0 : ExponentAt(section, i); n > 0 && shape.Scientific) {
            exponentShown = true;
            out += c;
            // A negative exponent gets its sign with either token, a positive one only with "+".
            // The padding never cuts digits: exponent 4 gives "E+04" with "E+00" and "E04" with
            // "E-00", and 123 keeps its three digits.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (section.at(i + 1) == QLatin1Char('+'))
                out += QLatin1Char('+');
            out += QString::number(std::abs(exponent)).rightJustified(n - 2, QLatin1Char('0'));
            i += n - 1;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterPoint) {
            const int pos = shape.IntDigits - 1 - intIndex; // weight of this placeholder
            // The first placeholder also takes the digits the pattern has no room for. 12345 with
            // "#,##0" has pos 3 here, so "1" and "2" come out together with the separator, and the
            // next three placeholders add "345". For 7 the first three placeholders write nothing.
            if (intIndex == 0) {
                for (int i = 0; i < len; ++i)
                    if (len - 1 - i >= pos)
                        emitDigit(i);
            } else if (pos < len) {
                emitDigit(len - 1 - pos);
            }
            ++intIndex;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (fracIndex < static_cast<int>(fracShown))
                out += QLatin1Char(fracPart[static_cast<size_t>(fracIndex)]);
            ++fracIndex;
        } else if (c == QLatin1Char('.')) {
            if (!afterPoint) {
                afterPoint = true;
                if (fracShown > 0)
                    out += settings.DecimalSeparator;
            }
        } else if (c == QLatin1Char(',')) {
            // Only switches thousands separators on.
        } else {
            out += c;
        }
    }
    return out;
}

// Tells whether the value would show only zeros once rounded: true for -0.004 at 2 decimals, false
// for -0.005.
bool IsZeroAt(double value, int decimals)
{
    std::string i, f;
    DecimalDigits(value, decimals, i, f);
    return i.empty() && f.find_first_not_of('0') == std::string::npos;
}

} // namespace

QString PatternWithoutThousands(const QString& pattern)
{
    QString out;
    QChar quote;
    // The quote state is advanced before the comma test, so a comma in quoted text stays.
    for (QChar c : pattern)
        if (InQuotes(c, quote) || c != QLatin1Char(','))
            out += c;
    return out;
}

// An empty separator in the locale leaves the default of that field, "." or ",".
TQvFormatSettings TQvFormatSettings::FromLocale(const QLocale& locale)
{
    TQvFormatSettings s;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    if (!decimal.isEmpty())
        s.DecimalSeparator = decimal.at(0);
    if (!group.isEmpty())
        s.ThousandSeparator = group.at(0);
    return s;
}

// Chooses the section and settles the sign before any digits are written; the digits themselves
// come from the absolute value.
QString FormatFloat(const QString& pattern, double value, const TQvFormatSettings& settings)
{
    // These texts ignore the pattern, even its literal parts.
    if (std::isnan(value) || std::isinf(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    if (pattern.isEmpty()) {
        QString text = QString::number(value, 'g', 15);
        text.replace(QLatin1Char('.'), settings.DecimalSeparator);
        return text;
    }
    const QStringList sections = SplitSections(pattern);
    QString section = sections.at(0);
    bool minus = false;
    if (value < 0) {
        // A negative section replaces the minus sign, so it must show the sign itself: -5 with
        // "0;(0)" gives "(5)". With "0" alone it gives "-5".
        if (sections.size() > 1 && !sections.at(1).isEmpty())
            section = sections.at(1);
        else
            minus = true;
    }
    TSectionShape shape = Analyse(section);
    // The test is on the rounded value, so -0.001 with "0.00" shows "0.00" without a minus. A
    // scientific section can show any small value through its exponent and counts only an exact 0
    // as zero.
    if (shape.Scientific ? value == 0 : IsZeroAt(value, shape.FracDigits)) {
        minus = false;
        if (sections.size() > 2 && !sections.at(2).isEmpty()) {
            section = sections.at(2);
            shape = Analyse(section);
        }
    }
    return FormatSection(section, shape, value, minus, settings);
}

// Walks the pattern once, with i standing on the type letter at the end of each placeholder.
QString FormatStrings(const QString& pattern, const QStringList& arguments)
{
    auto invalid = [&] {
        return EConvertError("Format '" + pattern.toStdString() + "' invalid or incompatible with argument");
    };
    QString out;
    int next = 0;
    const int n = static_cast<int>(pattern.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= n)
            throw invalid();
        if (pattern.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        auto readNumber = [&](int& number) {
            bool any = false;
            number = 0;
            while (i < n && pattern.at(i).isDigit()) {
                // The cap keeps a long run of digits from overflowing int.
                number = std::min(number * 10 + pattern.at(i).digitValue(), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int number = 0;
        int index = -1;
        const int start = i;
        // Digits are an index only when ":" follows. For "%8s" the walk goes back to the start and
        // reads the 8 again as the width.
        if (readNumber(number) && i < n && pattern.at(i) == QLatin1Char(':'))
            index = number, ++i;
        else
            i = start;
        bool left = false;
        if (i < n && pattern.at(i) == QLatin1Char('-'))
            left = true, ++i;
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < n && pattern.at(i) == QLatin1Char('.')) {
            ++i;
            // readNumber sets 0 even when it finds no digits, so "%.s" has precision 0 and gives
            // an empty text, whereas no "." leaves -1, meaning no limit.
            readNumber(precision);
        }
        if (i >= n || (pattern.at(i) != QLatin1Char('s') && pattern.at(i) != QLatin1Char('S')))
            throw invalid();
        const int arg = index >= 0 ? index : next;
        if (arg >= arguments.size())
            throw invalid();
        // An index also moves the running position: in "%1:s %s" the second placeholder takes
        // argument 2.
        next = arg + 1;
        QString value = arguments.at(arg);
        if (precision >= 0 && value.size() > precision)
            value.truncate(precision);
        if (value.size() < width)
            value = left ? value.leftJustified(width) : value.rightJustified(width);
        out += value;
    }
    return out;
}

// Cuts the text into number and unit, then rebuilds the number with "." as decimal point for
// from_chars, which knows no other. "1.234,56 kg" with "," as decimal and "." as thousands
// separator gives "1234.56" and the unit "kg".
TQvParsedNumber ParseNumberText(const QString& text, const TQvFormatSettings& settings)
{
    const bool spaceGroups = IsNoBreakSpace(settings.ThousandSeparator);
    auto allowed = [&](QChar c) {
        return c.isDigit() && c.unicode() < 128
                   ? true
                   : c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(',') || c == QLatin1Char('.') ||
                         c == settings.DecimalSeparator || c == settings.ThousandSeparator ||
                         (spaceGroups && c == QLatin1Char(' '));
    };
    int start = 0;
    while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    int end = start;
    while (end < text.size() && allowed(text.at(end)))
        ++end;
    const QString number = text.mid(start, end - start);
    std::string cleaned;
    bool decimalSeen = false;
    // Going from the right makes the last separator that is not a thousands separator the decimal
    // one. With "," as decimal separator and a no-break space for thousands, a typed "1.5" still
    // reads as 1.5.
    for (int i = number.size() - 1; i >= 0; --i) {
        const QChar c = number.at(i);
        const bool keep = (c.isDigit() && c.unicode() < 128) || c == QLatin1Char('+') || c == QLatin1Char('-');
        if (keep) {
            cleaned.insert(cleaned.begin(), static_cast<char>(c.unicode()));
        } else if (decimalSeen || c == settings.ThousandSeparator || (spaceGroups && c == QLatin1Char(' '))) {
            // Dropped: a thousands separator, or any separator left of the decimal one.
        } else {
            decimalSeen = true;
            cleaned.insert(cleaned.begin(), '.');
        }
    }
    TQvParsedNumber result;
    std::string s = cleaned;
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+')
        s.erase(s.begin());
    double v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
    // The whole text must convert, so "1-2" gives 0 rather than 1, and a number out of range also
    // gives 0. The unit is returned in either case.
    if (!s.empty() && ec == std::errc() && ptr == last && s != "-" && s.front() != '+')
        result.Value = v;
    QString rest = text.mid(end);
    int r = 0;
    while (r < rest.size() && (rest.at(r) == QLatin1Char(' ') || rest.at(r) == QLatin1Char('\t')))
        ++r;
    result.UnitName = rest.mid(r);
    return result;
}
