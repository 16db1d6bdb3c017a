/*
 * Places, measures and paints the chart tools that hang on a single node: a level, a date or a box
 * of text. The base class turns the node into pixels through the axes passed in; the tools adjust
 * that point and draw according to the paint mode. Whether a vertical line shows in one pane or in
 * all is decided by a list in the chart, which the line can join or leave only while it has a
 * source. Painting and selecting a text share one measuring routine, so its frame, hit area and
 * lines agree.
 */
#include "chart/LineTools.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartFonts.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/TrendLine.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

// Horizontal line ----------------------------------------------------------------------

THorizontalLine::THorizontalLine(QObject* Owner) : TCustomChartTool(Owner)
{
    NameAfterClass();
    SetNodeCount(1);
}

void THorizontalLine::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    TCustomChartTool::GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    // The handle sits mid-pane.
    if (DateAxis)
        X = (DateAxis->PlotLeft() + DateAxis->PlotRight()) / 2;
}

void THorizontalLine::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "Horizontal Line\r\nValue: %1").arg(ToolValueText(GetNodeValue(0)));
}

QString THorizontalLine::GetValueName(int)
{
    return QCoreApplication::translate("Chart", "Horizontal Line");
}

void THorizontalLine::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis)
        return;
    const int y = Axis->ValueToY(GetNodeValue(0));
    Canvas.save();
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    // QRect::right() is left + width - 1, so this sum ends one pixel further: left 0 and width 100
    // give 100, not 99.
    Canvas.drawLine(Rect.left(), y, Rect.left() + Rect.width(), y);
    Canvas.restore();
}

// Vertical lines -------------------------------------------------------------------------

TCustomVerticalLine::TCustomVerticalLine(QObject* Owner) : TCustomChartTool(Owner)
{
}

// The list would otherwise keep an entry for a destroyed tool. The virtual Changed called on the
// way resolves to this class's version, as the derived part is already gone.
TCustomVerticalLine::~TCustomVerticalLine()
{
    SetDrawInAllWindows(false);
}

bool TCustomVerticalLine::GetDrawInAllWindows() const
{
    if (!Chart())
        return false;
    const auto& lines = Chart()->AllPaneLines();
    return std::find(lines.begin(), lines.end(), this) != lines.end();
}

void TCustomVerticalLine::SetDrawInAllWindows(bool Value)
{
    // Stored before the early return, so that a value set while the tool has no source is still
    // there when SetSource reads it.
    FWantAllPanes = Value;
    if (Value == GetDrawInAllWindows() || !Source() || !Chart())
        return;
    Chart()->SetAllPaneLine(this, Value);
    Changed();
}

// SetDrawInAllWindows leaves the list alone without a source, and that fixes the order: a line
// being detached leaves the list before the base drops the source, and an attached one joins after
// the base has set it. Detaching also resets the stored wish.
void TCustomVerticalLine::SetSource(TCustomChartGraphics* Value)
{
    if (Value == Source())
        return;
    if (!Value)
        SetDrawInAllWindows(false);
    TCustomChartTool::SetSource(Value);
    // A line placed by the user is drawn in every pane; a streamed one as
    // its stream says.
    if (Value)
        SetDrawInAllWindows(Loading() ? FWantAllPanes : true);
}

void TCustomVerticalLine::Changed()
{
    TCustomChartTool::Changed();
    if (Source() && Chart())
        Chart()->Invalidate();
}

void TCustomVerticalLine::GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const
{
    TCustomChartTool::GetNodePoint(DateAxis, ValueAxis, Index, X, Y);
    if (ValueAxis)
        Y = (ValueAxis->ScaleTop() + ValueAxis->ScaleBottom()) / 2;
}

QRect TCustomVerticalLine::HitRect(const QRect& Rect) const
{
    return GetDrawInAllWindows() && Chart() ? Chart()->ClientRect() : Rect;
}

// Calls Paint again with the chart-wide rectangle, and that call comes back here; Rect then equals
// whole, so false is returned and the line gets drawn. True tells Paint that nothing is left to
// do.
bool TCustomVerticalLine::PaintAcrossChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis,
                                           TDateAxis* DateAxis)
{
    // The drag preview of a line in all panes runs over the whole chart,
    // down to the date axis.
    if (Mode != pmDragPreview || !GetDrawInAllWindows() || !Chart())
        return false;
    QRect whole = Chart()->ClientRect();
    whole.setHeight(whole.height() - Chart()->DateAxisHeight());
    if (Rect == whole)
        return false;
    Canvas.save();
    // A clip to one pane would cut the line off at that pane's edge; restore brings the clip back.
    Canvas.setClipping(false);
    Paint(Canvas, whole, Mode, Axis, DateAxis);
    Canvas.restore();
    return true;
}

