#include "chart/PriceText.h"

#include "base/VdfUtils.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

int StepDigits(double Step)
{
    if (!(Step > 0) || !std::isfinite(Step))
        return 0;
    int digits = 0;
    while (digits < 8) {
        const double scaled = Step * std::pow(10.0, digits);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            break;
        ++digits;
    }
    return digits;
}

double LabelStep(TPriceScale Scale, double Step)
{
    if (Scale == psAsIs || !(Step > 0) || !std::isfinite(Step))
        return Step;
    // Counted in the scale's finest part: a whole number of parts is exact.
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    const double sub = f.Fractional && f.Subdivision > 0 ? f.Subdivision : 1;
    const double parts = f.Fractional ? f.Denominator * sub : std::pow(10.0, -f.Digits);
    const double n = Step * parts;
    if (n >= 1 - 1e-9 && std::fabs(n - std::round(n)) <= 1e-9 * n)
        return Step;
    // The round steps from the finest up: parts of a subdivision (1, 2, 5 of
    // ten; 1, 2 of four), then halvings of the whole unit for a binary
    // fraction or 1, 2, 5 times ten to a power otherwise.
    std::vector<double> candidates;
    if (sub >= 10)
        candidates = {1, 2, 5};
    else if (sub >= 4)
        candidates = {1, 2};
    else if (sub > 1)
        candidates = {1};
    const bool binary = f.Fractional && (f.Denominator & (f.Denominator - 1)) == 0;
    double unit = sub;
    if (binary)
        for (; unit < parts; unit *= 2)
            candidates.push_back(unit);
    for (double m : candidates)
        if (m >= n * (1 - 1e-9))
            return m / parts;
    for (double decade = unit;; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (decade * m >= n * (1 - 1e-9))
                return decade * m / parts;
}

namespace {

// A scale of tenths, hundredths and so on, written with a decimal point.
bool DecimalScale(TPriceScale Scale)
{
    if (Scale == psAsIs)
        return false;
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    return f.Fractional && f.Denominator % 10 == 0 && f.Subdivision == 0;
}

} // namespace

QString PriceText(TPriceScale Scale, double Value, int MinDigits)
{
    if (!std::isfinite(Value))
        return {};
    MinDigits = std::clamp(MinDigits, 0, 8);
    if (Scale == psAsIs)
        return QString::number(Value, 'f', MinDigits);
    if (!DecimalScale(Scale))
        return QString::fromStdString(FormatPrice(Scale, true, Value));
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    QString text = QString::fromStdString(FormatPrice(Scale, false, Value));
    const int wanted = std::min(MinDigits, f.Digits);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const int shown = point < 0 ? 0 : int(text.size() - point - 1);
    if (shown < wanted) {
        if (point < 0)
            text += QLatin1Char('.');
        text += QString(wanted - shown, QLatin1Char('0'));
    }
    return text;
}

int PriceDigits(TPriceScale Scale, double Value)
{
    const QString text = PriceText(Scale, Value);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 || !DecimalScale(Scale) ? 0 : int(text.size() - point - 1);
}

QString PriceTextFixed(TPriceScale Scale, double Value, int Digits)
{
    if (!DecimalScale(Scale) || !std::isfinite(Value))
        return PriceText(Scale, Value);
    Digits = std::clamp(Digits, 0, PriceScaleFormat(Scale).Digits);
    const double power = std::pow(10.0, Digits);
    return PriceText(Scale, std::round(Value * power) / power, Digits);
}

double StoredPrice(double Value, bool SinglePrecision)
{
    if (!SinglePrecision || !std::isfinite(Value) || Value == 0)
        return Value;
    // The float itself, or the float as a number of four decimals (as the
    // local feed hands on its files' prices); any other value is no float's.
    const float single = static_cast<float>(Value);
    const double tolerance = 0.00005 + std::fabs(Value) * 0x1p-50; // the four decimals' own rounding
    if (!std::isfinite(single) || !(std::fabs(Value - static_cast<double>(single)) <= tolerance))
        return Value;
    // The decimals a writer stores as this float: rounded to the nearest
    // float, those from half-way down to the float below; truncated, those
    // up to the float above (not included). Float arithmetic is exact in
    // doubles.
    const double a = std::fabs(Value);
    const float magnitude = std::fabs(single);
    const double below = std::nextafter(magnitude, 0.0f);
    const double above = std::nextafter(magnitude, std::numeric_limits<float>::infinity());
    const double low = a - (a - below) / 2, high = above;
    for (int digits = 0; digits <= 12; ++digits) {
        const double scale = std::pow(10.0, digits);
        const double first = std::ceil(low * scale), last = std::ceil(high * scale) - 1;
        if (first > last)
            continue;
        // The one nearest the float where several have as few decimals.
        const double n = std::clamp(std::round(a * scale), first, last);
        return std::copysign(n / scale, Value);
    }
    // A float too small for 12 decimals: its own shortest text.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, single);
    double shortest = Value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

QString BarDateText(TDateTime Date, TChartPeriodicity Periodicity)
{
    if (!std::isfinite(Date))
        return {};
    int y, m, d, hh, mm, ss, ms;
    DecodeDate(Date, y, m, d);
    const QString day = QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
    if (Periodicity != cpIntraday && Periodicity != cpTicks)
        return day;
    DecodeTime(Date, hh, mm, ss, ms);
    const QTime time(hh, mm, ss);
    return day + QLatin1Char(' ') +
           time.toString(Periodicity == cpTicks ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}
