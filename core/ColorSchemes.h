#pragma once
// The colour settings that grid and chart windows share: grid colour schemes
// with their flash patterns and chart colour schemes, and where they are
// kept. Named schemes are machine-wide values (written to the user's overlay
// of the machine scope); a window's default grid scheme lives in the user's
// grid colour-scheme store.
#include "core/Font.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QImage>
#include <string>
#include <vector>

class TSettingsStore;

// The cell colours of a value that rose, fell or stayed.
class TBlinkPattern : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TColor MoveUpColor MEMBER MoveUpColor)
    Q_PROPERTY(TColor MoveDownColor MEMBER MoveDownColor)
    Q_PROPERTY(TColor UnchangedColor MEMBER UnchangedColor)
public:
    TBlinkPattern(TColor up, TColor down, TColor unchanged)
        : MoveUpColor(up), MoveDownColor(down), UnchangedColor(unchanged)
    {
    }
    TColor MoveUpColor;
    TColor MoveDownColor;
    TColor UnchangedColor;
    void Assign(const TBlinkPattern& s);
    bool operator==(const TBlinkPattern& o) const;
};

class TGridColorScheme : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TColor FirstColor MEMBER FirstColor)
    Q_PROPERTY(TColor SecondColor MEMBER SecondColor)
    Q_PROPERTY(TFont* DataFont READ GetDataFont)
    Q_PROPERTY(TAlignment DataAlignment MEMBER DataAlignment)
    Q_PROPERTY(TColor HeaderColor MEMBER HeaderColor)
    Q_PROPERTY(TFont* HeaderFont READ GetHeaderFont)
    Q_PROPERTY(TAlignment HeaderAlignment MEMBER HeaderAlignment)
    Q_PROPERTY(TColor SelectionColor MEMBER SelectionColor)
    Q_PROPERTY(TColor SelectionTextColor MEMBER SelectionTextColor)
    Q_PROPERTY(TColor HideSelectionColor MEMBER HideSelectionColor)
    Q_PROPERTY(TColor HideSelectionTextColor MEMBER HideSelectionTextColor)
    Q_PROPERTY(TBlinkPattern* CanvasPattern READ GetCanvasPattern)
    Q_PROPERTY(TBlinkPattern* TextPattern READ GetTextPattern)
    Q_PROPERTY(bool EnabledBlinks MEMBER EnabledBlinks)
    Q_PROPERTY(bool ShowGrid MEMBER ShowGrid)
    Q_PROPERTY(TColor GroupColor MEMBER GroupColor)
    Q_PROPERTY(TFont* GroupFont READ GetGroupFont)
    Q_PROPERTY(TColor Background MEMBER Background)
    Q_PROPERTY(TColor NegativeColor MEMBER NegativeColor)
    Q_PROPERTY(TColor PositiveColor MEMBER PositiveColor)
public:
    // The alignment's stream identifiers.
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TGridColorScheme(QObject* parent = nullptr);

    TColor FirstColor = MakeColor(0);
    TColor SecondColor = MakeColor(0);
    TAlignment DataAlignment = taCenter;
    TColor HeaderColor = MakeColor(0xE1ECE9);
    TAlignment HeaderAlignment = taCenter;
    TColor SelectionColor = clHighlight;
    TColor SelectionTextColor = clHighlightText;
    TColor HideSelectionColor = clHighlight;
    TColor HideSelectionTextColor = clHighlightText;
    bool EnabledBlinks = true;
    bool ShowGrid = true;
    TColor GroupColor = MakeColor(0);
    TColor Background = MakeColor(0xFFFFFF);
    TColor NegativeColor = MakeColor(0xFF);
    TColor PositiveColor = MakeColor(0xFF00);

    TFont DataFont;
    TFont HeaderFont;
    TFont GroupFont;
    TBlinkPattern CanvasPattern{MakeColor(0xDF00), MakeColor(0xFF), MakeColor(0xC0C0C0)};
    TBlinkPattern TextPattern{MakeColor(0xFFFFFF), MakeColor(0xFFFFFF), MakeColor(0xFFFFFF)};

    TFont* GetDataFont() { return &DataFont; }
    TFont* GetHeaderFont() { return &HeaderFont; }
    TFont* GetGroupFont() { return &GroupFont; }
    TBlinkPattern* GetCanvasPattern() { return &CanvasPattern; }
    TBlinkPattern* GetTextPattern() { return &TextPattern; }

    // Copies every property, fonts and patterns included.
    void Assign(const TGridColorScheme& source);
    bool operator==(const TGridColorScheme& o) const;
};

