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
#include "platform/Colors.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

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
    using TTokenEvent = std::function<void(TXvScrollLabel* sender, TTokenInfo* token)>;

    explicit TXvScrollLabel(QWidget* parent = nullptr);
    ~TXvScrollLabel() override;

    // Appends a token measured with the control font plus sizeDelta points;
    // nullptr when it cannot be made.
    TTokenInfo* AddToken(const QString& text, TColor color, uint8_t line, int gap, int sizeDelta, bool joined, int tag,
                         bool clickable);
    void ClearTokens();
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
    bool FRemoving = false, FPainting = false, FStepping = false, FHolding = false;
    bool FMouseInside = false;
    QPoint FMouse;
};
