/*
 * Keeps a list of named, coloured values and paints them as horizontal bars on a common scale. A
 * change to a bar travels from the bar through its collection to the owning indicator, which
 * schedules a repaint unless an update block is open. Painting works from the outside in: the end
 * labels take their widths first, then frames and border shrink the remaining area, and bars and
 * text labels are placed in what is left. Calls to BeginUpdate and EndUpdate must pair up, because
 * nothing is painted while the count is above zero.
 */
#include "base/controls/XvBarIndicator.h"

#include "base/controls/QvPaintStyle.h"
#include "platform/Numeric.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---------------------------------------------------------------------------
// TBar, TBars

void TBar::SetValue(double value)
{
    if (value != FValue) {
        FValue = value;
        Changed();
    }
}

void TBar::SetColor(TColor value)
{
    if (value != FColor) {
        FColor = value;
        Changed();
    }
}

void TBar::Changed()
{
    // A bar outside a collection has nobody to tell. The cast relies on bars being held by a TBars
    // and no other kind of collection.
    if (auto* bars = static_cast<TBars*>(Collection()))
        bars->Owner()->Invalidated();
}

// The base gets the item type and a factory, so items it creates itself are TBar objects. The
// owner is a plain back pointer: the indicator owns this collection and passes itself in.
TBars::TBars(TXvBarIndicator* owner)
    : TCollection(TBar::staticMetaObject, [] { return std::make_unique<TBar>(); }), FOwner(owner)
{
}

int TBars::IndexOf(const QString& ident) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Ident().compare(ident, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TBar* TBars::Add(const QString& ident, TColor color, double value)
{
    // Both checks come before the item is created, so a refused call leaves the collection as it
    // was. "CPU" is refused when "cpu" exists.
    if (ident.isEmpty())
        throw EBarsException("Cannot add bar: ident is empty");
    if (IndexOf(ident) >= 0)
        throw EBarsException("Cannot add bar: ident '" + ident.toStdString() + "' already exists");
    auto* bar = static_cast<TBar*>(TCollection::Add());
    bar->SetIdent(ident);
    bar->SetColor(color);
    bar->SetValue(value);
    // Needed although the setters report changes: a black bar of value 0 equals the defaults, so
    // neither setter would ask for a repaint.
    FOwner->Invalidated();
    return bar;
}

double TBars::MaxValue() const
{
    if (Count() == 0)
        return 0;
    // Starts from the first bar and not from 0, otherwise bars of -5 and -2 would give 0 instead
    // of -2.
    double m = GetItem(0)->Value();
    for (int i = 1; i < Count(); ++i)
        m = std::max(m, GetItem(i)->Value());
    return m;
}

double TBars::MinValue() const
{
    if (Count() == 0)
        return 0;
    double m = GetItem(0)->Value();
    for (int i = 1; i < Count(); ++i)
        m = std::min(m, GetItem(i)->Value());
    return m;
}

void TBars::Delete(int index)
{
    TCollection::Delete(index);
    FOwner->Invalidated();
}

void TBars::Clear()
{
    TCollection::Clear();
    FOwner->Invalidated();
}

// ---------------------------------------------------------------------------
// TXvBarIndicator

TXvBarIndicator::TXvBarIndicator(QWidget* parent) : QWidget(parent), FBars(std::make_unique<TBars>(this))
{
    resize(200, 25);
    FIndicatorFont = font();
}

TXvBarIndicator::~TXvBarIndicator() = default;

void TXvBarIndicator::Invalidated()
{
    if (FUpdateCount == 0)
        update();
}

void TXvBarIndicator::BeginUpdate()
{
    // Blocks may nest; the count drops to zero, and the repaint comes, at the outermost EndUpdate.
    ++FUpdateCount;
}

void TXvBarIndicator::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        update();
}

