#pragma once
// The scrolling token label: a queue of text tokens that enter at the right
// edge, one behind the other, move left on every tick of a precise timer
// and are freed once they have left on the left. Clickable tokens under the
// mouse are hot (underlined, pointing-hand cursor) and a left click on one
// fires OnTokenClick; with AutoPaused, holding the left button pauses the
// queue.
//
// Invariants kept by the step: tokens enter in queue order, so the entered
// tokens are a prefix of the queue; a token that has left is freed on the
// tick it leaves; FPending is the width and gap of every token that has not
// entered, so a step costs the tokens on the strip, not the whole queue.
//
// The label keeps the relief settings of its family (appearance, colour
// scheme, highlight and shadow); of them the tokens show the gradient,
// which runs from GraduateFromColor to the font colour and starts clear of
// the highlight and shadow offsets.
#include "platform/Colors.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

// Highlight, shadow and gradient of a label. Setters store and notify only
// on a change; notifications wait between BeginUpdate and EndUpdate, which
// then fires both once.
class TEsCustomSettings {
public:
    enum TEsGraduateStyle { gsNone, gsHorizontal, gsVertical };
    enum TEsShadeDirection { sdNone, sdUp, sdUpRight, sdRight, sdDownRight, sdDown, sdDownLeft, sdLeft, sdUpLeft };
    enum TEsShadeStyle { ssPlain, ssExtrude, ssGraduated };
    // The unit offset (dx, dy) of a direction.
    static QPoint Offset(TEsShadeDirection direction);

    TColor GraduateFromColor() const { return FGraduateFromColor; }
    void SetGraduateFromColor(TColor color);
    TEsGraduateStyle GraduateStyle() const { return FGraduateStyle; }
    void SetGraduateStyle(TEsGraduateStyle style);
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor color);
    uint8_t HighlightDepth() const { return FHighlightDepth; }
    void SetHighlightDepth(uint8_t depth);
    TEsShadeDirection HighlightDirection() const { return FHighlightDirection; }
    void SetHighlightDirection(TEsShadeDirection direction);
    TEsShadeStyle HighlightStyle() const { return FHighlightStyle; }
    void SetHighlightStyle(TEsShadeStyle style);
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor color);
    uint8_t ShadowDepth() const { return FShadowDepth; }
    void SetShadowDepth(uint8_t depth);
    TEsShadeDirection ShadowDirection() const { return FShadowDirection; }
    void SetShadowDirection(TEsShadeDirection direction);
    TEsShadeStyle ShadowStyle() const { return FShadowStyle; }
    void SetShadowStyle(TEsShadeStyle style);

    void BeginUpdate() { ++FUpdating; }
    void EndUpdate();
    void Assign(const TEsCustomSettings& source);

    std::function<void()> OnColorChange; // the three colours
    std::function<void()> OnStyleChange; // everything else

private:
    template <class T> void Set(T& field, T value, bool color);
    void Notify(const std::function<void()>& handler);

    TColor FGraduateFromColor = clGray;
    TEsGraduateStyle FGraduateStyle = gsNone;
    TColor FHighlightColor = clWhite;
    uint8_t FHighlightDepth = 1;
    TEsShadeDirection FHighlightDirection = sdUpLeft;
    TEsShadeStyle FHighlightStyle = ssPlain;
    TColor FShadowColor = clBlack;
    uint8_t FShadowDepth = 1;
    TEsShadeDirection FShadowDirection = sdDownRight;
    TEsShadeStyle FShadowStyle = ssPlain;
    int FUpdating = 0;
};

class TTokenInfo {
public:
    const QString& Text() const { return FText; }
    void SetText(const QString& text);
    int Left = INT_MAX; // INT_MAX until the token has entered
    int Top = 0;
    bool Visible = true;
    int Width = 0, Height = 0;
    int Gap = 0;
    uint8_t Line = 0; // 1: one token height lower
    int SizeDelta() const { return FSizeDelta; }
    void SetSizeDelta(int delta);
    bool Joined = false;
    double Value() const { return FValue; }
    void SetValue(double value);
    bool Clickable = false;
    bool Hot() const { return FHot; }
    void SetHot(bool hot);
    int Tag = 0;
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    const QString& Ident() const { return FIdent; }
    void SetIdent(const QString& ident);
    QString Category;

    bool Entered() const { return Left != INT_MAX; }
    // The cached picture; null until first drawn and after a change.
    const QPixmap& Image() const { return FImage; }

private:
    friend class TXvScrollLabel;
    QString FText;
    int FSizeDelta = 0;
    double FValue = 0;
    bool FHot = false;
    TColor FColor = clBlack;
    QString FIdent;
    QPixmap FImage;
};

