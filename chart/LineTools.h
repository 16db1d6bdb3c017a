#pragma once
// The one-node tools: the horizontal line (a price level across the pane, a
// values provider for cross alerts), the vertical line (a date, drawn by
// default across every pane of the chart) and the text (lines of text and
// an optional symbol character in a box anchored at a date and value).
#include "chart/ChartTool.h"
#include "core/ApplicationData.h"
#include "core/Font.h"

#include <memory>

class THorizontalLine : public TCustomChartTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(ToolEventsEnum::TEventsModeIdent EventsMode READ EventsModeIdent WRITE SetEventsModeIdent)
public:
    explicit THorizontalLine(QObject* Owner);

    void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const override;
    void GetHint(QString& Text) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;

    int GetValueCount() override { return 1; }
    QString GetValueName(int Index) override;
    double GetValueAt(int, TDateTime) override { return GetNodeValue(0); }
    bool IsLevel(int) override { return true; }

protected:
    TCustomChartTool& ProviderTool() override { return *this; }
};

// The base of the vertical tools (the time cycles derive from it): drawn in
// every pane while in the chart's list of all-pane lines.
class TCustomVerticalLine : public TCustomChartTool, public TToolValuesProvider {
    Q_OBJECT
    Q_PROPERTY(bool DrawInAllWindows READ GetDrawInAllWindows WRITE SetDrawInAllWindows)
public:
    explicit TCustomVerticalLine(QObject* Owner);
    // Leaves the all-pane list first.
    ~TCustomVerticalLine() override;

    int BarsBefore() const { return FBarsBefore; }
    void SetBarsBefore(int Value) { Store(FBarsBefore, Value); }
    // In the chart's list of tools drawn in all panes. Without a source the
    // wish is kept and applied when the tool gets one.
    bool GetDrawInAllWindows() const;
    void SetDrawInAllWindows(bool Value);

    void Changed() override;
    void GetNodePoint(TDateAxis* DateAxis, TChartAxis* ValueAxis, int Index, int& X, int& Y) const override;
    void SetSource(TCustomChartGraphics* Value) override;
    bool IsStraightLine() const override { return false; }
    bool IsAllPaneLine() const override { return GetDrawInAllWindows(); }

protected:
    TCustomChartTool& ProviderTool() override { return *this; }
    // The drag preview of a line in all panes, drawn once across the whole
    // chart; false when Paint is to draw into Rect itself.
    bool PaintAcrossChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis);
    QRect HitRect(const QRect& Rect) const override;

private:
    int FBarsBefore = 0;
    bool FWantAllPanes = false;
};

class TVerticalLine : public TCustomVerticalLine {
    Q_OBJECT
public:
    explicit TVerticalLine(QObject* Owner);
    void GetHint(QString& Text) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;
};

class TChartText : public TCustomChartTool {
    Q_OBJECT
    Q_PROPERTY(ToolEnums::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TColor FillColor READ FillColor WRITE SetFillColor)
    Q_PROPERTY(TFont* Font READ Font)
    Q_PROPERTY(bool Frame READ Frame WRITE SetFrame)
    Q_PROPERTY(bool PaintSymbol READ PaintSymbol WRITE SetPaintSymbol)
    Q_PROPERTY(TStringsProperty* Strings READ StringsProperty)
    Q_PROPERTY(QString Symbol READ SymbolText WRITE SetSymbolText)
    Q_PROPERTY(TColor SymbolColor READ SymbolColor WRITE SetSymbolColor)
    Q_PROPERTY(bool SymbolBelow READ SymbolBelow WRITE SetSymbolBelow)
    Q_PROPERTY(int SymbolSize READ SymbolSize WRITE SetSymbolSize)
public:
    // The font is a copy of the owner chart's font.
    explicit TChartText(QObject* Owner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { Store(FAlignment, Value); }
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor Value) { Store(FFillColor, Value); }
    TFont* Font() const { return FFont.get(); }
    void SetFont(const TFont& Value);
    bool Frame() const { return FFrame; }
    void SetFrame(bool Value) { Store(FFrame, Value); }
    bool PaintSymbol() const { return FPaintSymbol; }
    void SetPaintSymbol(bool Value) { Store(FPaintSymbol, Value); }
    const std::vector<std::string>& Strings() const { return FStrings->Strings; }
    void SetStrings(const std::vector<std::string>& Value);
    TStringsProperty* StringsProperty() const { return FStrings.get(); }
    // A character code of the WingDings font.
    uint8_t Symbol() const { return FSymbol; }
    void SetSymbol(uint8_t Value) { Store(FSymbol, Value); }
    TColor SymbolColor() const { return FSymbolColor; }
    void SetSymbolColor(TColor Value) { Store(FSymbolColor, Value); }
    bool SymbolBelow() const { return FSymbolBelow; }
    void SetSymbolBelow(bool Value) { Store(FSymbolBelow, Value); }
    int SymbolSize() const { return FSymbolSize; }
    void SetSymbolSize(int Value) { Store(FSymbolSize, Value); }

    bool IsStraightLine() const override { return false; }
    int GetPaintLayer() const override { return 1; }
    bool EditAfterPlacement() const override { return true; }
    // No copy of a text is ever made: Tool is freed.
    void CopyAppearanceTo(TCustomChartTool*& Tool) const override;
    void DrawSelection(QPainter& Canvas, const QRect& Rect, TChartAxis* Axis, TDateAxis* DateAxis) override;
    void GetHint(QString& Text) const override;
    void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, TChartAxis* Axis, TDateAxis* DateAxis) override;
    // The box of the text and where its first line starts, laid out with
    // Canvas's device.
    QRect GetTextRect(QPainter& Canvas, TChartAxis* Axis, TDateAxis* DateAxis, QPoint& Origin) const;

private:
    QString SymbolText() const;
    void SetSymbolText(const QString& Value);
    QFont TextFont() const;
    QFont SymbolFont() const;

    TAlignment FAlignment = taCenter;
    TColor FFillColor = clNone;
    std::unique_ptr<TFont> FFont;
    bool FFrame = false;
    bool FPaintSymbol = false;
    std::unique_ptr<TStringsProperty> FStrings;
    uint8_t FSymbol = 233;
    TColor FSymbolColor = clBlue;
    bool FSymbolBelow = false;
    int FSymbolSize = 12;
};
