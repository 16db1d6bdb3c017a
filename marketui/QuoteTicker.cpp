/*
 * Draws a row of items as an endless band and moves it by changing one number, FOffset. Step
 * changes it on the timer, the mouse handlers while the user drags, and ShowItem to bring an item
 * into view; each then asks for a repaint, and Compose lays the items out from that offset. Items
 * keep a pointer to their ticker, take fields and colours from it, and report changed values
 * through ItemChanged, which only marks the widths stale. Measure refreshes them when a width is
 * next needed.
 */
#include "marketui/QuoteTicker.h"

#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The pixels between an item's ident and its values, and between values.
constexpr int Spacing = 4;
// The gap after every item.
constexpr int ItemGap = 16;

QFont SmallerFont(const QFont& font)
{
    // A font set in pixels reports a point size of -1, so its pixel size is reduced instead. Both
    // branches stop at 1, as Qt rejects sizes of zero or less.
    QFont f = font;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(1.0, f.pointSizeF() - 2));
    else
        f.setPixelSize(std::max(1, f.pixelSize() - 2));
    return f;
}

QString Signed(double value, const QString& text)
{
    // Only the plus is added here; a negative number already carries its minus in text.
    return value > 0 ? "+" + text : text;
}

} // namespace

// ---- items

void TScrollItem::Changed()
{
    // An item not yet added has no ticker to tell; AddItem marks the widths stale itself.
    if (Ticker)
        Ticker->ItemChanged();
}

TTextItem::TTextItem(const QString& text, double last, double netChange, double percentChange, TPriceScale priceScale)
    : FText(text), FKey(text), FPercentChange(percentChange), FNetChange(netChange), FLast(last),
      FPriceScale(priceScale)
{
}

namespace {
// Stores value and reports a change; NaN equals NaN here.
template <class T> bool Store(T& field, T value)
{
    // Without the NaN test, storing NaN over NaN would count as a change each time and force a new
    // measurement, because NaN never equals itself.
    if (field == value || (field != field && value != value))
        return false;
    field = value;
    return true;
}
} // namespace

void TTextItem::SetLast(double value)
{
    if (Store(FLast, value))
        Changed();
}

void TTextItem::SetNetChange(double value)
{
    if (Store(FNetChange, value))
        Changed();
}

void TTextItem::SetPercentChange(double value)
{
    if (Store(FPercentChange, value))
        Changed();
}

void TTextItem::SetPriceScale(TPriceScale value)
{
    if (Store(FPriceScale, value))
        Changed();
}

void TTextItem::SetVolume(int64_t value)
{
    if (Store(FVolume, value))
        Changed();
}

void TTextItem::SetText(const QString& text)
{
    // FKey stays as it was, so FindTextItem still finds the item by its first text after a rename.
    if (Store(FText, text))
        Changed();
}

QString TTextItem::FormatVolume(int64_t volume)
{
    if (volume < 1000)
        return QString::number(volume);
    // Integer division cuts and does not round: 10999 gives 10K and 1999999 gives 1M.
    if (volume < 1000000)
        return QString::number(volume / 1000) + "K";
    return QString::number(volume / 1000000) + "M";
}

QString TTextItem::VolumeText(TQuoteTickerFields fields) const
{
    // The @ ties the volume to the price drawn right after it, which is why neither GetWidth nor
    // Draw adds Spacing behind the volume.
    return FVolume > 0 && (fields & qtfVolume) ? FormatVolume(FVolume) + "@" : QString();
}

QString TTextItem::PriceText() const
{
    return QString::fromStdString(FormatPrice(FPriceScale, true, FLast));
}

QString TTextItem::NetChangeText() const
{
    return Signed(FNetChange, QString::fromStdString(FormatPrice(ps100th, true, FNetChange)));
}

QString TTextItem::PercentText(bool withSign) const
{
    const QString number = QString::asprintf("%.2f", FPercentChange);
    return Signed(FPercentChange, withSign ? number + "%" : number);
}