class TXvScrollLabel : public QWidget {
    Q_OBJECT
public:
    enum TScrollDirection { sdRightToLeft, sdLeftToRight, sdTopToBottom, sdBottomToTop };
    enum TEsAppearance { apNone, apCustom, apFlying, apRaised, apSunken, apShadow };
    enum TEsColorScheme { csCustom, csText, csWindows, csEmbossed, csGold, csSteel };
    using TTokenEvent = std::function<void(TXvScrollLabel* sender, TTokenInfo* token)>;

    explicit TXvScrollLabel(QWidget* parent = nullptr);
    ~TXvScrollLabel() override;

    // A token shows at most this many characters and pixels of its text; a
    // longer text is cut with an ellipsis when it is measured, so neither
    // the measuring nor the token's picture grows with the text.
    static constexpr int MaxTokenChars = 1000;
    static constexpr int MaxTokenWidth = 4096;

    // Appends a token measured with the control font plus sizeDelta points;
    // nullptr when it cannot be made.
    TTokenInfo* AddToken(const QString& text, TColor color, uint8_t line, int gap, int sizeDelta, bool joined, int tag,
                         bool clickable);
    void ClearTokens();
    // Frees the oldest token that has not entered yet; false when every
    // token has entered.
    bool RemoveOldestWaiting();
    // Measures every token again with font (plus its size delta) and takes
    // font as the control font.
    void ChangeFont(const QFont& font);
    int TokenCount() const { return int(FTokens.size()); }
    TTokenInfo* Token(int index) const { return FTokens[size_t(index)].get(); }

    bool Active() const { return FActive; }
    void SetActive(bool active);
    bool SmoothScroll = true;
    bool MouseSensitive = false;
    bool AutoPaused = false;
    // Set by owners while they change tokens: no step runs.
    bool Paused = false;
    int ScrollSpeed() const { return FScrollSpeed; }
    // Above 100: ignored; 0 stops the timer.
    void SetScrollSpeed(int speed);
    TScrollDirection ScrollDirection() const { return FDirection; }
    void SetScrollDirection(TScrollDirection direction);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // The colour a gradient runs to; set by the colour scheme.
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor color);
    // The appearance sets the highlight and shadow directions and depths;
    // the colour scheme the highlight, shadow and font colours. A direct
    // change of a colour in the settings turns the scheme to csCustom, of
    // anything else the appearance to apCustom.
    TEsAppearance Appearance() const { return FAppearance; }
    void SetAppearance(TEsAppearance appearance);
    TEsColorScheme ColorScheme() const { return FColorScheme; }
    void SetColorScheme(TEsColorScheme scheme);
    TEsCustomSettings& CustomSettings() { return FSettings; }
    const TEsCustomSettings& CustomSettings() const { return FSettings; }
    // The timer's period in milliseconds (100 - speed, at least 1) and
    // whether it runs.
    int TimerPeriod() const;
    bool TimerRunning() const { return FTimer->isActive(); }

    // One scroll step, as the timer runs it; true when a token moved.
    bool Step();
    // The step size the next step would take.
    int StepSize() const;
    TTokenInfo* UpdateHotToken();

    TTokenEvent OnTokenClick;
    // Called for every token just before it is freed.
    TTokenEvent OnTokenRemoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void StartTimer();
    void StopTimer();
    void Measure(TTokenInfo& token) const;
    void DrawToken(QPainter& canvas, TTokenInfo& token);
    QFont TokenFont(const TTokenInfo& token) const;
    void Redraw();
    // Token pictures are built again (text, colours or gradient changed).
    void TextChanged();
    QImage GradientText(const TTokenInfo& token, const QFont& font) const;
    void TellRemoved(TTokenInfo& token);

    std::deque<std::unique_ptr<TTokenInfo>> FTokens;
    size_t FEntered = 0;  // the entered prefix of FTokens
    int64_t FPending = 0; // width + gap of the tokens not entered
    QTimer* FTimer;
    QPixmap FBuffer;
    bool FNeedsRedraw = true;
    bool FActive = false;
    int FScrollSpeed = 5;
    TScrollDirection FDirection = sdRightToLeft;
    TColor FColor = clBlack;
    TColor FFontColor;
    TEsAppearance FAppearance = apRaised;
    TEsColorScheme FColorScheme = csWindows;
    TEsCustomSettings FSettings;
    // Highlight, shadow and text colour per scheme; csCustom's follows the
    // last other scheme chosen.
    TColor FSchemeColors[6][3];
    // A setter of the appearance or the scheme is at work.
    bool FSettingStyle = false;
    bool FRemoving = false, FPainting = false, FStepping = false, FHolding = false;
    bool FMouseInside = false;
    QPoint FMouse;
};
