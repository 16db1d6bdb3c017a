#include "core/GridSettings.h"

#include "base/Carrier.h"
#include "base/Conversions.h"
#include "platform/ComponentStream.h"
#include "platform/SettingsStore.h"

#include <QAbstractItemModel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

// ---- Collections

TGridParams::TGridParams(QObject* parent)
    : TCollection(
          TGridParam::staticMetaObject, [] { return std::make_unique<TGridParam>(); }, parent)
{
}

void TGridSettings::SetParams(const TGridParams& params)
{
    FParams.Clear();
    for (int i = 0; i < params.Count(); ++i) {
        const TGridParam* s = params.GetItem(i);
        TGridParam* d = FParams.Add();
        d->Caption = s->Caption;
        d->Visible = s->Visible;
        d->Sorted = s->Sorted;
        d->Width = s->Width;
        d->Pos = s->Pos;
    }
}

TColumnItem* GetColumnItem(const TCollection& collection, int index)
{
    return qobject_cast<TColumnItem*>(collection.Item(index));
}

int IndexOfColumnItem(const TCollection& collection, const QString& name)
{
    for (int i = 0; i < collection.Count(); ++i)
        if (const TColumnItem* item = qobject_cast<TColumnItem*>(collection.Item(i)); item && item->Name == name)
            return i;
    return -1;
}

void TNewsgroupOption::DefineProperties(TFiler& filer)
{
    filer.DefineBinaryProperty(
        "GUID_IDENT",
        [this](TStream& s) {
            TGUID g;
            Ident = TryStringToGUID(ReadChunkedString(s, 255), g) ? g : TGUID();
        },
        [this](TStream& s) { WriteChunkedString(s, GUIDToString(Ident)); }, true);
}

TNewsgroupOptions::TNewsgroupOptions(QObject* parent)
    : TCollection(
          TNewsgroupOption::staticMetaObject, [] { return std::make_unique<TNewsgroupOption>(); }, parent)
{
}

const TNewsgroupOption* TNewsgroupOptions::Find(const TGUID& ident) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Ident == ident)
            return GetItem(i);
    return nullptr;
}

bool TNewsgroupOptions::IsChecked(const TGUID& ident) const
{
    const TNewsgroupOption* o = Find(ident);
    return o && o->Checked;
}

bool TNewsgroupOptions::Exists(const TGUID& ident) const
{
    return Find(ident) != nullptr;
}

// ---- Columns

