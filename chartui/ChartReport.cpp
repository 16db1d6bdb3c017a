/*
 * Builds a table of a chart's bars and the values of its other value providers, and shows it in a
 * window of its own, at most one per chart through ShowReport. The form's Fill passes the chart to
 * the model, which copies all dates and values, so the table does not follow later changes of the
 * chart. The model then derives the decimals of each column, and both the shown text and the edit
 * value of a cell are rounded with them. A list of open reports is shared by the forms, which
 * enter it on construction and leave it on destruction.
 */
#include "chartui/ChartReport.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartTool.h"
#include "chart/ChartValuesProvider.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "chartui/ChartForm.h"
#include "platform/Numeric.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QEvent>
#include <QAbstractButton>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order is that of the kind argument of GetValue. Volume is therefore column 4, which Fill
// passes to SetLook as the volume column and as the number of price columns before it.
const char* const BarCaptions[] = {"Open", "High", "Low", "Close", "Volume"};

// The list does not own its forms: each one deletes itself on close.
std::vector<TChartReportForm*>& ReportList()
{
    static std::vector<TChartReportForm*> list;
    return list;
}

} // namespace

TChartReportModel::TChartReportModel(QObject* parent) : QAbstractTableModel(parent)
{
}

// The look must be set again afterwards if it changes with the data, since the digits are counted
// here with the look still in force.
void TChartReportModel::SetData(std::vector<TDateTime> dates, QStringList captions,
                                std::vector<std::vector<double>> columns)
{
    beginResetModel();
    FDates = std::move(dates);
    FCaptions = std::move(captions);
    FColumns = std::move(columns);
    // data() indexes every column by the row of a date, so short columns are padded with NaN,
    // which shows as an empty cell, and long ones are cut.
    for (auto& column : FColumns)
        column.resize(FDates.size(), std::nan(""));
    CountDigits();
    endResetModel();
}

// Without a main chart the three lists stay empty and SetData clears the table. The bars of the
// main chart set the rows, and all other columns are fitted to them.
void TChartReportModel::Fill(TOrvelChart& chart)
{
    std::vector<TDateTime> dates;
    QStringList captions;
    std::vector<std::vector<double>> columns;
    if (TMainChart* main = chart.MainChart()) {
        const int bars = main->GetBarCount();
        dates.resize(static_cast<size_t>(bars));
        for (int i = 0; i < bars; ++i)
            dates[static_cast<size_t>(i)] = main->GetDate(i);
        for (uint8_t kind = 0; kind < 5; ++kind) {
            captions << QString::fromLatin1(BarCaptions[kind]);
            std::vector<double> column(static_cast<size_t>(bars));
            for (int i = 0; i < bars; ++i)
                column[static_cast<size_t>(i)] = main->GetValue(i, kind);
            columns.push_back(std::move(column));
        }
        // Direct children only, in their order. The main chart is skipped because its columns are
        // already there.
        for (QObject* child : chart.children()) {
            if (qobject_cast<TMainChart*>(child))
                continue;
            auto* provider = dynamic_cast<IChartValuesProvider*>(child);
            if (!provider)
                continue;
            // Values are asked for by date, not by bar index, so a provider need not number its
            // bars as the main chart does.
            for (int j = 0; j < provider->GetValueCount(); ++j) {
                captions << provider->GetValueName(j);
                std::vector<double> column(static_cast<size_t>(bars));
                for (size_t i = 0; i < dates.size(); ++i)
                    column[i] = provider->GetValueAt(j, dates[i]);
                columns.push_back(std::move(column));
            }
        }
    }
    // The data goes in first: SetLook counts the digits over the columns it finds, replacing the
    // count made with the former look.
    SetData(std::move(dates), std::move(captions), std::move(columns));
    if (TMainChart* main = chart.MainChart())
        SetLook(main->GetPriceScale(), chart.Periodicity(), 4,
                main->DataSource() && main->DataSource()->GetSinglePrices(), 4);
}

