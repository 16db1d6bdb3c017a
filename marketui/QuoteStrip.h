#pragma once
// The quote strip the depth and times-and-sales windows show above their
// lists: one row with a symbol's latest last, net change, open, high, low,
// day's volume and previous close. Ticks of a round are merged and the row
// is written once when the round ends, so a flood of ticks costs one write.
#include "core/contract/DataFeedTypes.h"

#include <QString>
#include <functional>

class QStandardItemModel;
class QTreeView;
class QWidget;
class TSchemeGridDelegate;
struct TGridColorScheme;

// The strip's first columns, in this order; a window may add its own after.
enum TQuoteStripColumn { qsLast, qsNetChange, qsOpen, qsHigh, qsLow, qsVolume, qsPrevClose, QuoteStripColumns };

// A one-row grid that nothing can select, without scroll bars, under bold
// headers (hidden when header is false), 73 pixels a column and as high as
// its row; the row exists.
QTreeView* MakeQuoteStrip(QWidget* parent, QStandardItemModel* model, const TGridColorScheme& scheme,
                          TSchemeGridDelegate** delegate, bool header);

// Sets the text of a cell, its item made when missing; an unchanged text
// is left alone, so views repaint only what changed.
void SetItemText(QStandardItemModel& model, int row, int column, const QString& text);

class TQuoteRound {
public:
    // Merges a tick into the round.
    void Add(const TTickData& data);
    // The ticks merged since the last call; false when none came.
    bool Take(TTickData& merged);

private:
    TTickData FTick{};
    bool FWaiting = false;
};

// Writes a merged round into row 0 of the strip: each price that has a value
// as priceText gives it, the volume as a whole number, and the net change
// from the last and previous close the strip shows once both are there (no
// change against a zero close). A field without a value keeps its cell.
void ShowQuote(QStandardItemModel& strip, const TTickData& data, const std::function<QString(double)>& priceText);