int TTextItem::GetWidth(const QFont& font) const
{
    // The ident stands above its values, both from the item's left edge, so
    // each price is read under its own symbol.
    const QFontMetrics m(font);
    const int ident = m.horizontalAdvance(FText) + Spacing;
    // Draw has the same branch: without a price the second line is just "n/a", whatever fields are
    // on.
    if (!HasPrice())
        return std::max(ident, m.horizontalAdvance("n/a") + Spacing) + ItemGap;
    const TQuoteTickerFields fields = Ticker ? Ticker->Fields() : qtfAll;
    int w = m.horizontalAdvance(VolumeText(fields));
    if (fields & qtfPrice)
        w += m.horizontalAdvance(PriceText()) + Spacing;
    if (fields & qtfNetChange)
        w += m.horizontalAdvance(NetChangeText()) + Spacing;
    if (fields & qtfNetChangePercent)
        w += m.horizontalAdvance(PercentText(false)) + Spacing;
    // The wider of the two lines decides. An ident of 60 pixels and values of 50, each with 4 of
    // spacing, give 64 + 16 = 80.
    return std::max(ident, w) + ItemGap;
}

void TTextItem::Draw(QPainter& canvas, const QRect& rect) const
{
    // Fields and colours come from the ticker, so an item outside one draws nothing.
    if (!Ticker)
        return;
    const TQuoteTicker& t = *Ticker;
    const TColor change = t.ChangeColor(FPercentChange);
    QRect r = rect;
    canvas.save();
    // The clip keeps text that is wider than the measured width off the next item.
    canvas.setClipRect(rect);
    auto draw = [&](const QString& text, TColor color, int advance) {
        canvas.setPen(ColorToQColor(color));
        canvas.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        // The left edge moves past the text just drawn, using the font now set on the canvas, so
        // the smaller font of the change fields is accounted for.
        r.setLeft(r.left() + canvas.fontMetrics().horizontalAdvance(text) + advance);
    };
    const QFontMetrics m(canvas.font());
    draw(FText, t.CommonColor ? change : t.SymbolColor, Spacing);
    // The values on the second line, under the ident.
    r.setLeft(rect.left());
    r.setTop(r.top() + m.height());
    if (!HasPrice()) {
        draw("n/a", t.CommonColor ? change : t.SymbolColor, 0);
        canvas.restore();
        return;
    }
    const QString volume = VolumeText(t.Fields());
    if (!volume.isEmpty())
        draw(volume, t.CommonColor ? change : t.VolumeColor, 0);
    if (t.Fields() & qtfPrice)
        draw(PriceText(), t.CommonColor ? change : t.SymbolColor, Spacing);
    const QFont full = canvas.font();
    // The changes use a smaller font on the same line; full is kept to put the canvas font back
    // for the next item.
    canvas.setFont(SmallerFont(full));
    if (t.Fields() & qtfNetChange)
        draw(NetChangeText(), change, Spacing);
    if (t.Fields() & qtfNetChangePercent)
        draw(PercentText(true), change, Spacing);
    canvas.setFont(full);
    canvas.restore();
}

// ---- control

TQuoteTicker::TQuoteTicker(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    // Qt no longer clears the widget before painting, so paintEvent must cover the whole area
    // itself in both of its branches.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    FTimer->setObjectName("ScrollTimer");
    FTimer->setTimerType(Qt::PreciseTimer);
    FTimer->setInterval(StepInterval);
    connect(FTimer, &QTimer::timeout, this, [this] { Step(); });
}

TQuoteTicker::~TQuoteTicker() = default;

void TQuoteTicker::SetColor(TColor color)
{
    FColor = color;
}

void TQuoteTicker::SetDirection(TScrollDirection direction)
{
    if (direction != FDirection) {
        FDirection = direction;
        update();
    }
}

void TQuoteTicker::SetActive(bool active)
{
    if (active == FActive)
        return;
    // FActive and the timer change together; Step also tests FActive, so a direct call on an
    // inactive ticker moves nothing.
    FActive = active;
    if (active)
        FTimer->start();
    else
        FTimer->stop();
    update();
}

bool TQuoteTicker::TimerRunning() const
{
    return FTimer->isActive();
}

void TQuoteTicker::SetTickerFont(const QFont& font)
{
    setFont(font);
    FMeasured = false;
}

void TQuoteTicker::SetFields(TQuoteTickerFields fields)
{
    if (fields != FFields) {
        FFields = fields;
        FMeasured = false;
    }
}

void TQuoteTicker::AddItem(std::unique_ptr<TScrollItem> item)
{
    // The back pointer must be set before the first measurement, since TTextItem::GetWidth asks
    // the ticker which fields are shown.
    item->Ticker = this;
    FItems.push_back(std::move(item));
    FMeasured = false;
    update();
}

void TQuoteTicker::DeleteItem(int index)
{
    // index must be a valid position; it is not checked. The item is destroyed here, so pointers
    // to it from GetItem or FindTextItem end with this call.
    FItems.erase(FItems.begin() + index);
    FMeasured = false;
}