void TChartReportModel::SetLook(TPriceScale scale, TChartPeriodicity periodicity, int volumeColumn, bool singlePrices,
                                int priceColumns)
{
    FScale = scale;
    FPeriodicity = periodicity;
    FVolumeColumn = volumeColumn;
    FSinglePrices = singlePrices;
    FPriceColumns = priceColumns;
    CountDigits();
    // An empty table has no last row, so there would be no valid bottom right index to report.
    if (!FDates.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Columns count from 0 without the date column. A negative FPriceColumns makes all of them price
// columns.
bool TChartReportModel::IsPriceColumn(size_t column) const
{
    return FPriceColumns < 0 || column < static_cast<size_t>(FPriceColumns);
}

void TChartReportModel::CountDigits()
{
    // A column's prices line up: every value shows as many decimals as the
    // most precise one of the column (as its source stored it), never more
    // than the scale has. Prices "as is" show the decimals they have,
    // without float noise. A computed column shows no more decimals than
    // the bars' prices.
    FDigits.assign(FColumns.size(), 0);
    // Collected over the price columns in the first pass. The volume is left out, so that it
    // cannot raise the limit for computed columns.
    int priceDigits = 0;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        const bool price = IsPriceColumn(c);
        for (double v : FColumns[c]) {
            if (price)
                v = StoredPrice(v, FSinglePrices);
            if (FScale == psAsIs) {
                if (std::isfinite(v))
                    FDigits[c] = std::max(FDigits[c], StepDigits(std::fabs(v)));
                continue;
            }
            const QString text = PriceText(FScale, v);
            // The decimals are the characters after the point: "1.250" has 5 characters and its
            // point at 1, which gives 5 - 1 - 1 = 3. Text without a point adds none.
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            if (point >= 0)
                FDigits[c] = std::max(FDigits[c], int(text.size() - point - 1));
        }
        if (price && static_cast<int>(c) != FVolumeColumn)
            priceDigits = std::max(priceDigits, FDigits[c]);
    }
    // A second pass, because the limit is known only when all price columns are counted. With
    // prices of 2 decimals, a computed column that needs 6 is cut to 2.
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (!IsPriceColumn(c))
            FDigits[c] = std::min(FDigits[c], priceDigits);
}

int TChartReportModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FDates.size());
}

int TChartReportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + static_cast<int>(FColumns.size());
}

QVariant TChartReportModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole && role != Qt::EditRole)
        return {};
    // An invalid index has row -1, which turns into a huge size_t; the check below rejects it
    // before any access.
    const size_t row = static_cast<size_t>(index.row());
    if (!index.isValid() || row >= FDates.size())
        return {};
    // The date has text only; its edit and alignment roles stay empty.
    if (index.column() == 0) {
        if (role != Qt::DisplayRole)
            return {};
        return BarDateText(FDates[row], FPeriodicity);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    const int column = index.column() - 1;
    // Model column 0 is the date, so the value columns are shifted by one.
    const double v = FColumns[static_cast<size_t>(column)][row];
    if (!std::isfinite(v))
        return role == Qt::EditRole ? QVariant() : QVariant(QString());
    // The edit role gives a number rounded as the text is, so both agree.
    if (role == Qt::EditRole)
        return ShownNumber(column, v);
    if (column == FVolumeColumn)
        return QString::number(v, 'f', 0);
    return PriceText(FScale, ShownNumber(column, v), FDigits[static_cast<size_t>(column)]);
}

namespace {

// Value rounded (half to even) to whole parts of 1 / perUnit; a value past
// the doubles' whole numbers is one already.
double RoundedTo(double value, double perUnit)
{
    const double scaled = value * perUnit;
    return std::fabs(scaled) < 0x1p52 ? static_cast<double>(Round(scaled)) / perUnit : value;
}

} // namespace

// Rounds a value to the step its column shows. Stored prices pass through StoredPrice first, as in
// CountDigits, so that the digits counted there fit the value.
double TChartReportModel::ShownNumber(int column, double value) const
{
    if (column == FVolumeColumn)
        return RoundedTo(value, 1);
    const size_t c = static_cast<size_t>(column);
    if (IsPriceColumn(c))
        value = StoredPrice(value, FSinglePrices);
    // With 2 digits, 1.33333 becomes 133.333, then 133, then 1.33.
    if (FScale == psAsIs || DecimalScale(FScale))
        return RoundedTo(value, std::pow(10.0, FDigits[c]));
    const TPriceScaleFormat& f = PriceScaleFormat(FScale);
    // Here the step is a power of ten above or equal to one: with Digits 2, 12345 becomes 123.45,
    // then 123, then 12300.
    if (!f.Fractional) {
        const double unit = std::pow(10.0, f.Digits);
        return RoundedTo(value / unit, 1) * unit;
    }
    // The step is one part of the fraction: with a denominator of 32 and a subdivision of 4,
    // values are rounded to 1/128. A subdivision of 0 counts as 1.
    return RoundedTo(value, double(f.Denominator) * (f.Subdivision > 0 ? f.Subdivision : 1));
}