TVerticalLine::TVerticalLine(QObject* Owner) : TCustomVerticalLine(Owner)
{
    NameAfterClass();
    SetNodeCount(1);
}

void TVerticalLine::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "Vertical Line\r\n%1").arg(ToolDateText(GetNodeDate(0)));
}

void TVerticalLine::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    if (PaintAcrossChart(Canvas, Rect, Mode, Axis, DateAxis))
        return;
    TCustomVerticalLine::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !DateAxis)
        return;
    const int x = DateAxis->DateToX(false, GetNodeDate(0));
    Canvas.save();
    Canvas.setPen(ToolPen(Canvas, Mode, Color()));
    DrawVerticalLine(Canvas, x, Rect.top(), Rect.top() + Rect.height());
    Canvas.restore();
}

// Text ----------------------------------------------------------------------------------

TChartText::TChartText(QObject* Owner)
    : TCustomChartTool(Owner), FFont(std::make_unique<TFont>()), FStrings(std::make_unique<TStringsProperty>())
{
    NameAfterClass();
    if (!Chart())
        throw Exception("Invalid class typecast: a text tool belongs to a chart");
    SetNodeCount(1);
    const QFont f = Chart()->font();
    FFont->Name = f.family();
    // pointSize() is -1 for a font sized in pixels; 8 points are used then.
    FFont->SetSize(f.pointSize() > 0 ? f.pointSize() : 8);
    FFont->Color = Chart()->FontColor();
    FFont->Style = {};
    if (f.bold())
        FFont->Style |= TFont::fsBold;
    if (f.italic())
        FFont->Style |= TFont::fsItalic;
}

// Assigns into the existing object instead of replacing it, so the pointer given out by Font()
// stays valid.
void TChartText::SetFont(const TFont& Value)
{
    if (!(*FFont == Value)) {
        FFont->Assign(Value);
        Changed();
    }
}

void TChartText::SetStrings(const std::vector<std::string>& Value)
{
    if (FStrings->Strings != Value) {
        FStrings->Strings = Value;
        Changed();
    }
}

QString TChartText::SymbolText() const
{
    return CodePageToQString(std::string(1, static_cast<char>(FSymbol)));
}

void TChartText::SetSymbolText(const QString& Value)
{
    // Only the first byte counts: from "AB" the A is taken. An empty text leaves the symbol as it
    // was.
    const std::string bytes = QStringToCodePage(Value);
    if (!bytes.empty())
        SetSymbol(static_cast<uint8_t>(bytes[0]));
}

void TChartText::CopyAppearanceTo(TCustomChartTool*& Tool) const
{
    delete Tool;
    Tool = nullptr;
}

void TChartText::GetHint(QString& Text) const
{
    Text = QCoreApplication::translate("Chart", "Text\r\n%1").arg(ToolDateText(GetNodeDate(0)));
}

QFont TChartText::TextFont() const
{
    QFont f = MapChartFont(FFont->ToQFont());
    return Chart() ? Chart()->ScaleFont(f) : f;
}

QFont TChartText::SymbolFont() const
{
    QFont f(ChartFontFamily(QStringLiteral("WingDings")));
    f.setPointSize(std::max(FSymbolSize, 1));
    return Chart() ? Chart()->ScaleFont(f) : f;
}