void TQuoteTicker::Clear()
{
    FItems.clear();
    FMeasured = false;
}

TTextItem* TQuoteTicker::FindTextItem(const QString& ident) const
{
    for (const auto& item : FItems)
        if (auto* t = dynamic_cast<TTextItem*>(item.get()); t && t->Key() == ident)
            return t;
    return nullptr;
}

void TQuoteTicker::Measure() const
{
    // The size test catches a width list that no longer matches the items, even if the flag says
    // it is current.
    if (FMeasured && FWidths.size() == FItems.size())
        return;
    FWidths.resize(FItems.size());
    FTotal = 0;
    const QFont f = font();
    for (size_t i = 0; i < FItems.size(); ++i) {
        FWidths[i] = FItems[i]->GetWidth(f);
        FTotal += FWidths[i];
    }
    FMeasured = true;
}

int TQuoteTicker::GetTotalWidth() const
{
    Measure();
    return FTotal;
}

void TQuoteTicker::ShowItem(const TScrollItem* item)
{
    Measure();
    int before = 0;
    size_t i = 0;
    while (i < FItems.size() && FItems[i].get() != item)
        before += FWidths[i++];
    // An item that is not in the list, or a strip without width, leaves the offset alone.
    if (i == FItems.size() || FTotal == 0)
        return;
    const int at = FDirection == sdLeft ? std::max(0, width() - FWidths[i]) : 0;
    // Compose starts the strip at FOffset (less FTotal when positive) and
    // repeats it, so the item stands at at for this offset modulo the strip.
    FOffset = (at - before) % FTotal;
    update();
}

bool TQuoteTicker::Step()
{
    // A drag owns FOffset until the button is released, and a step must not move the strip while a
    // frame is being composed.
    if (FPainting || !FActive || FDragging)
        return false;
    const int total = GetTotalWidth();
    if (total == 0)
        return false;
    // StepSize is integer arithmetic: a ScrollSpeed of 10 moves 2 pixels, and 0 to 9 still move 1.
    FOffset += FDirection == sdRight ? StepSize() : -StepSize();
    if (std::abs(FOffset) > total)
        FOffset = std::abs(FOffset) % total;
    update();
    return true;
}

void TQuoteTicker::Compose()
{
    const int total = GetTotalWidth();
    FBitmap = QPixmap(std::max(1, width()), std::max(1, height()));
    FBitmap.fill(ColorToQColor(FColor));
    if (total == 0)
        return;
    QPainter canvas(&FBitmap);
    canvas.setFont(font());
    // Starting at or left of zero leaves no gap at the left edge: an offset of 50 with a total of
    // 300 starts at -250, and the next copy begins at 50.
    int x = FOffset > 0 ? FOffset - total : FOffset;
    // Whole copies are laid out until the control is full, so a strip shorter than the control
    // shows its items more than once. The loop ends only because total is above zero here.
    while (x <= width())
        for (size_t i = 0; i < FItems.size(); ++i) {
            const int w = FWidths[i];
            // Items outside the control still advance x but are not drawn.
            if (x + w >= 0 && x <= width())
                FItems[i]->Draw(canvas, QRect(x, 0, w, height()));
            x += w;
        }
}

QImage TQuoteTicker::Grab()
{
    Compose();
    return FBitmap.toImage();
}

void TQuoteTicker::paintEvent(QPaintEvent*)
{
    if (GetTotalWidth() == 0) {
        // No strip: only the background, so no stale picture shows.
        QPainter(this).fillRect(rect(), ColorToQColor(FColor));
        return;
    }
    FPainting = true;
    // The destructor clears the flag on every way out, also by an exception from an item's Draw; a
    // flag left set would stop Step for good.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end{FPainting};
    Compose();
    QPainter(this).drawPixmap(0, 0, FBitmap);
}

void TQuoteTicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    FDragging = true;
    FDownX = int(event->position().x());
}

void TQuoteTicker::mouseMoveEvent(QMouseEvent* event)
{
    const int total = GetTotalWidth();
    if (!FDragging || total == 0)
        return;
    // The remainder keeps the sign of the movement; Compose accepts both signs.
    FOffset = (int(event->position().x()) - FDownX) % total;
    update();
}

void TQuoteTicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !FDragging)
        return QWidget::mouseReleaseEvent(event);
    FDragging = false;
    const int moved = int(event->position().x()) - FDownX;
    // A movement of one pixel or less counts as a click and keeps the direction; -5 turns the
    // strip left.
    if (std::abs(moved) > 1)
        SetDirection(moved > 0 ? sdRight : sdLeft);
}
