#pragma once
// The chart report: a chart's bars and the values of its studies and tools
// in a table, one row a bar. The date column stays at the left while the
// values scroll. The values are taken when the report is filled, so the
// report stays whole whatever the chart does afterwards.
#include "base/VdfTypes.h"
#include "chart/ChartTypes.h"
#include "platform/DateTime.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QTableView;
class TOrvelChart;

// Columns: "Date Time", "Open", "High", "Low", "Close", "Volume", then one a
// value of every object of the chart that has values, in component order.
// A value cell gives its number as shown (rounded as its text is) for
// Qt::EditRole, so an export writes it as a number; a date is text only.
class TChartReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TChartReportModel(QObject* parent = nullptr);

    // Takes the bars of the chart's main chart and the values of its other
    // objects at their dates; an empty report without a main chart.
    void Fill(TOrvelChart& chart);
    // Takes prepared columns: the dates and, column by column, the values
    // of every row (NaN: no value).
    void SetData(std::vector<TDateTime> dates, QStringList captions, std::vector<std::vector<double>> columns);
    // How the cells read: prices in scale, the dates of bars of periodicity
    // (no time of day for daily and longer bars), the value column
    // volumeColumn (-1: none) in whole units. The first priceColumns value
    // columns (-1: all) are the bars' prices, each as its source stored it
    // (singlePrices: a price file's floats); the others are computed and are
    // rounded to the decimals those prices show.
    void SetLook(TPriceScale scale, TChartPeriodicity periodicity, int volumeColumn, bool singlePrices = false,
                 int priceColumns = -1);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TDateTime> FDates;
    QStringList FCaptions; // of the value columns
    std::vector<std::vector<double>> FColumns;
    TPriceScale FScale = ps10000th;
    TChartPeriodicity FPeriodicity = cpIntraday;
    int FVolumeColumn = -1;   // among FColumns
    bool FSinglePrices = false;
    int FPriceColumns = -1;   // the leading columns that hold the bars' prices; -1: all
    std::vector<int> FDigits; // of each column: the most any of its values shows
    void CountDigits();
    bool IsPriceColumn(size_t column) const;
    // Value of the value column (among FColumns) as stored and rounded as
    // its text shows it.
    double ShownNumber(int column, double value) const;
};

class TChartReportForm : public QWidget {
    Q_OBJECT
public:
    // The open report of chart (the first one), or a new filled one without
    // a parent, which the caller places among its windows and shows.
    static TChartReportForm* ShowReport(TOrvelChart* chart);
    // The open reports, in the order they were made.
    static const std::vector<TChartReportForm*>& Reports();

    explicit TChartReportForm(QWidget* parent = nullptr);
    ~TChartReportForm() override;

    TOrvelChart* Chart() const;
    QTableView* Grid() const { return trvMain; }
    TChartReportModel* Model() const { return FModel; }
    // Binds the report to chart and fills it: the caption of the chart's
    // window, its rows, and the last row in view.
    void Fill(TOrvelChart* chart);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Its chart's window becomes the active one again.
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<TOrvelChart> FChart;
    TChartReportModel* FModel;
    QTableView* trvMain;
    QAbstractButton* FCorner = nullptr; // above the row headers
    bool FScrollPending = false;
};
