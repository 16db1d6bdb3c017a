// The strategy on the chart: its trade events as signs above or below their
// bars, with labels and profit lines, the selection marks and the hint.
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "indicators/strategy/Strategy.h"
#include "platform/Numeric.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace {

QFont SignFont(int Size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(std::max(Size, 1));
    return font;
}

QFont LabelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    return font;
}

bool Above(TTradeEventType Type)
{
    return Type == etSell || Type == etExitLong;
}

// Font in pixels of the chart's target (the screen, or a printer while a
// page is printed).
QFont TargetFont(const TOrvelChart* Chart, const QFont& Font)
{
    return Chart ? Chart->ScaleFont(Font) : Font;
}

} // namespace

QString TStrategy::SignText(QChar Sign)
{
    switch (Sign.unicode()) {
    case 199: return QString(QChar(0x25B2));
    case 200: return QString(QChar(0x25BC));
    default: return QString(Sign);
    }
}

bool TStrategy::SignCell(const TTradeEvent& Event, const QFontMetrics& Metrics, const QString& Sign, TChartAxis* Axis,
                         TDateAxis* DateAxis, QRect& Cell) const
{
    TMainChart* series = PriceSeries();
    if (!series)
        return false;
    int bar;
    if (!series->Data().FindDate(Event.Date, bar))
        return false;
    const double high = series->Data().High[static_cast<size_t>(bar)];
    const double low = series->Data().Low[static_cast<size_t>(bar)];
    if (IsNan(high) || IsNan(low))
        return false;
    const QSize size = Metrics.size(Qt::TextSingleLine, Sign);
    const int x = DateAxis->DateToX(false, Event.Date);
    const int top = Above(Event.EventType) ? Axis->ValueToY(high) - size.height() : Axis->ValueToY(low);
    Cell = QRect(x - size.width() / 2, top, size.width(), size.height());
    return true;
}

void TStrategy::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    TAnalisysTool::GetValueRange(Min, Max, FirstDate, LastDate);
    if (Window()) {
        // Room for the signs above and below the bars, and for their labels.
        const QFontMetrics metrics(TargetFont(Chart(), SignFont(FSignsSize)));
        SetScaleMargin(metrics.height() +
                       (FDisplayLabels ? QFontMetrics(TargetFont(Chart(), LabelFont())).height() : 0));
    }
}

