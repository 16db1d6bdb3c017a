#pragma once
// The button of the control kit: a speed button painted in one of the kit's
// paint styles, with an optional image from an image list, and the arrow,
// hot, pushed and auto-repeat behaviour that the edit controls use for
// their inner buttons.
#include "base/controls/QvPaintStyle.h"

#include <QAbstractButton>

class IQvImageList;
class QTimer;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TQvArrowKind { akNone, akUp, akDown };

class TQvSpeedButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(int Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(bool Framed READ Framed WRITE SetFramed)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool Internal READ Internal WRITE SetInternal)
    Q_PROPERTY(int PaintStyle READ PaintStyleValue WRITE SetPaintStyleValue)
    Q_PROPERTY(int Align READ Align WRITE SetAlign)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TQvSpeedButton(QWidget* parent = nullptr);
    ~TQvSpeedButton() override;

    bool Down() const { return FDown; }
    // Only a button with a group index can stay down; setting it down raises
    // the other buttons of its group in the same parent.
    void SetDown(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value) { FAllowAllUp = value; }
    int Layout() const { return FLayout; }
    void SetLayout(int value);
    int Margin() const { return FMargin; }
    void SetMargin(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);

    // Aligned buttons of one parent share its area as aligned controls do:
    // top ones stacked from the top, bottom ones from the bottom, then left
    // and right ones in the height left, and client ones fill the rest. They
    // follow the parent's size.
    int Align() const { return FAlign; }
    void SetAlign(int value);
    // The glyph holds NumGlyphs (1 to 4) pictures side by side: up,
    // disabled, pressed and down. A missing disabled picture is the up one
    // greyed; a missing pressed or down picture is the up one. A glyph
    // without alpha takes its lower left pixel's colour as transparent.
    QImage Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    // The picture of the glyph for the current state.
    QPixmap StateGlyph() const;
    // A transparent button leaves its face unfilled: the parent shows.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);

    // True selects psFlat; false does nothing.
    void SetFlat(bool value);
    bool Framed() const { return FFramed; }
    void SetFramed(bool value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    IQvImageList* ImageList() const { return FImageList; }
    // Not owned: the list must outlive the button or be cleared first.
    void SetImageList(IQvImageList* value);
    bool Internal() const { return FInternal; }
    void SetInternal(bool value);
    TQvPaintStyle PaintStyle() const { return FPaintStyle; }
    void SetPaintStyle(TQvPaintStyle value);

    // Set by owning controls.
    TQvArrowKind ArrowKind() const { return FArrowKind; }
    void SetArrowKind(TQvArrowKind value);
    bool AutoRepeat() const { return FAutoRepeat; }
    void SetAutoRepeat(bool value) { FAutoRepeat = value; }
    bool Hot() const { return FHot; }
    virtual void SetHot(bool value);
    bool Pushed() const { return FPushed; }
    virtual void SetPushed(bool value);

    // The frame state (0..9) the button is drawn in now.
    virtual int GetDrawState() const;
    // True while the mouse button holds the button down, or it is down in
    // its group, or pushed.
    bool IsPressed() const;

    // The timer shared by every auto-repeating button, and its owner.
    static QTimer* RepeatTimer();
    static TQvSpeedButton* RepeatTimerOwner();

signals:
    // The owning control's click: at the press, and at each auto-repeat.
    void InternalClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void PaintContent(QPainter& painter, const QRect& interior, int offset);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int PaintStyleValue() const { return FPaintStyle; }
    void SetPaintStyleValue(int value) { SetPaintStyle(static_cast<TQvPaintStyle>(value)); }
    void Clicked();
    void RaiseGroup();
    void StopRepeat();
    bool MouseOver() const;
    static void AlignButtons(QWidget* parent);

    bool FDown = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    int FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FFramed = false;
    int FImageIndex = 0;
    IQvImageList* FImageList = nullptr;
    bool FInternal = false;
    TQvPaintStyle FPaintStyle = psDefault;
    TQvArrowKind FArrowKind = akNone;
    bool FAutoRepeat = false;
    bool FHot = false;
    bool FPushed = false;
    bool FMouseInside = false;
    int FAlign = alNone;
    QImage FGlyph;
    int FNumGlyphs = 1;
    bool FTransparent = false;
};
