#pragma once
// The base of everything a chart plots against its date axis and a value
// axis (price series, studies, strategies): its chart and pane, the value
// axes and vertical scale settings, the sources it is computed from and the
// dependents computed from it, the drawing tools attached to it, a hit-test
// bitmap, and its caption, hint and selection marks.
//
// Objects are components owned by their chart (or by an object of the
// chart) and live in at most one pane at a time. The dependents list owns
// its objects: they are freed with their source.
#include "base/VdfTypes.h"
#include "chart/ChartArrays.h"
#include "chart/ChartTypes.h"
#include "chart/ChartValuesProvider.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QRect;
class TChartAxis;
class TChartSources;
class TChartWindow;
class TCustomChartTool;
class TDateAxis;
class TOrvelChart;

// A last-value marker on a value axis.
struct TValueMarker {
    double Value;
    TColor Color;
    TPriceScale PriceScale;
    // Value is a single-precision number's (see StoredPrice).
    bool SinglePrecision = false;
};

// Value kinds of GetValue: 0 open, 1 high, 2 low, 3 close, 4 volume, 5 open
// interest, 6 the representative value (the one drawn, hit and marked).
constexpr uint8_t vkRepresentative = 6;

// Accepted source kinds of SetSourceSlots.
constexpr uint8_t skPriceSeries = 1;
constexpr uint8_t skIndicator = 2;

class TCustomChartGraphics : public TComponent {
    Q_OBJECT
    // Written by DefineProperties, and only for a manual scale: otherwise
    // they hold the range last computed, which a stream does not keep.
    Q_PROPERTY(double ScaleMax READ ScaleMax WRITE SetScaleMax STORED false)
    Q_PROPERTY(double ScaleMin READ ScaleMin WRITE SetScaleMin STORED false)
    Q_PROPERTY(ChartEnums::TScalePosition ScalePosition READ ScalePosition WRITE SetScalePosition)
    Q_PROPERTY(ChartEnums::TScaleType ScaleType READ ScaleType WRITE SetScaleType)
    Q_PROPERTY(bool SemiLogScale READ SemiLogScale WRITE SetSemiLogScale)
    Q_PROPERTY(bool GenerateAlert READ GenerateAlert WRITE SetGenerateAlert)
public:
    // Names itself after its class within Owner, finds its chart up the
    // owner chain and takes one source slot accepting both kinds.
    explicit TCustomChartGraphics(QObject* Owner);
    // Frees the attached tools and the dependents, leaves the chart's
    // selection, its pane and its sources.
    ~TCustomChartGraphics() override;

    // Names the object after its class within its owner: "T" dropped and
    // the first free number added. A constructor only sees its own class,
    // so every concrete class calls it again in its constructor.
    void NameAfterClass();

    TOrvelChart* Chart() const { return FChart; }
    TChartWindow* Window() const { return FWindow; }
    // Moves the object into Value's objects (nil takes it out of its pane).
    virtual void SetWindow(TChartWindow* Value);
    virtual bool IsPriceSeries() const { return false; }
    virtual bool IsStrategy() const { return false; }

