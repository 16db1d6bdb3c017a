/*
 * Builds and fills a one-row quote grid. TQuoteRound gathers ticks between calls of Take, and
 * ShowQuote writes the merged result to row 0 through SetItemText. The row's cells also serve as
 * memory: values absent from a round stay, and the net change is computed from them.
 */
#include "marketui/QuoteStrip.h"

#include "marketui/MarketKit.h"
#include "marketui/SchemeGrid.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

QTreeView* MakeQuoteStrip(QWidget* parent, QStandardItemModel* model, const TGridColorScheme& scheme,
                          TSchemeGridDelegate** delegate, bool header)
{
    QTreeView* v = MakeSchemeGrid(parent, model, scheme, delegate);
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only columns the model already has are sized, so its columns must be set up before this
    // call.
    for (int c = 0; c < model->columnCount(); ++c)
        v->setColumnWidth(c, 73);
    v->header()->setVisible(header);
    QFont bold = v->header()->font();
    bold.setBold(true);
    v->header()->setFont(bold);
    const int rowHeight = QFontMetrics(scheme.DataFont.ToQFont()).height() + 3;
    v->setFixedHeight(rowHeight + (header ? v->header()->sizeHint().height() : 0) + 4);
    model->insertRow(0);
    return v;
}

void SetItemText(QStandardItemModel& model, int row, int column, const QString& text)
{
    if (QStandardItem* item = model.item(row, column)) {
        if (item->text() != text)
            item->setText(text);
    } else
        model.setItem(row, column, new QStandardItem(text));
}

void TQuoteRound::Add(const TTickData& data)
{
    // The first tick after Take starts from a cleared record, so no value of the round already
    // handed out gets into the next one.
    if (!FWaiting) {
        ClearTickData(FTick);
        FWaiting = true;
    }
    MergeTickData(FTick, data);
}

bool TQuoteRound::Take(TTickData& merged)
{
    if (!FWaiting)
        return false;
    FWaiting = false;
    merged = FTick;
    return true;
}

void ShowQuote(QStandardItemModel& strip, const TTickData& data, const std::function<QString(double)>& priceText)
{
    auto price = [&](double v, int column) {
        if (HasValue(v))
            SetItemText(strip, 0, column, priceText(v));
    };
    price(data.Open, qsOpen);
    price(data.High, qsHigh);
    price(data.Low, qsLow);
    price(data.Last, qsLast);
    if (HasValue(data.TotalVolume))
        SetItemText(strip, 0, qsVolume, VolumeText(data.TotalVolume));
    price(data.PreviousClose, qsPrevClose);
    double prev = 0, last = 0;
    // Both numbers are read back from the cells, so a round with only a last price still meets an
    // earlier close: 101.5 against 100 gives 1.5. This needs priceText to return text that
    // ParseNumber can read.
    const QStandardItem* p = strip.item(0, qsPrevClose);
    const QStandardItem* l = strip.item(0, qsLast);
    if (p && l && ParseNumber(p->text(), prev) && ParseNumber(l->text(), last) && prev != 0)
        SetItemText(strip, 0, qsNetChange, FloatToStr(last - prev));
}
