/*
 * Declares QWidget subclasses that keep their look and pointer state in their own fields and
 * override paintEvent to draw it. Code on a form changes the look through the setters, while the
 * mouse, enter and leave overrides receive what the user does. The results go back to the form as
 * Qt signals, and in the first class also through a callback. The geometry and text getters, such
 * as GetLayout, GetClientRect and ShownText, let a form ask for what depends on the current size.
 */
#pragma once
// The simple custom-drawn controls of the forms: a control painted by its
// owner, a panel with a header and a close button, the group box with three
// caption styles, a label that shortens its text with an ellipsis and
// lights up under the mouse, and a button drawn from pictures.
#include "platform/Colors.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include <functional>

// OnDraw is a std::function and not a signal, so it holds one painter at a time and a new
// assignment replaces the old one. It starts empty, and calling an empty std::function throws, so
// a call has to be guarded by a test. Whatever the callable captures must outlive the control or
// be cleared first, because the control can be repainted at any moment.
class TXvDrawControl : public QWidget {
    Q_OBJECT
public:
    // A parent widget deletes the control together with itself; without a parent the creator must
    // delete it.
    explicit TXvDrawControl(QWidget* parent = nullptr);
    // The whole painting of the control.
    std::function<void(QWidget* sender, QPainter& canvas)> OnDraw;

signals:
    void OnClick();
    // The mouse signals pass Qt's own event object, which lives only while the event is being
    // delivered. Connect them directly and copy what is needed: a queued slot would run after the
    // pointer has gone stale.
    void OnMouseDown(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseUp(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The state of the close button lives in FHot and FPressed, as flags of the panel itself, so the
// panel's own mouse overrides have to work out where the pointer is. Moves without a held mouse
// button reach mouseMoveEvent only while mouse tracking is on for the widget.
class TXvHeadPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int HeaderHeight READ HeaderHeight WRITE SetHeaderHeight)
    Q_PROPERTY(bool ButtonEnabled READ ButtonEnabled WRITE SetButtonEnabled)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TXvHeadPanel(QWidget* parent = nullptr);
    int HeaderHeight() const { return FHeaderHeight; }
    void SetHeaderHeight(int value);
    bool ButtonEnabled() const { return FButtonEnabled; }
    void SetButtonEnabled(bool value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // The rectangles have no field in the class, so GetLayout builds them for each call. Fetch
    // them again after a resize or a new header height and don't keep an old copy.
    struct TLayout {
        QRect Header, Body, Button, Caption;
    };
    TLayout GetLayout() const;
    bool ButtonHot() const { return FHot; }
    bool ButtonPressed() const { return FPressed; }

signals:
    void OnButtonClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Once the pointer is outside, no further plain move arrives, so this is the event that tells
    // the panel its button can no longer be under the mouse.
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void AdjustClientRect();

    int FHeaderHeight = 19;
    bool FButtonEnabled = true;
    QString FCaption;
    TColor FColor = clWindow;
    bool FHot = false;
    bool FPressed = false;
};

// Each value has its own paint method in TCustomXvGroupBox, so a new style needs a new method
// there as well as a value here.
enum TGroupBoxStyle { gsStandard, gsCaption, gsGradient };

// The caption band is part of the widget's own area, so children have to be placed inside
// GetClientRect to stay clear of it. The band grows by two pixels for each pixel of border width:
// a text 13 pixels high takes 15 with the initial width of 1 and 19 with a width of 3.
class TCustomXvGroupBox : public QWidget {
    Q_OBJECT
public:
    explicit TCustomXvGroupBox(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    bool SingleBorder() const { return FSingleBorder; }
    void SetSingleBorder(bool value);
    int BorderWidth() const { return FBorderWidth; }
    // Negative values are ignored.
    void SetBorderWidth(int value);
    TColor CaptionColor() const { return FCaptionColor; }
    void SetCaptionColor(TColor value);
    QFont CaptionFont() const { return FCaptionFont; }
    void SetCaptionFont(const QFont& value);
    TColor GradientStartColor() const { return FGradientStartColor; }
    void SetGradientStartColor(TColor value);
    TColor GradientEndColor() const { return FGradientEndColor; }
    void SetGradientEndColor(TColor value);
    TGroupBoxStyle Style() const { return FStyle; }
    void SetStyle(TGroupBoxStyle value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // Height of the caption band: text height of "Wy" plus twice the border width.
    int CaptionHeight() const;
    // The client area less the caption band (and the single border in gsCaption).
    QRect GetClientRect() const;

signals:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The three style painters are virtual, so a subclass can replace the look of one style and
    // keep the others. DrawCaption is not virtual and is there for them to share.
    virtual void PaintCaptionStyle(QPainter& painter);
    virtual void PaintGradientStyle(QPainter& painter);
    virtual void PaintStandardStyle(QPainter& painter);
    void DrawCaption(QPainter& painter, const QRect& rect);
    void Realign();

private:
    QString FCaption;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FSingleBorder = true;
    int FBorderWidth = 1;
    TColor FCaptionColor = clInactiveCaption;
    // Separate from the widget's own font: QWidget::setFont leaves it alone, and SetCaptionFont is
    // the way to change it.
    QFont FCaptionFont;
    // The end colour is declared before the start colour. With these initial values the gradient
    // goes from clBtnShadow to clBtnFace.
    TColor FGradientEndColor = clBtnFace;
    TColor FGradientStartColor = clBtnShadow;
    TGroupBoxStyle FStyle = gsStandard;
    TColor FColor = clBtnFace;
};

enum TEllipsisKind { ekNone, ekFile, ekEnd };

// FCaption keeps the full text, and ShownText gives the shortened form for the present width, so
// Caption never returns a text with pieces lost to the ellipsis. The property names are looked up
// by exact spelling: setProperty with a differently spelled name would only create a dynamic
// property and leave the label unchanged.
class TXvEllipsisLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Hightlighting READ Hightlighting WRITE SetHightlighting)
    Q_PROPERTY(bool CenteredVertically READ CenteredVertically WRITE SetCenteredVertically)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TXvEllipsisLabel(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TEllipsisKind Kind() const { return FKind; }
    void SetKind(TEllipsisKind value);
    bool Hightlighting() const { return FHightlighting; }
    // Stores the flag without asking for a repaint, so a change has no visible effect before the
    // label is next painted.
    void SetHightlighting(bool value) { FHightlighting = value; }
    QFont HightlighFont() const { return FHightlighFont; }
    void SetHightlighFont(const QFont& value);
    bool CenteredVertically() const { return FCenteredVertically; }
    void SetCenteredVertically(bool value);
    TColor DisableColor() const { return FDisableColor; }
    void SetDisableColor(TColor value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool Hovered() const { return FHover; }
    // The text as it is drawn in the current width.
    QString ShownText() const;

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The label has no press override and no pressed flag, unlike TXvImageButton, so a click is
    // judged from the release alone.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FCaption;
    TEllipsisKind FKind = ekNone;
    bool FHightlighting = false;
    QFont FHightlighFont;
    bool FCenteredVertically = false;
    TColor FDisableColor = clBtnShadow;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FWordWrap = false;
    bool FTransparent = true;
    TColor FColor = clBtnFace;
    bool FHover = false;
};

// CurrentPicture returns a reference, so copy the pixmap if it must outlast the button or a later
// picture change. The other picture getters return copies, which are cheap because QPixmap shares
// its data until one copy is modified.
class TXvImageButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TXvImageButton(QWidget* parent = nullptr);
    QPixmap Picture() const { return FPicture; }
    void SetPicture(const QPixmap& value);
    QPixmap HotPicture() const { return FHotPicture; }
    void SetHotPicture(const QPixmap& value);
    QPixmap DownPicture() const { return FDownPicture; }
    void SetDownPicture(const QPixmap& value);
    QPixmap DisablePicture() const { return FDisablePicture; }
    void SetDisablePicture(const QPixmap& value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // Stored only: the caption is always centred.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value) { FAlignment = value; }
    // The picture drawn now.
    const QPixmap& CurrentPicture() const;

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Qt reports enabling and disabling through this event, with no mouse event involved, so a
    // button that looks different when disabled has to react here.
    void changeEvent(QEvent* event) override;

private:
    QPixmap FPicture, FHotPicture, FDownPicture, FDisablePicture;
    QString FCaption;
    bool FShowCaption = true;
    bool FStretch = false;
    bool FTransparent = false;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
    // Hover and pressed are two flags because they change independently: the pointer can leave the
    // button while the mouse button is still held down.
    bool FHover = false;
    bool FPressed = false;
};