namespace {

QString Caption(const QTreeView* grid, int logical)
{
    return grid->model() ? grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

int ColumnCount(const QTreeView* grid)
{
    return grid->header()->count();
}

// A hidden section reports no size: show it for a moment to read its width.
int SectionWidth(QHeaderView* header, int logical)
{
    if (!header->isSectionHidden(logical))
        return header->sectionSize(logical);
    const bool blocked = header->blockSignals(true);
    header->showSection(logical);
    const int width = header->sectionSize(logical);
    header->hideSection(logical);
    header->blockSignals(blocked);
    return width;
}

int SortState(const QHeaderView* header, int logical)
{
    if (!header->isSortIndicatorShown() || header->sortIndicatorSection() != logical)
        return gsNone;
    return header->sortIndicatorOrder() == Qt::AscendingOrder ? gsAscending : gsDescending;
}

} // namespace

void ReadGridParams(const QTreeView* grid, TGridParams& params)
{
    params.Clear();
    QHeaderView* header = grid->header();
    for (int visual = 0; visual < ColumnCount(grid); ++visual) {
        const int logical = header->logicalIndex(visual);
        TGridParam* p = params.Add();
        p->Sorted = SortState(header, logical);
        p->Width = SectionWidth(header, logical);
        p->Caption = Caption(grid, logical);
        p->Visible = !header->isSectionHidden(logical);
    }
}

void ApplyGridParams(QTreeView* grid, const TGridParams& params)
{
    // Painting comes back as the grid had it: a grid whose parent has
    // painting suspended (a workspace being opened) must not be left
    // suspended for good once the parent paints again.
    const bool suspended = grid->testAttribute(Qt::WA_ForceUpdatesDisabled);
    grid->setUpdatesEnabled(false);
    QHeaderView* header = grid->header();
    for (int i = 0; i < params.Count(); ++i) {
        const TGridParam* p = params.GetItem(i);
        int logical = -1;
        for (int c = 0; c < ColumnCount(grid) && logical < 0; ++c)
            if (Caption(grid, c) == p->Caption)
                logical = c;
        if (logical < 0)
            continue;
        if (p->Sorted != gsNone) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(logical, p->Sorted == gsAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        } else if (header->sortIndicatorSection() == logical) {
            header->setSortIndicator(-1, header->sortIndicatorOrder());
        }
        if (p->Width > 0) {
            header->showSection(logical);
            header->resizeSection(logical, p->Width);
        }
        header->setSectionHidden(logical, !p->Visible);
        if (p->Pos != -1 && p->Pos >= 0 && p->Pos < ColumnCount(grid))
            header->moveSection(header->visualIndex(logical), p->Pos);
    }
    if (!suspended)
        grid->setUpdatesEnabled(true);
}

void SaveGridColumns(TSettingsStore& store, const std::string& name, const QTreeView* grid)
{
    TGridParams params;
    ReadGridParams(grid, params);
    for (int i = 0; i < params.Count(); ++i)
        params.GetItem(i)->Pos = i;
    TMemoryStream s;
    WritePersistent(s, &params);
    store.WriteBinary(name, std::string(s.Bytes().begin(), s.Bytes().end()));
    store.Save();
}

bool LoadGridColumns(const TSettingsStore& store, const std::string& name, QTreeView* grid)
{
    if (!store.ValueExists(name))
        return false;
    const std::string data = store.ReadBinary(name);
    TMemoryStream s(std::vector<uint8_t>(data.begin(), data.end()));
    TGridParams params;
    ReadPersistent(s, &params);
    ApplyGridParams(grid, params);
    return true;
}

// ---- Printing

namespace {

struct TPrintScale {
    QFont Font;
    int Mx = 0;
    int My = 0;
};

// The grid's font at the printer's resolution, and the pixel multipliers.
TPrintScale Scale(const QTreeView* grid, QPoint pixelsPerInch)
{
    TPrintScale s;
    const int screenX = std::max(1, grid->logicalDpiX());
    const int screenY = std::max(1, grid->logicalDpiY());
    s.Font = grid->font();
    const int screenPixels = QFontInfo(grid->font()).pixelSize();
    s.Font.setPixelSize(std::max(1, screenPixels * pixelsPerInch.y() / screenY));
    s.Mx = pixelsPerInch.x() / screenX;
    s.My = pixelsPerInch.y() / screenY;
    return s;
}

// The grid's rows in tree order, each followed by its children. A table's
// rows are counted and reached at once: a list of trades may hold hundreds
// of thousands.
class TGridRows {
public:
    explicit TGridRows(const QTreeView* grid)
        : FModel(grid->model()), FRoot(grid->rootIndex()),
          FFlat(!FModel || qobject_cast<const QAbstractTableModel*>(FModel) != nullptr)
    {
    }
    int Count() const
    {
        if (!FModel)
            return 0;
        if (FFlat)
            return FModel->rowCount(FRoot);
        int n = 0;
        Walk(FRoot, [&n](const QModelIndex&) {
            ++n;
            return true;
        });
        return n;
    }
    // The first-column index of each row first..last, in order.
    std::vector<QModelIndex> Range(int first, int last) const
    {
        std::vector<QModelIndex> rows;
        if (!FModel || first > last)
            return rows;
        if (FFlat) {
            for (int r = first; r <= last; ++r)
                rows.push_back(FModel->index(r, 0, FRoot));
            return rows;
        }
        int n = 0;
        Walk(FRoot, [&](const QModelIndex& row) {
            if (n >= first)
                rows.push_back(row);
            return ++n <= last;
        });
        return rows;
    }

private:
    // Calls visit for each row under parent, depth first, while it says so.
    bool Walk(const QModelIndex& parent, const std::function<bool(const QModelIndex&)>& visit) const
    {
        for (int r = 0; r < FModel->rowCount(parent); ++r) {
            const QModelIndex row = FModel->index(r, 0, parent);
            if (!visit(row) || !Walk(row, visit))
                return false;
        }
        return true;
    }
    const QAbstractItemModel* FModel;
    QModelIndex FRoot;
    bool FFlat;
};

int RowCount(const QTreeView* grid)
{
    return TGridRows(grid).Count();
}

} // namespace

namespace {

// Whether a page prints the row of column captions.
bool PrintsCaptions(const QTreeView* grid, const TGridPageHead& head)
{
    return head.Captions || !grid->isHeaderHidden();
}

// The lines a page prints above its rows.
int HeadRows(const QTreeView* grid, const TGridPageHead& head)
{
    return (head.Title.isEmpty() ? 0 : 1) + (head.Bands.Captions.isEmpty() ? 0 : 1) +
           (PrintsCaptions(grid, head) ? 1 : 0);
}

struct TPrintedColumn {
    int Logical = 0;
    int Width = 0;
};

// The rows whose texts a printed column is made wide enough for: a column
// holds one kind of value down its length, so its first rows tell its width
// without measuring a list of hundreds of thousands.
constexpr int MeasuredRows = 200;

// The shown columns in on-screen order with their printed widths: as wide
// as on the screen at the printer's font, at least as wide as the caption
// in bold and the texts of the first rows (a printed caption or date is
// never cut where the screen cuts it), at most as wide as the page.
std::vector<TPrintedColumn> PrintedColumns(const QTreeView* grid, const TPrintScale& scale, QPainter& canvas,
                                           int pageWidth, const TGridPageHead& head, const TGridCellText& cellText)
{
    const QFontMetrics metrics(scale.Font, canvas.device());
    const std::vector<QModelIndex> measured = TGridRows(grid).Range(0, std::min(RowCount(grid), MeasuredRows) - 1);
    const QHeaderView* header = grid->header();
    const double ratio = double(QFontMetrics(scale.Font, canvas.device()).horizontalAdvance('0')) /
                         std::max(1, QFontMetrics(grid->font()).horizontalAdvance('0'));
    QFont bold = scale.Font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold, canvas.device());
    std::vector<TPrintedColumn> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        int width = static_cast<int>(header->sectionSize(logical) * ratio);
        if (PrintsCaptions(grid, head))
            width = std::max(width, boldMetrics.horizontalAdvance(Caption(grid, logical)) + 4 * scale.Mx);
        for (const QModelIndex& row : measured) {
            const QModelIndex cell = row.siblingAtColumn(logical);
            const QString text = cellText ? cellText(cell) : cell.data(Qt::DisplayRole).toString();
            width = std::max(width, metrics.horizontalAdvance(text) + 4 * scale.Mx);
        }
        columns.push_back({logical, std::clamp(width, 1, std::max(1, pageWidth))});
    }
    return columns;
}