    // Vertical scale.
    TScalePosition ScalePosition() const { return FScalePosition; }
    void SetScalePosition(TScalePosition Value);
    TScaleType ScaleType() const { return FScaleType; }
    void SetScaleType(TScaleType Value);
    double ScaleMax() const { return FScaleMax; }
    void SetScaleMax(double Value);
    double ScaleMin() const { return FScaleMin; }
    void SetScaleMin(double Value);
    bool SemiLogScale() const { return FSemiLogScale; }
    void SetSemiLogScale(bool Value);
    // Extra room in pixels above and below the values.
    int ScaleMargin() const { return FScaleMargin; }
    void SetScaleMargin(int Value) { FScaleMargin = Value; }
    // The axis the object is drawn against: in a pane, by ScalePosition
    // (left; right or both: right; as source: source 0's; automatic: own).
    TChartAxis* GetScaleAxis() const;
    TChartAxis* OwnAxis() const { return FOwnAxis.get(); }
    virtual TPriceScale GetPriceScale() const;
    // Widens a flat range and stores the result (but for stManual).
    virtual void AdjustScaleRange(double& Min, double& Max);
    virtual void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate);

    // Sources and dependents.
    TChartSources* SourceCollection() const { return FSources; }
    int GetSourceCount() const;
    // Count slots (added or removed at the end) accepting the Kinds bits.
    void SetSourceSlots(int Count, uint8_t Kinds);
    uint8_t SourceKinds() const { return FSourceKinds; }
    virtual TCustomChartGraphics* GetSource(int Index) const;
    virtual void SetSource(int Index, TCustomChartGraphics* Value);
    virtual void AddDependent(TCustomChartGraphics* Obj);
    virtual void RemoveDependent(TCustomChartGraphics* Obj);
    int GetDependentCount() const { return static_cast<int>(FDependents.size()); }
    TCustomChartGraphics* GetDependent(int Index) const { return FDependents[static_cast<size_t>(Index)]; }
    virtual void NotifyBarChanged(int Bar, uint8_t Kind);
    virtual void NotifyDataChanged(int FromBar);
    virtual void NotifyDataComplete();
    virtual void BarChanged(int Bar, uint8_t Kind);
    virtual void DataChanged(int FromBar);
    virtual void DataComplete();
    virtual void Refresh() {}

    // Tools.
    int GetToolCount() const { return static_cast<int>(FTools.size()); }
    TCustomChartTool* GetTool(int Index) const { return FTools[static_cast<size_t>(Index)]; }
    virtual void AddTool(TCustomChartTool* Tool);
    virtual void RemoveTool(TCustomChartTool* Tool);

    // Values.
    virtual QString GetName() const { return {}; }
    virtual QString GetCaption() const;
    virtual int GetBarCount() const;
    virtual TDateTime GetDate(int Bar) const;
    virtual int DateToBar(bool RoundUp, TDateTime Date) const;
    virtual double GetValue(int Bar, uint8_t Kind) const;
    double GetValueAt(uint8_t Kind, TDateTime Date) const { return GetValue(DateToBar(true, Date), Kind); }
    virtual void GetValues(uint8_t Kind, TDoubleArray& Values) const;
    virtual bool IsEmptyBar(int Bar) const;
    bool IsEmptyAt(TDateTime Date) const { return IsEmptyBar(DateToBar(true, Date)); }
    // Horizontal offset of a value inside its bar, in bar widths.
    virtual double GetBarOffset() const { return 0; }
    virtual QString GetHint(TDateTime Date) const;
    // What the object adds, as a dependent of a price series, to the
    // crosshair hint at the series' Bar of date Date: lines each starting
    // with Prefix, values with Digits decimals (TOrvelChart::FormatHintPrice).
    // Base: nothing.
    virtual void AddHintLines(QString& /*Text*/, const QString& /*Prefix*/, int /*Bar*/, TDateTime /*Date*/,
                              int /*Digits*/) const
    {
    }
    // Last-value markers this object puts on the value axis of its pane.
    virtual void AddValueMarkers(std::vector<TValueMarker>&) const {}
    // A study that asks to be drawn in its source's pane lies above the
    // other objects, like a price series.
    virtual bool UseSourceWindow() const { return false; }

    bool GenerateAlert() const { return FGenerateAlert; }
    // Switching alerts on runs the new-period test of a price series source.
    void SetGenerateAlert(bool Value);
    // Selection marks on every bar instead of about one per 60 pixels.
    bool MarkEveryBar() const { return FMarkEveryBar; }
    void SetMarkEveryBar(bool Value) { FMarkEveryBar = Value; }

    // Painting. The pass is 0 screen, 1 hit map, 2 selection, 4 and 5 print.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                       TChartAxis* Axis, TDateAxis* DateAxis);
    virtual void DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode);
    virtual void DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime FirstDate, TDateTime LastDate,
                               TChartAxis* Axis, TDateAxis* DateAxis);
    // The hit map as large as Rect, white.
    virtual void PrepareHitBitmap(const QRect& Rect);
    // Whether a pixel of the object lies within 2 pixels of (X, Y), in
    // the coordinates of the rectangle of the last screen paint.
    bool HitTest(int X, int Y) const;

    // Streaming (ChartStreaming.cpp): after the Q_PROPERTYs, a manual
    // scale's range ("ScaleMax", "ScaleMin", also when 0), the sources
    // ("SourceCollection") and the pane ("Window") by component name; the
    // chart links them once the whole stream is read.
    void DefineProperties(TFiler& Filer) override;
    void ResolveStreamedLinks();
    // Whether the sources and the pane are written (a template leaves them out).
    bool SourcesStored() const { return FSourcesStored; }
    void SetSourcesStored(bool Value) { FSourcesStored = Value; }
    bool WindowStored() const { return FWindowStored; }
    void SetWindowStored(bool Value) { FWindowStored = Value; }
    // The hit map of the last screen paint. It is drawn when first asked
    // for, with that paint's mapping, so that repaints that no mouse hit
    // follows never draw it.
    const QImage& HitBitmap() const;

private:
    void ToolsChanged();
    void SetScaleBound(double& Bound, double Value);
    void JoinAxes();
    void LeaveAxes();

    TOrvelChart* FChart = nullptr;
    TChartWindow* FWindow = nullptr;
    std::unique_ptr<TChartAxis> FOwnAxis;
    TChartSources* FSources = nullptr;
    uint8_t FSourceKinds = skPriceSeries | skIndicator;
    std::vector<TCustomChartGraphics*> FDependents;
    std::vector<TCustomChartTool*> FTools;
    void DrawHitBitmap() const;
    std::vector<std::string> FStreamedSources;
    std::string FStreamedWindow;
    bool FSourcesStored = true;
    bool FWindowStored = true;
    // Leaving a pane: its axes no longer map the object.
    void ForgetHitMap();

    mutable QImage FHitBitmap;
    QPoint FHitOrigin;
    // What the last screen paint mapped with; the hit map is stale until drawn.
    mutable bool FHitStale = false;
    QRect FHitRect;
    TDateTime FHitFirst = 0, FHitLast = 0;
    TChartAxis* FHitAxis = nullptr;
    TDateAxis* FHitDateAxis = nullptr;
    TScalePosition FScalePosition = spRightSide;
    TScaleType FScaleType = stScreen;
    double FScaleMax = 0;
    double FScaleMin = 0;
    bool FSemiLogScale = false;
    int FScaleMargin = 0;
    bool FGenerateAlert = false;
    bool FMarkEveryBar = false;
    bool FDestroying = false;

    friend class TChartWindow;
};
