#pragma once
// The themed controls of the dialogs: tab sheets, group boxes, panels, radio
// groups, list views and check boxes that would draw their backgrounds on a
// theme's page texture. There is no theme library on this platform, so
// UseThemes() is false and every control paints as its plain base, through
// Qt's style where the base is a Qt widget.
#include "base/controls/XvCtrls.h"

#include <QCheckBox>
#include <QStringList>
#include <QTreeWidget>

class QRadioButton;

// True when a theme library is loaded and active: never here.
bool UseThemes();

class TXPTabSheet : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool BodyTexture READ BodyTexture WRITE SetBodyTexture)
public:
    explicit TXPTabSheet(QWidget* parent = nullptr);
    bool BodyTexture() const { return FBodyTexture; }
    void SetBodyTexture(bool value);

private:
    bool FBodyTexture = true;
};

class TXvXPGroupBox : public TCustomXvGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(int Style READ StyleValue WRITE SetStyleValue)
public:
    using TCustomXvGroupBox::TCustomXvGroupBox;

private:
    int StyleValue() const { return Style(); }
    void SetStyleValue(int value) { SetStyle(static_cast<TGroupBoxStyle>(value)); }
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel: outer bevel, a frame of BorderWidth in Color, inner bevel and the
// caption by alignment; the interior is filled with Color (no theme draws
// the parent's background through it).
class TXPPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TXPPanel(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FCaption;
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBorderWidth = 0;
    TColor FColor = clBtnFace;
    Qt::Alignment FAlignment = Qt::AlignHCenter;
};

// A group of radio buttons in columns under a framed caption.
class TXPRadioGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
public:
    explicit TXPRadioGroup(QWidget* parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& value);
    int ItemIndex() const;
    void SetItemIndex(int value);
    int Columns() const { return FColumns; }
    void SetColumns(int value);
    QRadioButton* Button(int index) const;
    // The frame and caption rectangles of the painting.
    QRect FrameRect() const;
    QRect CaptionRect() const;

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ArrangeButtons();

    QString FCaption;
    QStringList FItems;
    int FColumns = 1;
    std::vector<QRadioButton*> FButtons;
};

class TXPListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TXPListView(QWidget* parent = nullptr);
};

class TXPCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};
