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

bool DecimalScale(TPriceScale Scale)
{
    if (Scale == psAsIs)
        return false;
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    return f.Fractional && f.Denominator % 10 == 0 && f.Subdivision == 0;
}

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

QString ComputedPriceText(TPriceScale Scale, double Value, int Digits)
{
    if (!DecimalScale(Scale) || !std::isfinite(Value))
        return PriceText(Scale, Value);
    const double power = std::pow(10.0, std::clamp(Digits, 0, PriceScaleFormat(Scale).Digits));
    return PriceText(Scale, std::round(Value * power) / power);
}

namespace {

// The floats that the local feed hands on as Scaled / 10000, Scaled being a
// whole number: those whose value times 10000 (exact in a double) rounds to
// it, half to even, as the feed rounds. False when no float does.
bool FloatsOfFourDecimals(double Scaled, float& Lowest, float& Highest)
{
    const auto gives = [Scaled](float f) { return std::nearbyint(double(f) * 10000.0) == Scaled; };
    const float inf = std::numeric_limits<float>::infinity();
    const auto find = [&](double edge, bool lowest, float& found) {
        float f = static_cast<float>(edge / 10000.0);
        // The nearest float to an edge is at most a step or two off.
        for (int i = 0; i < 4 && !gives(f); ++i)
            f = std::nextafter(f, (double(f) * 10000.0 < Scaled) ? inf : 0.0f);
        if (!gives(f))
            return false;
        for (float next = std::nextafter(f, lowest ? 0.0f : inf); gives(next);
             next = std::nextafter(f, lowest ? 0.0f : inf))
            f = next;
        found = f;
        return true;
    };
    return find(Scaled - 0.5, true, Lowest) && find(Scaled + 0.5, false, Highest);
}

} // namespace

double StoredPrice(double Value, bool SinglePrecision)
{
    if (!SinglePrecision || !std::isfinite(Value) || Value == 0)
        return Value;
    // The floats the value may be: itself, or those the local feed hands on
    // as this number of four decimals (several below 1024, where floats lie
    // closer than 0.0001); any other value is no float's.
    const double a = std::fabs(Value);
    const double scaled = a * 10000.0;
    float lowest, highest;
    const bool fourDecimals = scaled < 0x1p51 && std::nearbyint(scaled) / 10000.0 == a;
    if (!fourDecimals || !FloatsOfFourDecimals(std::nearbyint(scaled), lowest, highest)) {
        if (static_cast<float>(a) != a)
            return Value;
        lowest = highest = static_cast<float>(a);
    }
    // The decimals a writer stores as one of these floats: rounded to the
    // nearest float, those from half-way down to the float below the lowest;
    // truncated, those up to the float above the highest (not included).
    // Float arithmetic is exact in doubles. The nearest is taken to the
    // float itself, or to the four decimals where they leave several floats.
    const double below = std::nextafter(lowest, 0.0f);
    const double low = lowest - (lowest - below) / 2;
    const double high = std::nextafter(highest, std::numeric_limits<float>::infinity());
    const double target = lowest == highest ? double(lowest) : a;
    for (int digits = 0; digits <= 12; ++digits) {
        const double scale = std::pow(10.0, digits);
        const double first = std::ceil(low * scale), last = std::ceil(high * scale) - 1;
        if (first > last)
            continue;
        // The one nearest where several have as few decimals.
        const double n = std::clamp(std::round(target * scale), first, last);
        return std::copysign(n / scale, Value);
    }
    // A float too small for 12 decimals: its own shortest text.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, lowest);
    double shortest = a;
    std::from_chars(text, written.ptr, shortest);
    return std::copysign(shortest, Value);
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