void TXvBarIndicator::SetLabel(const QString& text, int position)
{
    // The position acts as the key, so there is at most one label per percentage.
    const auto it =
        std::find_if(FLabels.begin(), FLabels.end(), [position](const auto& l) { return l.second == position; });
    if (it != FLabels.end()) {
        if (text.isEmpty())
            FLabels.erase(it);
        else
            it->first = text;
    } else if (!text.isEmpty()) {
        FLabels.emplace_back(text, position);
    }
    Invalidated();
}

void TXvBarIndicator::Assign(const TXvBarIndicator& source)
{
    // The fields are written past their setters, so the repaint comes from EndUpdate. If the
    // caller has its own block open, it waits for the end of that one.
    BeginUpdate();
    FShowMaxMin = source.FShowMaxMin;
    FScaleMax = source.FScaleMax;
    FScaleMin = source.FScaleMin;
    FLabelMaxWidth = source.FLabelMaxWidth;
    FLabelMinWidth = source.FLabelMinWidth;
    FLabelMaxMinGap = source.FLabelMaxMinGap;
    FLabelMaxMinType = source.FLabelMaxMinType;
    FIndicatorColor = source.FIndicatorColor;
    FIndicatorBorderColor = source.FIndicatorBorderColor;
    FIndicatorFrame = source.FIndicatorFrame;
    FIndicatorFont = source.FIndicatorFont;
    FFontColor = source.FFontColor;
    setFont(source.font());
    setPalette(source.palette());
    FIndicatorFontColor = source.FIndicatorFontColor;
    OnClick = source.OnClick;
    OnDblClick = source.OnDblClick;
    EndUpdate();
}

TXvBarIndicator::TLabel TXvBarIndicator::FormatLabel(double value) const
{
    // The magnitude is formatted first and the sign added below. QString::number writes a dot
    // whatever the locale, so it is swapped here. With a decimal comma, -12.5 becomes "-12,50" in
    // the signed form and a red "12,50" in the coloured one.
    QString text = QString::number(std::fabs(value), 'f', 2);
    text.replace(QLatin1Char('.'), locale().decimalPoint());
    if (FLabelMaxMinType == ltColored)
        return {text, value > 0 ? MakeColor(0x009B00) : clRed};
    if (value > 0)
        return {QLatin1Char('+') + text, FFontColor};
    return {value < 0 ? QLatin1Char('-') + text : text, FFontColor};
}

TXvBarIndicator::TLabel TXvBarIndicator::MinLabel() const
{
    const double mn = FBars->MinValue();
    const double mx = FBars->MaxValue();
    // Bars start at zero, so the low end reads 0 when no value lies below it. Values 3 and 8 give
    // "0" here and 8 with its sign or colour from MaxLabel, which mirrors the rule for values
    // below zero.
    if (mn == 0 || (mx > 0 && mn > 0))
        return {QStringLiteral("0"), FFontColor};
    return FormatLabel(mn);
}

TXvBarIndicator::TLabel TXvBarIndicator::MaxLabel() const
{
    const double mn = FBars->MinValue();
    const double mx = FBars->MaxValue();
    if (mx == 0 || (mx < 0 && mn < 0))
        return {QStringLiteral("0"), FFontColor};
    return FormatLabel(mx);
}

