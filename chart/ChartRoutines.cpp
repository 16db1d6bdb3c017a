/*
 * Collects the free helpers that chart code shares: sorting, naming, date arithmetic, text output,
 * colour choice, line geometry, list item drawing and a registry of analysis tools. The colour
 * helpers build on one another, from Luminance through ContrastRatio to the functions that pick a
 * visible colour. The line clipping rests on XAtY and YAtX in the same way, and the item drawers
 * on MakePen. Little state is kept between calls: the cached month and day names and the tool
 * registry, both created on first use.
 */
#include "chart/ChartRoutines.h"

#include "base/HashList.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/XvUtils.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QObject>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

// Sorts A[L..R] in ascending order, both bounds included; an empty or one-element range returns at
// once. It recurses into the left part and loops on for the right one. For {3, 1, 2} the pivot is
// 1, the first pass gives {1, 3, 2}, and the loop then sorts the last two.
void QuickSortDates(double* A, int L, int R)
{
    while (L < R) {
        const double pivot = A[(L + R) / 2];
        int I = L, J = R;
        do {
            while (A[I] < pivot)
                ++I;
            while (A[J] > pivot)
                --J;
            if (I <= J) {
                std::swap(A[I], A[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            QuickSortDates(A, L, J);
        L = I;
    }
}

void Swap(int& A, int& B)
{
    std::swap(A, B);
}

// Drops a leading T and takes the lowest number no direct child of Owner uses: with a child
// Chart1, TChart gives Chart2. The name is not reserved, so a second call returns the same one
// until an object carries it. Without an owner the number is 1.
QString MakeComponentName(const QObject* Owner, const QString& ClassName)
{
    const QString base = ClassName.startsWith(QLatin1Char('T')) ? ClassName.mid(1) : ClassName;
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!Owner || !Owner->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return name;
    }
}

QString PeriodicityToText(TChartPeriodicity P)
{
    // Indexed by the enumeration value, so the order must follow TChartPeriodicity; values past
    // cpIntraday give an empty text.
    static const char* const texts[] = {"Ticks", "Yearly", "Quarterly", "Monthly", "Weekly", "Daily", "Intraday"};
    if (P > cpIntraday)
        return {};
    return QCoreApplication::translate("Chart", texts[P]);
}

// True for the raster engine with plain, unsmoothed painting and at most a shift by whole pixels.
// A shift of (10, 5) passes; a shift of (10.5, 5), or any scaling or rotation, does not.
bool FillsMatchThinLines(QPainter& Canvas)
{
    const QTransform& t = Canvas.transform();
    return Canvas.paintEngine() && Canvas.paintEngine()->type() == QPaintEngine::Raster &&
           t.type() <= QTransform::TxTranslate && t.dx() == std::trunc(t.dx()) && t.dy() == std::trunc(t.dy()) &&
           !Canvas.testRenderHint(QPainter::Antialiasing) &&
           Canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void TextOutAdvance(QPainter& Canvas, int& X, int& Y, const QString& Text)
{
    const QFontMetrics fm(Canvas.font());
    // Y is the top of the text while drawText expects the baseline, hence the ascent. X then moves
    // past the text so that the next call continues the line; Y stays as it is.
    Canvas.drawText(X, Y + fm.ascent(), Text);
    X += fm.horizontalAdvance(Text);
}

void TextOutColored(QPainter& Canvas, int& X, int& Y, TColor Color, const QString& Text)
{
    const QPen saved = Canvas.pen();
    Canvas.setPen(ColorToQColor(Color));
    TextOutAdvance(Canvas, X, Y, Text);
    Canvas.setPen(saved);
}

void SplitDateTime(TDateTime Date, int& Day, int& Minute)
{
    Day = static_cast<int>(std::trunc(Date));
    int h, m, s, ms;
    DecodeTime(Date, h, m, s, ms);
    // Minutes since midnight, with seconds dropped: 9:30:45 gives 570.
    Minute = h * 60 + m;
}

void DateToYearQuarter(TDateTime Date, int& Year, int& Quarter)
{
    int m, d;
    DecodeDate(Date, Year, m, d);
    // The integer division groups months by three: May gives 4 / 3 + 1 = 2 and December 11 / 3 + 1
    // = 4.
    Quarter = (m - 1) / 3 + 1;
}

TDateTime FridayOfWeek(TDateTime Date)
{
    // DayOfWeek counts Sunday as 1, so Friday is 6: a Wednesday (4) moves forward two days and a
    // Saturday (7) back one.
    return DateOf(Date) + 6 - DayOfWeek(Date);
}

namespace {

struct TNames {
    QString months[12];
    QString days[7];
    TNames()
    {
        // The locale's names; the C locale's English ones where it gives none.
        const QLocale locale;
        const QLocale fallback = QLocale::c();
        for (int m = 0; m < 12; ++m) {
            months[m] = locale.monthName(m + 1, QLocale::ShortFormat);
            if (months[m].isEmpty())
                months[m] = fallback.monthName(m + 1, QLocale::ShortFormat);
        }
        for (int d = 0; d < 7; ++d) {
            const int qtDay = d == 0 ? 7 : d; // Qt counts Monday as 1, Sunday as 7
            days[d] = locale.dayName(qtDay, QLocale::ShortFormat);
            if (days[d].isEmpty())
                days[d] = fallback.dayName(qtDay, QLocale::ShortFormat);
        }
    }
};

const TNames& Names()
{
    // Built once, on the first call, so a later change of the default locale does not alter the
    // names.
    static const TNames names;
    return names;
}

} // namespace

const QString& ShortMonthName(int Month)
{
    // A static, because the function returns a reference that must outlive the call.
    static const QString empty;
    return Month >= 1 && Month <= 12 ? Names().months[Month - 1] : empty;
}

// Day runs from 1 for Sunday to 7 for Saturday, unlike Qt's numbering; other values give an empty
// name.
const QString& ShortDayName(int Day)
{
    static const QString empty;
    return Day >= 1 && Day <= 7 ? Names().days[Day - 1] : empty;
}

TColor ColorForPaintMode(TColor Color, TPaintMode Mode, bool Foreground)
{
    switch (Mode) {
    case pmPrintColor: {
        // Resolved to RGB first, so that a system colour which is currently white or black is
        // swapped too. Other colours are returned unresolved, just as they came in.
        const TColor rgb = ColorToRGB(Color);
        if (rgb == clWhite)
            return clBlack;
        if (rgb == clBlack)
            return clWhite;
        return Color;
    }
    case pmPrintBlack: return Foreground ? clBlack : clWhite;
    default: return Color;
    }
}

namespace {

// Relative luminance of a colour, as contrast ratios count it.
double Luminance(const QColor& c)
{
    // Undoes the gamma curve of an sRGB channel; the weighted sum then runs from 0 for black to 1
    // for white.
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter. Equal colours give 1, black and white 1.05 / 0.05 =
// 21, and the added 0.05 keeps the divisor above zero.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TColor ReadableColor(TColor Color, TColor Background)
{
    const QColor back = ColorToQColor(Background);
    QColor c = ColorToQColor(Color);
    if (ContrastRatio(c, back) >= 3)
        return Color;
    // Blended towards white on a dark ground, towards black on a light one.
    const QColor end = Luminance(back) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    const QColor start = c;
    // Each step blends from the original colour, not from the previous result. Grey 200 on white
    // has a ratio near 1.7 and stops at step 3 as grey 140, at about 3.4. Step 10 is pure white or
    // black, which exceeds 3 on the grounds chosen for it.
    for (int step = 1; step <= 10 && ContrastRatio(c, back) < 3; ++step) {
        const double t = step / 10.0;
        c = QColor(int(std::lround(start.red() + (end.red() - start.red()) * t)),
                   int(std::lround(start.green() + (end.green() - start.green()) * t)),
                   int(std::lround(start.blue() + (end.blue() - start.blue()) * t)));
    }
    // Red goes into the lowest byte and blue into the third, so (255, 128, 0) becomes 0x0080FF.
    return MakeColor(uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16);
}

TColor BlackOrWhiteOn(TColor Ground)
{
    const QColor ground = ColorToQColor(Ground);
    return ContrastRatio(Qt::black, ground) >= ContrastRatio(Qt::white, ground) ? clBlack : clWhite;
}

// Unlike ReadableColor this does not blend: a colour too close to the ground is replaced by black
// or white, any other is kept.
TColor TextColorOn(TColor Color, TColor Ground)
{
    // Below this contrast ratio a text does not stand out from its ground.
    constexpr double Distinct = 1.5;
    return ContrastRatio(ColorToQColor(Color), ColorToQColor(Ground)) < Distinct ? BlackOrWhiteOn(Ground) : Color;
}

void DrawDottedLine(QPainter& Canvas, TColor Color, int X, int Y, int Length, bool Vertical)
{
    const QColor color = ColorToQColor(Color);
    // The test comes last, so even a Length of 0 draws one dot. A Length of 10 puts dots at
    // offsets 0, 4 and 8.
    do {
        Canvas.fillRect(X, Y, 1, 1, color);
        if (Vertical)
            Y += 4;
        else
            X += 4;
        Length -= 4;
    } while (Length > 0);
}

int XAtY(int X1, int X2, int Y1, int Y2, int Y)
{
    if (Y1 == Y2)
        return X2;
    // Measured from the second point, in 64 bits so that the product cannot overflow. The division
    // truncates towards X2: for (0, 0) to (10, 20) and Y = 5 it is 10 + -150 / 20 = 3, where the
    // exact value is 2.5.
    return X2 + static_cast<int>(static_cast<int64_t>(Y - Y2) * (X2 - X1) / (Y2 - Y1));
}

int YAtX(int X1, int X2, int X, int Y1, int Y2)
{
    if (X1 == X2)
        return Y2;
    return Y2 + static_cast<int>(static_cast<int64_t>(X - X2) * (Y2 - Y1) / (X2 - X1));
}

void ClipSegmentToRect(int& X1, int& Y1, int& X2, int& Y2, const QRect& Rect, bool Clamp, bool ExtendLeft,
                       bool ExtendRight)
{
    // The rectangle's right and bottom are one past its last pixel.
    const int left = Rect.left(), top = Rect.top();
    const int right = Rect.left() + Rect.width(), bottom = Rect.top() + Rect.height();
    // Each coordinate is clamped separately, so an end outside moves to the nearest point of the
    // rectangle and the slope can change.
    if (Clamp) {
        X1 = std::clamp(X1, left, right);
        X2 = std::clamp(X2, left, right);
        Y1 = std::clamp(Y1, top, bottom);
        Y2 = std::clamp(Y2, top, bottom);
    }
    if (!ExtendLeft && !ExtendRight)
        return;
    // A vertical line has no left or right end, so ExtendLeft stands for up and ExtendRight for
    // down.
    if (X1 == X2) {
        if (Y1 > Y2)
            std::swap(Y1, Y2);
        if (ExtendLeft)
            Y1 = top;
        if (ExtendRight)
            Y2 = bottom;
        return;
    }
    // Orders the ends from left to right so that the first is the one ExtendLeft moves; the caller
    // may get its ends back swapped.
    if (X1 > X2) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    // All four crossings are computed before either end moves, since they depend on both. In a
    // rectangle from 0 to 100, (40, 50) to (60, 90) meets the left edge at -30 and the right at
    // 170, so it ends at the top at (15, 0) and at the bottom at (65, 100).
    const int yl = YAtX(X1, X2, left, Y1, Y2);
    const int yr = YAtX(X1, X2, right, Y1, Y2);
    const int xt = XAtY(X1, X2, Y1, Y2, top);
    const int xb = XAtY(X1, X2, Y1, Y2, bottom);
    if (ExtendLeft) {
        if (yl < top)
            X1 = xt, Y1 = top;
        else if (yl > bottom)
            X1 = xb, Y1 = bottom;
        else
            X1 = left, Y1 = yl;
    }
    if (ExtendRight) {
        if (yr < top)
            X2 = xt, Y2 = top;
        else if (yr > bottom)
            X2 = xb, Y2 = bottom;
        else
            X2 = right, Y2 = yr;
    }
}

QPen MakePen(TColor Color, TPenStyle Style, int Width)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    QPen pen(ColorToQColor(Color));
    // Styles beyond the table fall back to a solid line, which also covers a large index cast by
    // DrawPenStyleItem.
    pen.setStyle(Style <= psInsideFrame ? styles[Style] : Qt::SolidLine);
    pen.setWidth(Width);
    return pen;
}

namespace {

TColor ItemPenColor(bool Enabled, bool Selected)
{
    // Disabled wins over selected.
    return !Enabled ? clBtnShadow : (Selected ? clHighlightText : clWindowText);
}

void FillItem(QPainter& Canvas, const QRect& Rect, bool Selected)
{
    Canvas.fillRect(Rect, ColorToQColor(Selected ? clHighlight : clWindow));
}

void SampleLine(QPainter& Canvas, const QRect& Rect, const QPen& pen)
{
    Canvas.setPen(pen);
    const int y = Rect.top() + Rect.height() / 2;
    Canvas.drawLine(Rect.left() + 10, y, Rect.left() + Rect.width() - 10, y);
}

} // namespace

void DrawPenStyleItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected)
{
    FillItem(Canvas, Rect, Selected);
    SampleLine(Canvas, Rect, MakePen(ItemPenColor(Enabled, Selected), static_cast<TPenStyle>(Index), 1));
}

void DrawPenWidthItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected)
{
    FillItem(Canvas, Rect, Selected);
    SampleLine(Canvas, Rect, MakePen(ItemPenColor(Enabled, Selected), psSolid, Index + 1));
}

void DrawIndicatorStyleItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected)
{
    FillItem(Canvas, Rect, Selected);
    const TColor color = ItemPenColor(Enabled, Selected);
    static const TPenStyle styles[] = {psSolid, psDash,  psDashDot, psDashDotDot, psDot,
                                       psSolid, psSolid, psSolid,   psClear};
    // An index outside the known styles is shown as a solid line, which also keeps the lookup in
    // styles within bounds.
    const int style = Index >= 0 && Index <= cisInvisible ? Index : cisSolidLine;
    QRect r(Rect.left() + 10, Rect.top() + 2, Rect.width() - 20, Rect.height() - 4);
    if (style == cisInvisible) {
        Canvas.setPen(ColorToQColor(color));
        Canvas.drawText(r.adjusted(0, -1, 0, 1), Qt::AlignLeft | Qt::AlignVCenter,
                        QCoreApplication::translate("Chart", "Invisible"));
        return;
    }
    Canvas.setPen(MakePen(color, styles[style], 1));
    // One period of a wave with peaks of 6, scaled by m / 6 to fill the height: with m = 8 a step
    // of 3 gives 4 pixels and a peak all 8.
    static const int steps[16] = {3, 5, 6, 6, 6, 5, 3, 0, -3, -5, -6, -6, -6, -5, -3, 0};
    const int m = r.height() / 2;
    const int middle = r.top() + m;
    // Starts one step left of the first point, so that the first connecting line has a beginning.
    QPoint previous(r.left() - 3, middle);
    int i = 0;
    for (int x = r.left(); x <= r.left() + r.width(); x += 3, ++i) {
        const QPoint p(x, middle + steps[i % 16] * m / 6);
        switch (style) {
        case cisHistogram: Canvas.drawLine(p.x(), p.y(), p.x(), middle); break;
        case cisPoints: Canvas.drawPoint(p); break;
        case cisStick: break;
        default: Canvas.drawLine(previous, p); break;
        }
        previous = p;
    }
}

void SetWindowAlpha(QWidget* Window, int Percent)
{
    SetWindowOpacity(Window, Percent);
}

namespace {

// Keys are GUID texts; created on first use, freed at exit.
THashList& Registry()
{
    static const std::unique_ptr<THashList> registry = std::make_unique<THashList>(Crc32Hash);
    return *registry;
}

} // namespace

void RegisterAnalisysTool(const TGUID& ID, TAnalisysTool* Tool)
{
    const std::string key = GUIDToString(ID);
    // Removing the old entry first makes a second registration under the same ID replace the
    // earlier tool.
    Registry().Remove(key);
    Registry().Add(key, Tool);
}

void UnregisterAnalisysTool(const TGUID& ID, TAnalisysTool* Tool)
{
    Registry().RemoveObject(GUIDToString(ID), Tool);
}

TAnalisysTool* FindAnalisysToolByID(const TGUID& ID)
{
    // Starts as null and Find's own result is not used, so an unknown ID yields null as long as
    // Find leaves data alone.
    void* data = nullptr;
    Registry().Find(GUIDToString(ID), data);
    return static_cast<TAnalisysTool*>(data);
}