class TChartColorScheme : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FontName MEMBER FontName)
    Q_PROPERTY(int FontSize MEMBER FontSize)
    Q_PROPERTY(TColor FontColor MEMBER FontColor)
    Q_PROPERTY(TFont::TFontStyles FontStyle READ GetFontStyle WRITE SetFontStyle)
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(TColor XAxisTextColor MEMBER XAxisTextColor)
    Q_PROPERTY(TColor YAxisTextColor MEMBER YAxisTextColor)
    Q_PROPERTY(TColor AxisLinesColor MEMBER AxisLinesColor)
    Q_PROPERTY(QString BackImageType MEMBER BackImageType)
    Q_PROPERTY(bool BackImageTail MEMBER BackImageTail)
    Q_PROPERTY(QString BackImageFile MEMBER BackImageFile)
    Q_PROPERTY(bool ShowVLines MEMBER ShowVLines)
    Q_PROPERTY(TColor VLinesColor MEMBER VLinesColor)
    Q_PROPERTY(TPenStyle VLinesStyle MEMBER VLinesStyle)
    Q_PROPERTY(bool ShowHLines MEMBER ShowHLines)
    Q_PROPERTY(TColor HLinesColor MEMBER HLinesColor)
    Q_PROPERTY(TPenStyle HLinesStyle MEMBER HLinesStyle)
    Q_PROPERTY(TColor UpColor MEMBER UpColor)
    Q_PROPERTY(TColor DownColor MEMBER DownColor)
    Q_PROPERTY(int Weight MEMBER Weight)
    Q_PROPERTY(bool ShowSessionBreaks MEMBER ShowSessionBreaks)
    Q_PROPERTY(TSessionBreaksMode SessionBreaksMode MEMBER SessionBreaksMode)
    Q_PROPERTY(TColor SessionBreaksColor MEMBER SessionBreaksColor)
    Q_PROPERTY(TPenStyle SessionBreaksStyle MEMBER SessionBreaksStyle)
public:
    enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
    Q_ENUM(TPenStyle)
    enum TSessionBreaksMode { sbEndOfSession, sbEndOfDay };
    Q_ENUM(TSessionBreaksMode)

    explicit TChartColorScheme(QObject* parent = nullptr);

    QString FontName = "Tahoma";
    int FontSize = 8;
    TColor FontColor = clBlack;
    TFont::TFontStyles FontStyle;
    TColor Color = clWhite;
    TColor XAxisTextColor = clBlack;
    TColor YAxisTextColor = clBlack;
    TColor AxisLinesColor = clBlack;
    QString BackImageType;
    bool BackImageTail = false;
    QString BackImageFile;
    bool ShowVLines = false;
    TColor VLinesColor = clSilver;
    TPenStyle VLinesStyle = psDot;
    bool ShowHLines = false;
    TColor HLinesColor = clSilver;
    TPenStyle HLinesStyle = psDot;
    TColor UpColor = clGreen;
    TColor DownColor = clRed;
    int Weight = 1;
    bool ShowSessionBreaks = false;
    TSessionBreaksMode SessionBreaksMode = sbEndOfSession;
    TColor SessionBreaksColor = clGray;
    TPenStyle SessionBreaksStyle = psDash;

    TFont::TFontStyles GetFontStyle() const { return FontStyle; }
    void SetFontStyle(TFont::TFontStyles s) { FontStyle = s; }
    // The background picture; null when there is none.
    const QImage& BackImage() const { return FBackImage; }
    void SetBackImage(const QImage& image) { FBackImage = image; }

    void Assign(const TChartColorScheme& source);
    bool operator==(const TChartColorScheme& o) const;

private:
    QImage FBackImage;
};

// Machine-wide keys of the named schemes.
inline constexpr const char* GridColorSchemesKey = "\\Software\\Orvel\\Halvern\\2.0\\Color Scheme\\Grids";
inline constexpr const char* ChartColorSchemesKey = "\\Software\\Orvel\\Halvern\\2.0\\Color Scheme\\Charts";
// The user's stores of default grid schemes and of grid column layouts.
inline constexpr const char* GridColorSchemeStoreKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Grid Color Schemes";
inline constexpr const char* GridColumnStoreKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Grid Columns";

// Named grid schemes, sorted by name.
std::vector<std::string> GetGridColorSchemeNames();
void WriteGridColorSchemeValue(const std::string& name, TGridColorScheme& scheme);
// A missing or empty value leaves scheme unchanged; damaged data raises EReadError.
void ReadGridColorSchemeValue(const std::string& name, TGridColorScheme& scheme);
void DeleteGridColorScheme(const std::string& name);

// Named chart schemes, in the order they are stored.
std::vector<std::string> GetChartColorSchemeNames();
// BackImageType becomes "TBitmap" when the scheme holds a picture, else
// empty; the picture follows the scheme's own stream as a bitmap file.
void WriteChartColorScheme(const std::string& name, TChartColorScheme& scheme);
void ReadChartColorScheme(const std::string& name, TChartColorScheme& scheme);
void DeleteChartColorScheme(const std::string& name);

// A window's default grid scheme in a store (the grid colour-scheme store):
// true when the value exists, and then scheme is read from it.
bool LoadGridColorScheme(const TSettingsStore& store, const std::string& name, TGridColorScheme& scheme);
void SaveGridColorScheme(TSettingsStore& store, const std::string& name, TGridColorScheme& scheme);
