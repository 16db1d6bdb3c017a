#include "chart/PriceText.h"

#include "base/VdfUtils.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>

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

QString PriceText(TPriceScale Scale, double Value, int MinDigits)
{
    if (!std::isfinite(Value))
        return {};
    MinDigits = std::clamp(MinDigits, 0, 8);
    if (Scale == psAsIs)
        return QString::number(Value, 'f', MinDigits);
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    const bool decimal = f.Fractional && f.Denominator % 10 == 0 && f.Subdivision == 0;
    if (!decimal)
        return QString::fromStdString(FormatPrice(Scale, true, Value));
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
