// The caption of the price series in its pane: the symbol and periodicity,
// then the last price with its net change against the reference, and the
// day's open, high, low and volume, each piece in its own colour.
#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Texts are looked up under the "Chart" context. A text without a translation comes back as given,
// so the caption stays readable in the source language.
QString Word(const char* Text)
{
    return QCoreApplication::translate("Chart", Text);
}

// The NaN test is needed beside the zero test because NaN compares unequal to 0 and would pass as
// a price. Both count as no figure, and the caption leaves such a piece out.
bool Given(double Value)
{
    return !IsNan(Value) && Value != 0;
}

} // namespace

// Collects the pieces in the order they are shown and draws nothing itself. Pieces after the head
// carry their own leading space, so DrawCaption can put them side by side and stop after any one
// of them.
std::vector<TMainChart::TCaptionPiece> TMainChart::CaptionPieces(TPaintMode Mode) const
{
    std::vector<TCaptionPiece> pieces;
    const TOrvelChart* chart = Chart();
    const TCaptionFields fields = chart->CaptionFields();
    auto has = [fields](TCaptionField f) { return (fields & CaptionBit(f)) != 0; };
    // Each piece as the axis labels are: a colour the pane's ground (the
    // paper's, printed) would swallow gives way to black or white.
    const TColor ground = ColorForPaintMode(chart->Color(), Mode, false);
    auto color = [Mode, ground](TColor c) { return TextColorOn(ColorForPaintMode(c, Mode, true), ground); };
    auto add = [&pieces](const QString& text, TColor c) { pieces.push_back({text, c}); };
    const bool colors = chart->ViewOptions() & ViewBit(voUseColors);
    // clNone: the pane's font colour.
    TColor font = colors ? color(FUpColor) : clNone;

    const QString ident = GetName();
    const QString description = QString::fromStdString(FDataSource->GetDescription());
    QString head;
    if (has(cfSymbol) && has(cfDescription))
        head = QStringLiteral("(") + ident + QStringLiteral(") ") + description;
    else if (has(cfSymbol))
        head = ident;
    else if (has(cfDescription))
        head = description;
    // The dash only joins: with the symbol ABC in front, the period text follows as "ABC-" and the
    // period; with no symbol or description it stands alone.
    if (has(cfPeriodicity))
        head += (head.isEmpty() ? QString() : QStringLiteral("-")) + PeriodicityToText(chart->Periodicity());
    if (!head.isEmpty())
        add(head, font);

    const int n = FData.Count();
    // The reason no data comes replaces the loading notice.
    const QString why = QString::fromStdString(FDataSource->GetStateText());
    if (!why.isEmpty())
        add(QStringLiteral(" (") + why + QStringLiteral(")"), colors ? color(clRed) : font);
    if (n == 0) {
        // A state text was already shown in brackets, so the value 1 is put in to reach the
        // default branch and add no second notice.
        switch (why.isEmpty() ? FDataSource->GetDataState() : 1) {
        case 0: add(Word(" (Loading...)"), font); break;
        case 2: add(Word(" (No information available)"), font); break;
        default: break;
        }
        // Nothing below may run without bars: lastBar is unsigned, and n - 1 would wrap to a huge
        // index.
        return pieces;
    }
    if (why.isEmpty() && !FDataSource->GetQuoteLoaded())
        add(Word(" (Loading...)"), font);

    const size_t lastBar = static_cast<size_t>(n - 1);
    double last, reference;
    const double previousClose = FDataSource->GetPreviousClose(), quote = FDataSource->GetLast();
    // Quote and previous close are used as a pair or not at all. A quote of 105 against 100 gives
    // a net of 5 and +5.00%. Otherwise the last bar's close stands in, measured against the bar
    // before it on a daily chart; elsewhere the reference is 0, which Given rejects, so net and
    // change are left out.
    if (Given(previousClose) && Given(quote)) {
        last = quote;
        reference = previousClose;
    } else {
        last = FData.Close[lastBar];
        reference = chart->Periodicity() == cpDaily && n > 1 ? FData.Close[lastBar - 1] : 0;
    }
    const double net = last - reference;
    const TColor contrast = color(ContrastColor(chart->Color()));
    const QLocale locale;
    const QDateTime when = DateTimeToQDateTime(FData.Dates[lastBar]);
    if (has(cfDate))
        add(QStringLiteral(" ") + locale.toString(when.date(), QLocale::ShortFormat), contrast);
    if (has(cfTime))
        add(QStringLiteral(" ") + locale.toString(when.time(), QLocale::ShortFormat), contrast);
    // The head was pushed earlier and keeps the up colour; from here on the default colour follows
    // the direction of the day. Without voUseColors it stays clNone.
    if (colors && net < 0)
        font = color(FDownColor);

    const TPriceScale scale = GetPriceScale();
    const bool single = FDataSource->GetSinglePrices();
    auto price = [scale, single](double v) { return PriceText(scale, StoredPrice(v, single)); };
    const TColor netColor = net < 0 ? color(clRed) : font;
    if (has(cfClose) && Given(last))
        add(QStringLiteral(" ") + Word("C") + QStringLiteral("=") + price(last), netColor);
    if (Given(reference)) {
        if (has(cfNet)) {
            // A computed figure: the difference of the prices as stored,
            // rounded to the decimals they show.
            const double storedLast = StoredPrice(last, single), storedReference = StoredPrice(reference, single);
            // The longer of the two decimal counts is used, so the difference loses no digit: if
            // one price shows 1 decimal and the other 2, the net shows 2.
            const int digits = std::max(PriceDigits(scale, storedLast), PriceDigits(scale, storedReference));
            add(QStringLiteral(" ") + ComputedPriceText(scale, storedLast - storedReference, digits), netColor);
        }
        if (has(cfChange)) {
            // The sign is written by hand in front of the absolute value, which also gives a plus
            // to an unchanged price. For 98 against 100 the result is -2, shown as "-2.00%".
            const double change = net / reference * 100;
            add(QStringLiteral(" ") + (change < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                    locale.toString(std::fabs(change), 'f', 2) + QStringLiteral("%"),
                netColor);
        }
    }
    const double open = FDataSource->GetOpen();
    if (has(cfOpen) && Given(open)) {
        const bool openedLower = reference > 0 && open > 0 && reference > open;
        add(QStringLiteral(" ") + Word("O") + QStringLiteral("=") + price(open), openedLower ? color(clRed) : font);
    }
    const double high = FDataSource->GetHigh(), low = FDataSource->GetLow(), volume = FDataSource->GetVolume();
    if (has(cfHigh) && Given(high))
        add(QStringLiteral(" ") + Word("H") + QStringLiteral("=") + price(high), contrast);
    if (has(cfLow) && Given(low))
        add(QStringLiteral(" ") + Word("L") + QStringLiteral("=") + price(low), contrast);
    if (has(cfVolume) && Given(volume))
        add(QStringLiteral(" ") + Word("V") + QStringLiteral("=") + locale.toString(volume, 'f', 0), contrast);
    return pieces;
}

void TMainChart::DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode)
{
    // The header ends at the pane's clip (the price axis) with a whole
    // piece: a value is never shown cut in half.
    const int right = Canvas.hasClipping() ? Canvas.clipBoundingRect().toAlignedRect().right() + 1 : INT_MAX;
    const QFontMetrics metrics(Canvas.font());
    for (const TCaptionPiece& piece : CaptionPieces(Mode)) {
        // A piece that ends exactly on the edge still fits. The loop stops at the first one that
        // does not, so a shorter later piece cannot appear out of order.
        if (X + metrics.horizontalAdvance(piece.Text) > right)
            break;
        if (piece.Color == clNone)
            TextOutAdvance(Canvas, X, Y, piece.Text);
        else
            TextOutColored(Canvas, X, Y, piece.Color, piece.Text);
    }
}