QVariant TChartReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // The row headers repeat the text of the hidden date column.
    if (orientation == Qt::Vertical)
        return section >= 0 && static_cast<size_t>(section) < FDates.size() ? data(index(section, 0)) : QVariant();
    if (section == 0)
        return QStringLiteral("Date Time");
    return section - 1 < FCaptions.size() ? FCaptions[section - 1] : QVariant();
}

// Report window --------------------------------------------------------------------------

const std::vector<TChartReportForm*>& TChartReportForm::Reports()
{
    return ReportList();
}

// A chart that already has a report gets that one back, without filling it again. A new one has no
// parent, and showing it is left to the caller.
TChartReportForm* TChartReportForm::ShowReport(TOrvelChart* chart)
{
    for (TChartReportForm* r : ReportList())
        if (r->FChart == chart)
            return r;
    auto* report = new TChartReportForm;
    report->Fill(chart);
    return report;
}

TChartReportForm::TChartReportForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("ChartReportForm");
    setWindowTitle("Chart Report");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 420);
    FModel = new TChartReportModel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    trvMain = new QTableView(this);
    trvMain->setObjectName("trvMain");
    trvMain->setModel(FModel);
    trvMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    trvMain->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    trvMain->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The dates are the row headers, which stay at the left while the values
    // scroll; the corner above them carries the date column's caption.
    trvMain->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    trvMain->verticalHeader()->setDefaultSectionSize(trvMain->fontMetrics().height() + 6);
    trvMain->verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    trvMain->setColumnHidden(0, true);
    trvMain->setProperty("rowHeaderColumn", 0); // exported as the first column
    // A model reset makes the view set up its columns anew, so the date column is hidden again
    // each time. The view connected to the model first and has handled the reset by then.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { trvMain->setColumnHidden(0, true); });
    if ((FCorner = trvMain->findChild<QAbstractButton*>()))
        FCorner->installEventFilter(this);
    layout->addWidget(trvMain);
    // The grid's scroll range is set once the shown grid is laid out.
    connect(trvMain->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The flag is cleared on first use, so later range changes, such as a resize, do not pull
        // the user back to the end.
        if (FScrollPending && trvMain->isVisible() && maximum > 0) {
            FScrollPending = false;
            trvMain->verticalScrollBar()->setValue(maximum);
        }
    });
    ReportList().push_back(this);
}

TOrvelChart* TChartReportForm::Chart() const
{
    return FChart;
}

void TChartReportForm::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the close is accepted; the chart is activated only
    // then.
    QWidget::closeEvent(event);
    if (event->isAccepted() && FChart)
        ActivateWindowHolding(*this, FChart);
}

// Without this, ShowReport would read the FChart of a deleted form.
TChartReportForm::~TChartReportForm()
{
    auto& list = ReportList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A null chart is stored, but title and table stay as they were.
void TChartReportForm::Fill(TOrvelChart* chart)
{
    FChart = chart;
    if (!chart)
        return;
    // A title of its own that names the chart's window, so that the report
    // and its chart are told apart in the window list.
    for (QWidget* w = chart->parentWidget(); w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty()) {
            setWindowTitle(QStringLiteral("Chart Report - ") + w->windowTitle());
            break;
        }
    FModel->Fill(*chart);
    trvMain->resizeColumnsToContents();
    // The last row in view, now or once the grid has its size.
    FScrollPending = !trvMain->isVisible();
    // Enough for a visible grid; for a hidden one the range handler scrolls again when the range
    // is known.
    trvMain->scrollToBottom();
}

bool TChartReportForm::eventFilter(QObject* watched, QEvent* event)
{
    // Paints the corner button as a header section with the caption of column 0. Returning true
    // keeps the button from painting over it.
    if (watched == FCorner && event->type() == QEvent::Paint) {
        QPainter painter(FCorner);
        QStyleOptionHeader option;
        option.initFrom(FCorner);
        option.rect = FCorner->rect();
        option.text = FModel->headerData(0, Qt::Horizontal).toString();
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        FCorner->style()->drawControl(QStyle::CE_Header, &option, &painter, FCorner);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