// The columns of each page across, as indexes into columns: as many as fit
// the page's width side by side, the rest on the next pages across, each of
// which repeats the first column (the one that names the row) when it fits
// beside the next. Never empty; one empty slice when there are no columns.
std::vector<std::vector<size_t>> ColumnSlices(const std::vector<TPrintedColumn>& columns, int pageWidth)
{
    std::vector<std::vector<size_t>> slices;
    size_t c = 0;
    do {
        std::vector<size_t> slice;
        int width = 0;
        if (!slices.empty() && columns[0].Width + columns[c].Width <= pageWidth) {
            slice.push_back(0);
            width = columns[0].Width;
        }
        // A page across holds at least one column of its own.
        while (c < columns.size() && (width + columns[c].Width <= pageWidth || slice.empty())) {
            width += columns[c].Width;
            slice.push_back(c++);
        }
        slices.push_back(std::move(slice));
    } while (c < columns.size());
    return slices;
}

} // namespace

TGridPageInfo GetGridPageInfo(const QTreeView* grid, const QRect& marginRect, QPoint pixelsPerInch, QPainter& canvas,
                              const TGridPageHead& head, const TGridCellText& cellText)
{
    const TPrintScale scale = Scale(grid, pixelsPerInch);
    canvas.setFont(scale.Font);
    TGridPageInfo info;
    info.RowHeight = std::max(1, QFontMetrics(scale.Font, canvas.device()).height() + 2 * scale.My);
    // A page always holds a row, also when the margins leave less room.
    info.RowsPerPage = std::max(1, marginRect.height() / info.RowHeight - HeadRows(grid, head));
    info.ColumnPages = static_cast<int>(
        ColumnSlices(PrintedColumns(grid, scale, canvas, marginRect.width(), head, cellText), marginRect.width())
            .size());
    const int rows = RowCount(grid);
    int rowPages = (rows + info.RowsPerPage - 1) / info.RowsPerPage;
    if (rowPages == 0 && HeadRows(grid, head) > 0)
        rowPages = 1; // the head alone says what the empty grid is
    info.MaxPage = rowPages * info.ColumnPages;
    return info;
}

std::pair<int, int> GridPageRows(const TGridPageInfo& info, int rowCount, int pageNumber)
{
    const int first = (pageNumber - 1) / std::max(1, info.ColumnPages) * info.RowsPerPage;
    const int last = std::min(first + info.RowsPerPage - 1, rowCount - 1);
    return {first, last};
}