void TXvBarIndicator::paintEvent(QPaintEvent*)
{
    if (FUpdateCount > 0)
        return;
    QPainter p(this);
    QRect area = rect();
    if (FShowMaxMin) {
        p.setFont(font());
        const TLabel mn = MinLabel();
        p.setPen(ColorToQColor(mn.Color));
        p.drawText(QRect(0, 0, FLabelMinWidth - FLabelMaxMinGap, height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, mn.Text);
        const TLabel mx = MaxLabel();
        p.setPen(ColorToQColor(mx.Color));
        // The gap is kept on the bar side of both labels. At a width of 200 with label widths of
        // 50 and a gap of 3, the left text ends before 47, the right one starts at 153, and the
        // bars get columns 50 to 149.
        const int x = width() - FLabelMaxWidth + FLabelMaxMinGap;
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mx.Text);
        area = QRect(QPoint(FLabelMinWidth, 0), QPoint(width() - FLabelMaxWidth - 1, height() - 1));
    }
    // Labels wider than the control leave no room, and the rest is skipped.
    if (area.width() <= 0 || area.height() <= 0)
        return;
    auto frame3D = [&](TColor topLeft, TColor bottomRight) {
        p.setPen(ColorToQColor(topLeft));
        p.drawLine(area.topLeft(), area.topRight());
        p.drawLine(area.topLeft(), area.bottomLeft());
        p.setPen(ColorToQColor(bottomRight));
        p.drawLine(area.bottomLeft(), area.bottomRight());
        p.drawLine(area.topRight(), area.bottomRight());
        area.adjust(1, 1, -1, -1);
    };
    // Each frame takes one pixel off area. The ifFrame style passes both tests and gets a sunken
    // frame with a raised one inside it.
    if (FIndicatorFrame == ifLowered || FIndicatorFrame == ifFrame)
        frame3D(clBtnShadow, clBtnHighlight);
    if (FIndicatorFrame == ifRaised || FIndicatorFrame == ifFrame)
        frame3D(clBtnHighlight, clBtnShadow);
    p.fillRect(area, ColorToQColor(FIndicatorColor));
    // Without a border colour the outline merges with the background, and area is not reduced, so
    // the bars may cover that edge.
    p.setPen(ColorToQColor(FIndicatorBorderColor == clNone ? FIndicatorColor : FIndicatorBorderColor));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    if (FIndicatorBorderColor != clNone)
        area.adjust(1, 1, -1, -1);

    // An empty or reversed scale draws no bars, which also keeps unit above zero for the divisions
    // below.
    if (FScaleMax > FScaleMin && FBars->Count() > 0 && area.width() > 0) {
        p.save();
        p.setClipRect(area);
        // Scale units per pixel. For -100 to 100 over 100 pixels, unit is 2 and zero lies at 50; a
        // value of 40 gives 140 / 2 = 70, so the bar fills pixels 50 to 69.
        const double unit = (FScaleMax - FScaleMin) / area.width();
        const int zero = area.left() + static_cast<int>(Round((0 - FScaleMin) / unit));
        // Bars share the full height and later ones paint over earlier ones, so a long bar added
        // last hides a shorter one on its side of zero. The clip cuts off values beyond the scale.
        for (int i = 0; i < FBars->Count(); ++i) {
            const TBar* bar = FBars->GetItem(i);
            const int x = area.left() + static_cast<int>(Round((bar->Value() - FScaleMin) / unit));
            const int left = std::min(zero, x);
            const int right = std::max(zero, x); // exclusive
            if (right > left)
                p.fillRect(QRect(left, area.top(), right - left, area.height()), ColorToQColor(bar->Color()));
        }
        p.restore();
    }

    p.setFont(FIndicatorFont);
    p.setPen(ColorToQColor(FIndicatorFontColor));
    const QFontMetrics fm(FIndicatorFont);
    for (const auto& [text, position] : FLabels) {
        // The percentage marks the left edge of the text: 25 in an area of 96 pixels starts at 24.
        // Text wider than the 55 pixel box is shortened with an ellipsis.
        const int x = area.left() + static_cast<int>(Round(position * area.width() / 100.0));
        const QRect r(x, area.top() + (area.height() - fm.height()) / 2, 55, fm.height());
        p.drawText(r, Qt::AlignLeft | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, r.width()));
    }
}

void TXvBarIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the control does not count as a click. Qt also sends a release after a
    // double click, so OnClick runs for that one too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        if (OnClick)
            OnClick(this);
    QWidget::mouseReleaseEvent(event);
}

void TXvBarIndicator::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDblClick)
        OnDblClick(this);
    QWidget::mouseDoubleClickEvent(event);
}
