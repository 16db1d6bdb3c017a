/*
 * Works out how the cells of a market grid look, then draws them on screen and on printed pages.
 * MakeSchemeGrid builds the tree view with its delegate, whose CellStyle makes a base style from
 * the colour scheme and hands it to the window's OnCustomDraw; ApplyBlink lays blink colours over
 * such a style. Painting and printing both take their text from CellStyle, so a number format set
 * in OnCustomDraw shows in both. The remaining functions carry column layouts, window bounds and
 * scroll bar state.
 */
#include "marketui/SchemeGrid.h"

#include <QScrollBar>

#include "base/GridBlinker.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "core/WindowHelpers.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>

Qt::Alignment SchemeAlignment(TGridColorScheme::TAlignment a)
{
    switch (a) {
    case TGridColorScheme::taLeftJustify: return Qt::AlignLeft | Qt::AlignVCenter;
    case TGridColorScheme::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignCenter;
    }
}

TSchemeGridDelegate::TSchemeGridDelegate(QTreeView* grid, const TGridColorScheme& scheme)
    : QStyledItemDelegate(grid), FGrid(grid), FScheme(scheme)
{
}

// The steps run from general to particular: scheme font and colours, then selection, then
// OnCustomDraw, which sees the finished base style and has the last word. Keep that order, or the
// selection colours would overwrite what the window chose.
TCellStyle TSchemeGridDelegate::CellStyle(const QModelIndex& index) const
{
    TCellStyle s;
    s.Text = index.data(Qt::DisplayRole).toString();
    s.Font = FScheme.DataFont.ToQFont();
    s.TextColor = ColorToQColor(FScheme.DataFont.Color);
    s.Alignment = SchemeAlignment(FScheme.DataAlignment);
    const QItemSelectionModel* sel = FGrid->selectionModel();
    const bool selected = sel && sel->isRowSelected(index.row(), index.parent());
    if (selected) {
        s.Selected = true;
        const bool focus = FGrid->hasFocus();
        s.Background = ColorToQColor(focus ? FScheme.SelectionColor : FScheme.HideSelectionColor);
        s.TextColor = ColorToQColor(focus ? FScheme.SelectionTextColor : FScheme.HideSelectionTextColor);
    } else {
        // Stripes go by row number: rows 0, 2 and 4 take FirstColor, rows 1, 3 and 5 SecondColor.
        s.Background = ColorToQColor(index.row() % 2 == 0 ? FScheme.FirstColor : FScheme.SecondColor);
    }
    if (OnCustomDraw)
        OnCustomDraw(index, s);
    return s;
}

void TSchemeGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TCellStyle s = CellStyle(index);
    painter->save();
    painter->fillRect(option.rect, s.Background);
    painter->setFont(s.Font);
    painter->setPen(s.TextColor);
    // The text keeps 2 pixels from the left and right edges and is shortened to that same width,
    // so a cell 60 pixels wide elides at 56.
    const QRect r = option.rect.adjusted(2, 0, -2, 0);
    painter->drawText(r, int(s.Alignment) | Qt::TextSingleLine,
                      QFontMetrics(s.Font).elidedText(s.Text, Qt::ElideRight, r.width()));
    if (FScheme.ShowGrid) {
        painter->setPen(QColor(0x80, 0x80, 0x80));
        // A cell draws just its bottom and right edges; its neighbours supply the other two, which
        // avoids double lines.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
    if (OnPaintOver)
        OnPaintOver(*painter, option.rect, index);
    painter->restore();
}

QString ShownCellText(const QTreeView& grid, const QModelIndex& cell)
{
    if (const auto* scheme = qobject_cast<const TSchemeGridDelegate*>(grid.itemDelegateForIndex(cell)))
        return scheme->CellStyle(cell).Text;
    return cell.data(Qt::DisplayRole).toString();
}

void TGridPrintWindow::GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                                   int& minPage)
{
    TGridPageInfo info; // no pages
    if (const QTreeView* grid = PrintedGrid())
        info = GetGridPageInfo(grid, settings.MarginRect, settings.PixelsPerInch, canvas, PrintedHead(),
                               [grid](const QModelIndex& cell) { return ShownCellText(*grid, cell); });
    currentPage = info.CurrentPage;
    maxPage = info.MaxPage;
    minPage = info.MinPage;
}

void TGridPrintWindow::PaintPage(int pageNumber, QPainter& canvas, bool&, TQvPageSettings& settings)
{
    const QTreeView* grid = PrintedGrid();
    if (!grid)
        return;
    PrintGridPage(
        grid, pageNumber, canvas, settings.MarginRect, settings.PixelsPerInch,
        [grid](const QModelIndex& cell) { return ShownCellText(*grid, cell); }, PrintedHead());
}