QRect TChartText::GetTextRect(QPainter& Canvas, TChartAxis* Axis, TDateAxis* DateAxis, QPoint& Origin) const
{
    int x, y;
    GetNodePoint(DateAxis, Axis, 0, x, y);
    int w = 0, h = 0;
    if (FPaintSymbol) {
        const QFontMetrics fm(SymbolFont(), Canvas.device());
        const QString symbol = SymbolFontText(QStringLiteral("WingDings"), FSymbol);
        h = fm.height();
        w = fm.horizontalAdvance(symbol);
    }
    const QFontMetrics fm(TextFont(), Canvas.device());
    if (!FStrings->Strings.empty()) {
        for (const std::string& line : FStrings->Strings) {
            h += fm.height();
            w = std::max(w, fm.horizontalAdvance(CodePageToQString(line)));
        }
    } else {
        // With neither text nor symbol the box is still one line high and three digits wide, so
        // that it can be seen and hit.
        if (h == 0)
            h = fm.height();
        if (w == 0)
            w = fm.horizontalAdvance(QStringLiteral("000"));
    }
    // The text starts 4 pixels in, which leaves 2 at the right, and has 2 above and 2 below. Paint
    // subtracts the same 6 to get the content width back, so both places must change together.
    h += 4;
    w += 6;
    if (FAlignment == taRightJustify)
        x -= w;
    else if (FAlignment == taCenter)
        x -= w / 2;
    Origin = QPoint(x + 4, y + 2);
    return QRect(x, y, w, h);
}

// The box is measured before the modes part, so the preview, the hit area and the real text cover
// the same place. The real text is painted from back to front, the fill first.
void TChartText::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartTool::Paint(Canvas, Rect, Mode, Axis, DateAxis);
    if (Mode == pmSelection || !Axis || !DateAxis)
        return;
    QPoint origin;
    const QRect box = GetTextRect(Canvas, Axis, DateAxis, origin);
    // The box's corners as the frame's closed polyline (one past the last pixel).
    const QPoint corners[5] = {box.topLeft(), QPoint(box.left() + box.width(), box.top()),
                               QPoint(box.left() + box.width(), box.top() + box.height()),
                               QPoint(box.left(), box.top() + box.height()), box.topLeft()};
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    if (Mode == pmDragPreview) {
        QPen pen = Canvas.pen();
        pen.setStyle(Qt::DotLine);
        Canvas.setPen(pen);
        Canvas.drawPolyline(corners, 5);
        Canvas.restore();
        return;
    }
    if (Mode == pmHitMap) {
        // The whole box is hittable.
        Canvas.fillRect(box, Qt::black);
        Canvas.restore();
        return;
    }
    if (FFillColor != clNone)
        Canvas.fillRect(box, ColorToQColor(ColorForPaintMode(FFillColor, Mode, false)));
    if (FFrame) {
        Canvas.setPen(ToolPen(Canvas, Mode, Color()));
        Canvas.drawPolyline(corners, 5);
    }
    const int w = box.width() - 6;
    int y = origin.y();
    // y is captured by reference and moves down after each line, so the order of the calls is the
    // order on the canvas.
    auto writeLine = [&](const QString& text) {
        const QFontMetrics fm(Canvas.font(), Canvas.device());
        const int width = fm.horizontalAdvance(text);
        int x = origin.x();
        if (FAlignment == taRightJustify)
            x = origin.x() + w - width;
        else if (FAlignment == taCenter)
            x = origin.x() + (w - width) / 2;
        // drawText takes the baseline, not the top, hence the ascent.
        Canvas.drawText(x, y + fm.ascent(), text);
        y += fm.height();
    };
    // Leaves its own font and pen on the canvas, so the text's must be set after it.
    auto writeSymbol = [&] {
        Canvas.setFont(SymbolFont());
        Canvas.setPen(ColorToQColor(ColorForPaintMode(FSymbolColor, Mode)));
        writeLine(SymbolFontText(QStringLiteral("WingDings"), FSymbol));
    };
    if (FPaintSymbol && !FSymbolBelow)
        writeSymbol();
    Canvas.setFont(TextFont());
    // The text takes the font's colour; printing in black makes it black.
    Canvas.setPen(ColorToQColor(ColorForPaintMode(FFont->Color, Mode)));
    for (const std::string& line : FStrings->Strings)
        writeLine(CodePageToQString(line));
    if (FPaintSymbol && FSymbolBelow)
        writeSymbol();
    Canvas.restore();
}

// Qt outlines a rectangle one pixel beyond its right and bottom edges, so the dotted frame falls
// on the same corners as the polyline in Paint.
void TChartText::DrawSelection(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartTool::DrawSelection(Canvas, Rect, Axis, DateAxis);
    if (!Axis || !DateAxis)
        return;
    QPoint origin;
    const QRect box = GetTextRect(Canvas, Axis, DateAxis, origin);
    Canvas.save();
    Canvas.setPen(QPen(SelectionColor(), 1, Qt::DotLine));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(box);
    Canvas.restore();
}