void TStrategy::Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                      TChartAxis* Axis, TDateAxis* DateAxis)
{
    if (Pass == pmSelection) {
        DrawSelection(Canvas, Rect, FirstDate, LastDate, Axis, DateAxis);
        return;
    }
    Canvas.save();
    if (FFailed) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(Qt::red);
        Canvas.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Error in ") + FStrategyName);
        Canvas.restore();
        return;
    }
    TMainChart* series = PriceSeries();
    if (!Axis || !DateAxis || !series || series->GetBarCount() == 0 || FEvents.empty()) {
        Canvas.restore();
        return;
    }
    const TPaintMode mode = static_cast<TPaintMode>(Pass);
    const size_t first = static_cast<size_t>(FindEventByDate(FirstDate));
    size_t end = first;
    while (end < FEvents.size() && FEvents[end].Date <= LastDate)
        ++end;
    // Profit lines: from the event before each exit to the exit.
    if (FDisplayProfitLine)
        for (size_t i = std::max<size_t>(first, 1); i < end; ++i) {
            const TTradeEvent& e = FEvents[i];
            if (e.EventType != etExitLong && e.EventType != etExitShort)
                continue;
            const TTradeEvent& prev = FEvents[i - 1];
            const bool profitable = e.EventType == etExitLong ? e.Price >= prev.Price : e.Price <= prev.Price;
            QPen pen =
                MakePen(ColorForPaintMode(profitable ? FProfitableColor : FUnprofitableColor, mode, true), psDot, 2);
            Canvas.setPen(pen);
            Canvas.drawLine(DateAxis->DateToX(false, prev.Date), Axis->ValueToY(prev.Price),
                            DateAxis->DateToX(false, e.Date), Axis->ValueToY(e.Price));
        }
    // In pixels of the target, so that a printed sign fills the cell
    // measured for it as on the screen.
    const QFont signFont = TargetFont(Chart(), SignFont(FSignsSize));
    const QFontMetrics metrics(signFont);
    const QFont labelFont = TargetFont(Chart(), LabelFont());
    const QFontMetrics labelMetrics(labelFont);
    // Signs and labels stand out from the pane's ground (the paper's when
    // printed), as captions and axis labels do: a white exit sign or label
    // turns black on a white chart.
    const TColor ground = ColorForPaintMode(Chart() ? Chart()->Color() : clWhite, mode, false);
    auto readable = [mode, ground](TColor c) {
        return ColorToQColor(TextColorOn(ColorForPaintMode(c, mode, true), ground));
    };
    Canvas.setBrush(Qt::NoBrush);
    std::vector<QRect> labels;
    for (size_t i = first; i < end; ++i) {
        const TTradeEvent& e = FEvents[i];
        const QString sign = SignText(GetSign(e.EventType));
        QRect cell;
        if (!SignCell(e, metrics, sign, Axis, DateAxis, cell))
            continue;
        const TColor color = e.EventType == etBuy        ? FEntryColor
                             : e.EventType == etSell     ? FEntryColorShort
                             : e.EventType == etExitLong ? FExitColor
                                                         : FExitColorShort;
        Canvas.setFont(signFont);
        Canvas.setPen(readable(color));
        Canvas.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, sign);
        if (!FDisplayLabels)
            continue;
        const QString text = EventTypeName(e.EventType);
        const QSize size = labelMetrics.size(Qt::TextSingleLine, text);
        const int line = labelMetrics.height();
        const int top = Above(e.EventType) ? cell.top() - line : cell.bottom() + 1 + line - size.height();
        QRect label(cell.center().x() - size.width() / 2, top, size.width(), size.height());
        // Where events crowd, a label that would cover one already drawn, or
        // be cut by the pane's edge, is left out; the signs show every event.
        const QRect room = label.adjusted(-2, 0, 2, 0);
        if (!Rect.contains(room) ||
            std::any_of(labels.begin(), labels.end(), [&](const QRect& r) { return r.intersects(room); }))
            continue;
        labels.push_back(room);
        // The text alone: a box in the ground's colour would cut the grid,
        // lines and bars beneath it.
        Canvas.setFont(labelFont);
        Canvas.setPen(readable(FLabelColor));
        Canvas.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    Canvas.restore();
}

void TStrategy::DrawSelection(QPainter& Canvas, const QRect&, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
                              TDateAxis* DateAxis)
{
    if (!Axis || !DateAxis || !PriceSeries())
        return;
    const QFontMetrics metrics(SignFont(FSignsSize));
    Canvas.save();
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (size_t i = static_cast<size_t>(FindEventByDate(FirstDate)); i < FEvents.size() && FEvents[i].Date <= LastDate;
         ++i) {
        QRect cell;
        if (SignCell(FEvents[i], metrics, SignText(GetSign(FEvents[i].EventType)), Axis, DateAxis, cell))
            Canvas.fillRect(QRect(cell.center().x() - 3, cell.center().y() - 3, 6, 6), Qt::white);
    }
    Canvas.restore();
}

void TStrategy::AddHintLines(QString& Text, const QString& Prefix, int Bar, TDateTime Date, int Digits) const
{
    // Listed at every bar, so that each strategy on the chart can be read
    // anywhere: its name, each rule's lines under the rule's name, then the
    // trade at the bar (its kind and rule) with its price.
    Text += Prefix + FStrategyName;
    const QString inner = Prefix + QStringLiteral("   ");
    for (const TChartIndicator* rule : FRules)
        if (const QString lines = rule->LineHints(inner + QStringLiteral("   "), Bar, Digits); !lines.isEmpty())
            Text += inner + rule->GetName() + lines;
    TTradeEvent e;
    if (FindEventAtDate(Date, e) && !e.Source.isEmpty())
        Text += inner + EventTypeName(e.EventType) + QStringLiteral(": ") + e.Source +
                TOrvelChart::FormatHintPrice(inner, QStringLiteral("Price"), GetPriceScale(), e.Price, Digits);
}

QString TStrategy::GetHint(TDateTime Date) const
{
    TTradeEvent e;
    if (!FindEventAtDate(Date, e))
        return {};
    return QStringLiteral("Strategy: ") + FStrategyName + QStringLiteral("\r\nSignal: ") + e.Source +
           QStringLiteral("\r\nDate: ") + QLocale().toString(DateTimeToQDateTime(e.Date), QLocale::ShortFormat) +
           QStringLiteral("\r\nPrice: ") + QString::asprintf("%12.4f", e.Price).trimmed();
}