QString TGridPrintWindow::PrintedTitle() const
{
    // TGridPrintWindow is no widget itself, so this cast finds a caption only where the concrete
    // window also derives from QWidget; otherwise the title is empty.
    const auto* form = dynamic_cast<const QWidget*>(this);
    return form ? form->windowTitle() : QString();
}

bool ApplyBlink(const TGridColorScheme& scheme, const TGridInfo* info, uint64_t now, TCellStyle& style)
{
    // The end of the blink is exclusive: a change stamped 1000 still blinks at 1599 and no longer
    // at 1600.
    if (!scheme.EnabledBlinks || !info || now - info->TickCount >= BlinkMilliseconds)
        return false;
    auto pick = [&](const TBlinkPattern& p) {
        switch (info->Direction) {
        case gbUp: return p.MoveUpColor;
        case gbDown: return p.MoveDownColor;
        default: return p.UnchangedColor;
        }
    };
    const TColor canvas = pick(scheme.CanvasPattern);
    const TColor text = pick(scheme.TextPattern);
    if (canvas != clNone)
        style.Background = ColorToQColor(canvas);
    if (text != clNone)
        style.TextColor = ColorToQColor(text);
    return true;
}

void ApplySchemeToGrid(QTreeView& grid, const TGridColorScheme& scheme)
{
    const QFont data = scheme.DataFont.ToQFont();
    const int rowHeight = QFontMetrics(data).height() + 3;
    // The style sheet fixes the item height, so a data font 16 pixels high gives rows of 19.
    grid.setStyleSheet(QString("QTreeView { background: %1; } QTreeView::item { height: %2px; }")
                           .arg(ColorToQColor(scheme.Background).name())
                           .arg(rowHeight));
    grid.header()->setFont(scheme.HeaderFont.ToQFont());
    grid.setProperty("ShowGrid", scheme.ShowGrid);
    grid.viewport()->update();
}

QTreeView* MakeSchemeGrid(QWidget* parent, QAbstractItemModel* model, const TGridColorScheme& scheme,
                          TSchemeGridDelegate** delegate)
{
    auto* grid = new QTreeView(parent);
    grid->setModel(model);
    grid->setRootIsDecorated(false);
    grid->setItemsExpandable(false);
    grid->setUniformRowHeights(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAllColumnsShowFocus(true);
    grid->header()->setSectionsMovable(true);
    grid->header()->setStretchLastSection(false);
    // The delegate keeps a reference to the scheme, not a copy, so later edits to its colours and
    // fonts show at the next paint. Row height, header font and background change only when
    // ApplySchemeToGrid runs again.
    auto* d = new TSchemeGridDelegate(grid, scheme);
    grid->setItemDelegate(d);
    if (delegate)
        *delegate = d;
    ApplySchemeToGrid(*grid, scheme);
    return grid;
}

int ColumnOf(const QStandardItemModel& model, const QString& caption)
{
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

void ReadGridLayout(const QTreeView* grid, TGridParams& params)
{
    ReadGridParams(grid, params);
    for (int i = 0; i < params.Count(); ++i)
        params.GetItem(i)->Pos = i;
}

void WriteBoundsRect(TStream& stream, QWidget* form)
{
    const QRect r = WindowFrame(form)->geometry();
    // QRect's right() and bottom() lie one short of the true edge, hence the + 1: a window at 100
    // and 300 wide has right() 399 and stores 400, from which ReadBoundsRect gets 400 - 100 = 300
    // back.
    for (int32_t v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1})
        stream.WriteValue<int32_t>(v);
}

void ReadBoundsRect(TStream& stream, QWidget* form)
{
    int32_t b[4];
    // All four values are read before the test, so the stream stands past the bounds even when
    // they are rejected.
    for (int32_t& v : b)
        v = stream.ReadValue<int32_t>();
    if (b[2] > b[0] && b[3] > b[1])
        WindowFrame(form)->setGeometry(b[0], b[1], b[2] - b[0], b[3] - b[1]);
}

void UpdateGridScrollBar(const QTreeView& grid, QScrollBar& bar)
{
    // The grid's own hidden bar spans its columns past its viewport, which
    // leaves out its frame and its vertical scroll bar.
    const QScrollBar& own = *grid.horizontalScrollBar();
    // The range goes in before the value, since setValue clamps to the range in force.
    bar.setRange(own.minimum(), own.maximum());
    bar.setPageStep(std::max(1, own.pageStep()));
    bar.setSingleStep(10);
    bar.setValue(own.value());
}