void PrintGridPage(const QTreeView* grid, int pageNumber, QPainter& canvas, const QRect& marginRect,
                   QPoint pixelsPerInch, const TGridCellText& cellText, const TGridPageHead& head)
{
    const TGridPageInfo info = GetGridPageInfo(grid, marginRect, pixelsPerInch, canvas, head, cellText);
    if (pageNumber < 1 || pageNumber > info.MaxPage)
        return;
    const auto [first, last] = GridPageRows(info, RowCount(grid), pageNumber);
    const TPrintScale scale = Scale(grid, pixelsPerInch);
    const QAbstractItemModel* model = grid->model();
    const QVariant showGrid = grid->property("ShowGrid");
    const bool lines = !showGrid.isValid() || showGrid.toBool();
    QFont bold = scale.Font;
    bold.setBold(true);

    // The columns of this page across: pages run across first, then down.
    const std::vector<TPrintedColumn> all = PrintedColumns(grid, scale, canvas, marginRect.width(), head, cellText);
    const std::vector<std::vector<size_t>> slices = ColumnSlices(all, marginRect.width());
    std::vector<std::pair<int, int>> columns; // logical index, printed width
    for (size_t c : slices[size_t((pageNumber - 1) % info.ColumnPages)])
        columns.emplace_back(all[c].Logical, all[c].Width);

    const QPen silver(QColor(0xC0, 0xC0, 0xC0), 1);
    int y = marginRect.top();
    if (!head.Title.isEmpty()) {
        canvas.setFont(bold);
        const QRect line(marginRect.left(), y, marginRect.width(), info.RowHeight);
        canvas.drawText(line.adjusted(2 * scale.Mx, scale.My, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        head.Title);
        y += info.RowHeight;
    }
    auto drawRow = [&](const std::function<QString(int)>& text, bool firstOnPage) {
        int x = marginRect.left();
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto [logical, width] = columns[c];
            const QRect cell(x, y, width, info.RowHeight);
            canvas.save();
            canvas.setClipRect(cell);
            canvas.drawText(cell.adjusted(2 * scale.Mx, scale.My, 0, 0),
                            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text(logical));
            canvas.restore();
            if (lines) {
                canvas.save();
                canvas.setPen(silver);
                canvas.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
                canvas.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
                if (c == 0)
                    canvas.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
                if (firstOnPage)
                    canvas.drawLine(cell.left(), cell.top(), cell.right(), cell.top());
                canvas.restore();
            }
            x += width;
        }
        y += info.RowHeight;
    };

    const TGridBands& bands = head.Bands;
    if (!bands.Captions.isEmpty()) {
        // One cell per run of printed columns of one band, its caption centred.
        canvas.setFont(bold);
        const auto bandOf = [&](int logical) {
            return logical >= 0 && size_t(logical) < bands.BandOfColumn.size() ? bands.BandOfColumn[size_t(logical)]
                                                                               : -1;
        };
        int x = marginRect.left();
        for (size_t c = 0; c < columns.size();) {
            const int band = bandOf(columns[c].first);
            int width = 0;
            size_t next = c;
            while (next < columns.size() && bandOf(columns[next].first) == band)
                width += columns[next++].second;
            const QRect cell(x, y, width, info.RowHeight);
            if (band >= 0 && band < bands.Captions.size()) {
                canvas.save();
                canvas.setClipRect(cell);
                canvas.drawText(cell.adjusted(2 * scale.Mx, scale.My, -2 * scale.Mx, 0),
                                Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, bands.Captions[band]);
                canvas.restore();
            }
            if (lines) {
                canvas.save();
                canvas.setPen(silver);
                canvas.drawRect(cell.adjusted(0, 0, -1, -1));
                canvas.restore();
            }
            x += width;
            c = next;
        }
        y += info.RowHeight;
    }
    if (PrintsCaptions(grid, head)) {
        canvas.setFont(bold);
        drawRow([&](int logical) { return Caption(grid, logical); }, true);
    }
    canvas.setFont(scale.Font);
    bool firstRow = true;
    for (const QModelIndex& row : TGridRows(grid).Range(first, last)) {
        drawRow(
            [&](int logical) {
                const QModelIndex cell = row.siblingAtColumn(logical);
                return cellText ? cellText(cell) : model->data(cell).toString();
            },
            firstRow && !PrintsCaptions(grid, head));
        firstRow = false;
    }
}
