#pragma once
// Grid layouts and option lists: the column layout of a grid (caption,
// visibility, sort state, width, position), grid settings, column and
// newsgroup option lists, and the helpers that read, apply, store and print
// the columns of a grid. A grid is a QTreeView over a model whose horizontal
// header data are the column captions.
#include "core/ColorSchemes.h"
#include "platform/Guid.h"
#include "platform/Persistent.h"

#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QTreeView;
class TSettingsStore;

// The sort state of a column.
enum TGridSortState { gsNone = 0, gsAscending = 1, gsDescending = 2 };

class TGridParam : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(bool Visible MEMBER Visible)
    Q_PROPERTY(int Sorted MEMBER Sorted)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(int Pos MEMBER Pos)
public:
    QString Caption;
    bool Visible = true;
    int Sorted = gsNone;
    int Width = 0;
    // -1 keeps the column where it is.
    int Pos = -1;
};

class TGridParams : public TCollection {
    Q_OBJECT
public:
    explicit TGridParams(QObject* parent = nullptr);
    TGridParam* Add() { return static_cast<TGridParam*>(TCollection::Add()); }
    TGridParam* GetItem(int index) const { return ItemAs<TGridParam>(index); }
};

class TGridSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Params READ GetParams)
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
public:
    using TPersistent::TPersistent;
    TCollection* GetParams() { return &FParams; }
    TGridColorScheme* GetColorScheme() { return &FColorScheme; }
    TGridParams& Params() { return FParams; }
    // Both are set by copying.
    void SetParams(const TGridParams& params);
    void SetColorScheme(const TGridColorScheme& scheme) { FColorScheme.Assign(scheme); }

private:
    TGridParams FParams;
    TGridColorScheme FColorScheme;
};

class TColumnItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(bool Visible MEMBER Visible)
    Q_PROPERTY(int Width MEMBER Width)
public:
    QString Name;
    bool Visible = true;
    int Width = 0;
};

TColumnItem* GetColumnItem(const TCollection& collection, int index);
// Exact name; -1 when absent.
int IndexOfColumnItem(const TCollection& collection, const QString& name);

class TNewsgroupOption : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(bool Checked MEMBER Checked)
    Q_PROPERTY(int CharSet MEMBER CharSet)
public:
    QString Name;
    bool Checked = false;
    int CharSet = 1;
    TGUID Ident;
    // "GUID_IDENT": the braced GUID text as a chunked short string.
    void DefineProperties(TFiler& filer) override;
};

class TNewsgroupOptions : public TCollection {
    Q_OBJECT
public:
    explicit TNewsgroupOptions(QObject* parent = nullptr);
    TNewsgroupOption* Add() { return static_cast<TNewsgroupOption*>(TCollection::Add()); }
    TNewsgroupOption* GetItem(int index) const { return ItemAs<TNewsgroupOption>(index); }
    // False when no option has that newsgroup.
    bool IsChecked(const TGUID& ident) const;
    bool Exists(const TGUID& ident) const;

private:
    const TNewsgroupOption* Find(const TGUID& ident) const;
};

// Empties params, then one item per column in on-screen order with its
// caption, visibility, sort state and width (Pos stays -1).
void ReadGridParams(const QTreeView* grid, TGridParams& params);
// For each item, the column of exactly that caption (none: skipped) takes
// its sort state, width and visibility, and moves to Pos unless Pos is -1.
void ApplyGridParams(QTreeView* grid, const TGridParams& params);

// A grid's column layout in a store (the grid-column store), with each
// column's on-screen position.
void SaveGridColumns(TSettingsStore& store, const std::string& name, const QTreeView* grid);
// Applies the stored layout; false when there is none.
bool LoadGridColumns(const TSettingsStore& store, const std::string& name, QTreeView* grid);

// Printing a grid page by page. marginRect is the printable page inside the
// margins and pixelsPerInch the printer's resolution, both in printer
// pixels. A page holds at least one row. The rows are every row of the grid
// in tree order, each followed by its child rows (expanded or not). Every
// shown column is printed: columns that do not fit the page's width go on
// the following pages across (ColumnPages of them for each page of rows,
// each after the first repeating the first column when it fits), so page n
// holds the rows of row page (n - 1) / ColumnPages.
struct TGridPageInfo {
    int RowsPerPage = 1;
    int RowHeight = 1;
    int CurrentPage = -1;
    int MinPage = 1;
    int MaxPage = 0;
    int ColumnPages = 1;
};
// Bands printed over the column captions: Captions[b] spans the printed
// columns whose BandOfColumn (by logical column) is b, side by side; a column
// without a band has none above it. No captions: no band row.
struct TGridBands {
    QStringList Captions;
    std::vector<int> BandOfColumn;
};
// What every page prints above the rows: a title line saying what the
// window shows (none when empty), the bands, and the column captions when
// the grid shows its header or Captions asks for them.
struct TGridPageHead {
    TGridPageHead(TGridBands bands = {}, QString title = {}, bool captions = false)
        : Bands(std::move(bands)), Title(std::move(title)), Captions(captions)
    {
    }
    TGridBands Bands;
    QString Title;
    bool Captions;
};
// The text a cell is printed with; by default the model's display text.
class QModelIndex;
using TGridCellText = std::function<QString(const QModelIndex& cell)>;
// An empty grid has one page, of its head alone, when it has a head.
// cellText: the texts the pages are printed with, which the columns' widths
// follow.
TGridPageInfo GetGridPageInfo(const QTreeView* grid, const QRect& marginRect, QPoint pixelsPerInch, QPainter& canvas,
                              const TGridPageHead& head = {}, const TGridCellText& cellText = {});
// Rows first..last (0-based, inclusive) of a page; first > last when none.
std::pair<int, int> GridPageRows(const TGridPageInfo& info, int rowCount, int pageNumber);
// Draws one page: its head, then its rows. A column is printed as wide as
// it is on the screen, at least as wide as its caption in bold and its first
// rows' texts, and at most as wide as the page. Grid
// lines are drawn when the grid's "ShowGrid" property is not false.
void PrintGridPage(const QTreeView* grid, int pageNumber, QPainter& canvas, const QRect& marginRect,
                   QPoint pixelsPerInch, const TGridCellText& cellText = {}, const TGridPageHead& head = {});
