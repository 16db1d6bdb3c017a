#pragma once
// The grid of the market windows: a tree view over a standard item model,
// painted by a grid colour scheme. The delegate works out each cell's style
// (the scheme's row colours, selection colours with and without focus, data
// font and alignment), lets the window change it (number formats, sign
// colours, blinks) and paints it; tests read the style without painting.
#include "core/ColorSchemes.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"

#include <QColor>
#include <QFont>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>

class TGridInfo;
class TStream;

struct TCellStyle {
    QString Text;
    QColor Background;
    QColor TextColor;
    QFont Font;
    Qt::Alignment Alignment = Qt::AlignCenter;
    bool Selected = false;
};

// How long a changed cell keeps its blink colours.
inline constexpr uint64_t BlinkMilliseconds = 600;

class TSchemeGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // scheme is the window's own and outlives the delegate.
    TSchemeGridDelegate(QTreeView* grid, const TGridColorScheme& scheme);

    // The style the cell is painted with.
    TCellStyle CellStyle(const QModelIndex& index) const;
    // Adjusts a cell's base style; set by the window.
    std::function<void(const QModelIndex& index, TCellStyle& style)> OnCustomDraw;
    // Paints over a cell once its text is drawn (the depth window's bars).
    std::function<void(QPainter& painter, const QRect& rect, const QModelIndex& index)> OnPaintOver;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* FGrid;
    const TGridColorScheme& FScheme;
};

// The text a grid shows in a cell: the one its scheme delegate paints
// (number formats, placeholders), else the model's.
QString ShownCellText(const QTreeView& grid, const QModelIndex& cell);

// A window printed as one of its grids, page by page, every row with the
// texts the grid shows.
class TGridPrintWindow : public IPrintableWindow {
public:
    void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                     int& minPage) override;
    void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) override;

protected:
    ~TGridPrintWindow() = default;
    // The grid printed now; nullptr: no pages.
    virtual const QTreeView* PrintedGrid() const = 0;
    // The bands printed over its column captions; none by default.
    virtual TGridBands PrintedBands() const { return {}; }
    // The line that heads each page, saying what the window shows: by
    // default the window's caption.
    virtual QString PrintedTitle() const;
    // Whether the column captions are printed also where the grid hides its
    // header.
    virtual bool PrintedCaptions() const { return false; }

private:
    TGridPageHead PrintedHead() const { return {PrintedBands(), PrintedTitle(), PrintedCaptions()}; }
};

// A scheme alignment as Qt's, vertically centred.
Qt::Alignment SchemeAlignment(TGridColorScheme::TAlignment alignment);

// Gives the cell the scheme's blink colours of its last change while that
// change is younger than BlinkMilliseconds at now (and blinks are enabled);
// clNone keeps a colour. True when the cell blinks.
bool ApplyBlink(const TGridColorScheme& scheme, const TGridInfo* info, uint64_t now, TCellStyle& style);

// The grid takes the scheme's geometry: row height from the data font (its
// height + 3), header font, grid lines and background.
void ApplySchemeToGrid(QTreeView& grid, const TGridColorScheme& scheme);

// A tree view of one level with the options the market grids share: whole
// rows selected, several at a time, no tree lines, every cell painted by
// the scheme delegate.
QTreeView* MakeSchemeGrid(QWidget* parent, QAbstractItemModel* model, const TGridColorScheme& scheme,
                          TSchemeGridDelegate** delegate);

// Suspends a widget's painting for a scope, then gives back what the widget
// had asked for itself; a widget inside a parent whose painting is
// suspended (a workspace being opened) paints again when the parent does.
class TPaintLock {
public:
    explicit TPaintLock(QWidget* widget)
        : FWidget(widget), FSuspended(widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
    {
        FWidget->setUpdatesEnabled(false);
    }
    ~TPaintLock()
    {
        if (!FSuspended)
            FWidget->setUpdatesEnabled(true);
    }
    TPaintLock(const TPaintLock&) = delete;
    TPaintLock& operator=(const TPaintLock&) = delete;

private:
    QWidget* FWidget;
    bool FSuspended;
};

// The column layout of a grid with each column's on-screen position.
void ReadGridLayout(const QTreeView* grid, TGridParams& params);

// The window's frame bounds as 16 bytes (left, top, right, bottom as 32-bit
// integers), as the depth and times-and-sales windows keep them; reading
// applies bounds that make a rectangle.
void WriteBoundsRect(TStream& stream, QWidget* form);
void ReadBoundsRect(TStream& stream, QWidget* form);

// Column helpers over a model's horizontal header captions.
int ColumnOf(const QStandardItemModel& model, const QString& caption);

// A grid window's own horizontal scroll bar: its range, page and position
// are those of the grid's own hidden one, whose page is the grid's viewport
// (the grid less its frame and vertical scroll bar), so its end shows the
// last column whole. The window calls it again when that range changes.
class QScrollBar;
void UpdateGridScrollBar(const QTreeView& grid, QScrollBar& bar);
