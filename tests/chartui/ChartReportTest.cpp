// The chart report, page setup and the print preview: the report's columns
// and rows, one report a chart, page setup changes kept or put back, and a
// chart printed through the PDF printer within the margins set up.
// The control kit's headers before the chart's, whose enumerations share names.
#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvSpinEdit.h"

#include "../chart/ChartFakes.h"
#include "chart/PriceText.h"
#include "chartui/ChartReport.h"
#include "chartui/PageSetup.h"
#include "chartui/PreviewFrame.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QHeaderView>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A study with two values: the close times Factor and a level.
class TTwoValues : public TCustomChartGraphics, public IChartValuesProvider {
public:
    TTwoValues(QObject* owner, TMainChart* series, double factor)
        : TCustomChartGraphics(owner), FSeries(series), FFactor(factor)
    {
        SetSource(0, series);
    }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return emDisabled; }
    int GetValueCount() override { return 2; }
    QString GetValueName(int i) override { return objectName() + (i ? "Level" : "Line"); }
    uint8_t GetValueKind(int) override { return vkIndicatorLine; }
    double GetValueAt(int i, TDateTime date) override
    {
        return i ? 50 : FSeries->GetValue(FSeries->DateToBar(true, date), 3) * FFactor;
    }
    bool IsLevel(int i) override { return i == 1; }
    void SetEventsMode(TEventsMode) override {}

private:
    TMainChart* FSeries;
    double FFactor;
};

std::vector<TDateTime> Days(int count)
{
    std::vector<TDateTime> dates;
    for (int i = 0; i < count; ++i)
        dates.push_back(EncodeDate(2024, 2, 1) + i);
    return dates;
}

QString Cell(QAbstractItemModel& m, int row, int column)
{
    return m.data(m.index(row, column)).toString();
}

} // namespace

TEST(ChartReport, ListsBarsThenEveryValueOfTheStudiesAndIsOneWindowAChart)
{
    SeriesChart c;
    c.chart->SetPeriodicity(cpDaily);
    c.Load(Days(30));
    auto* first = new TTwoValues(c.chart.get(), c.series, 2);
    first->setObjectName("A");
    auto* second = new TTwoValues(c.chart.get(), c.series, 3);
    second->setObjectName("B");

    TChartReportForm* report = TChartReportForm::ShowReport(c.chart.get());
    ASSERT_NE(report, nullptr);
    TChartReportModel& m = *report->Model();
    ASSERT_EQ(m.rowCount(), 30);
    QStringList captions;
    for (int i = 0; i < m.columnCount(); ++i)
        captions << m.headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"Date Time", "Open", "High", "Low", "Close", "Volume", "ALine", "ALevel", "BLine",
                                     "BLevel"}));
    // The fake source gives every bar a volume of 100.
    const int row = 4;
    // Daily bars show their date alone; prices read in the series' scale.
    EXPECT_EQ(Cell(m, row, 0), QLocale().toString(QDate(2024, 2, 5), QLocale::ShortFormat));
    const TPriceScale scale = c.series->GetPriceScale();
    EXPECT_EQ(Cell(m, row, 1), PriceText(scale, c.series->GetValue(row, 0)));
    EXPECT_EQ(Cell(m, row, 4), PriceText(scale, c.series->GetValue(row, 3)));
    EXPECT_EQ(Cell(m, row, 5), QStringLiteral("100"));
    EXPECT_EQ(Cell(m, row, 6), PriceText(scale, c.series->GetValue(row, 3) * 2));
    EXPECT_EQ(Cell(m, row, 7), QStringLiteral("50"));
    EXPECT_EQ(Cell(m, row, 8), PriceText(scale, c.series->GetValue(row, 3) * 3));

    // A column's prices line up on the decimals of its most precise value,
    // never more than the scale has and with no float noise.
    TChartReportModel lined;
    lined.SetData({Days(3)[0], Days(3)[1], Days(3)[2]}, {"Close"}, {{184.1, 184.11, 141.33999999999998}});
    lined.SetLook(ps100th, cpDaily, -1);
    EXPECT_EQ((QStringList{Cell(lined, 0, 1), Cell(lined, 1, 1), Cell(lined, 2, 1)}),
              (QStringList{"184.10", "184.11", "141.34"}));
    // Prices "as is" keep the decimals they have (a price kept as a float
    // reads back as 57.369998931884766).
    lined.SetData({Days(3)[0], Days(3)[1], Days(3)[2]}, {"Close"}, {{double(57.37f), 1.5, 12}});
    lined.SetLook(psAsIs, cpDaily, -1);
    EXPECT_EQ((QStringList{Cell(lined, 0, 1), Cell(lined, 1, 1), Cell(lined, 2, 1)}),
              (QStringList{"57.37", "1.50", "12.00"}));

    // A price file's prices show as written (527.19 is handed on as
    // 527.1899); a study's computed values are rounded to the decimals of
    // the bars' prices, in the text and in the number an export writes.
    lined.SetData(
        {Days(2)[0], Days(2)[1]}, {"Open", "High", "Low", "Close", "Volume", "Study"},
        {{527.1899, 100.25}, {530.0, 101.0}, {520.05, 99.5}, {527.1899, 100.5}, {1000, 2000}, {50.61294, 48.3}});
    lined.SetLook(ps10000th, cpDaily, 4, true, 4);
    EXPECT_EQ(
        (QStringList{Cell(lined, 0, 1), Cell(lined, 0, 3), Cell(lined, 0, 4), Cell(lined, 0, 6), Cell(lined, 1, 6)}),
        (QStringList{"527.19", "520.05", "527.19", "50.61", "48.30"}));
    EXPECT_EQ(lined.data(lined.index(0, 6), Qt::EditRole).toDouble(), 50.61);
    EXPECT_EQ(lined.data(lined.index(0, 4), Qt::EditRole).toDouble(), 527.19);

    EXPECT_EQ(TChartReportForm::ShowReport(c.chart.get()), report) << "the open report of the chart";
    report->resize(500, 300);
    report->show();
    QApplication::processEvents();
    EXPECT_EQ(report->Grid()->verticalScrollBar()->value(), report->Grid()->verticalScrollBar()->maximum());
    EXPECT_GT(report->Grid()->verticalScrollBar()->value(), 0) << "the last row in view";
    EXPECT_EQ(report->Grid()->verticalHeader()->logicalIndexAt(report->Grid()->viewport()->height() - 1), 29);
    EXPECT_EQ(m.headerData(29, Qt::Vertical).toString(), Cell(m, 29, 0)) << "the dates stay at the left";
    report->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("../chart_report.png"));
    report->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TChartReportForm::Reports().empty());
    TChartReportForm* again = TChartReportForm::ShowReport(c.chart.get());
    EXPECT_NE(again, nullptr);
    delete again;
}

TEST(ChartPageSetup, CancelPutsBackOrientationAndMarginsAndOkKeepsThem)
{
    WidgetTestApp();
    TQvPrinter printer;
    printer.SetPrinterName("PDF");
    for (int result : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(result);
        printer.SetOrientation(poPortrait);
        printer.SetMarginTop(1.5);
        TfrmPageSetup dialog;
        dialog.SetPrinter(&printer);
        auto* landscape = dialog.findChild<QRadioButton*>("rbtLandscape");
        auto* top = dialog.findChild<TQvSpinEdit*>("edtTop");
        ASSERT_TRUE(landscape && top);
        EXPECT_EQ(top->Value(), 1.5);
        landscape->click();
        EXPECT_EQ(printer.Orientation(), poLandscape) << "the printer follows at once";
        top->SetValue(3.0);
        EXPECT_EQ(printer.MarginTop(), 3.0);
        dialog.done(result);
        EXPECT_EQ(printer.Orientation(), result == QDialog::Accepted ? poLandscape : poPortrait);
        EXPECT_EQ(printer.MarginTop(), result == QDialog::Accepted ? 3.0 : 1.5);
    }
}

TEST(ChartPrinting, AChartPrintsThroughThePdfPrinterWithinTheMarginsAndPreviewsTheSame)
{
    SeriesChart c;
    c.chart->resize(600, 400);
    c.chart->SetPeriodicity(cpDaily);
    c.Load(Days(60));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Halvern"));
    QTemporaryDir dir;
    const QString file = dir.filePath("chart.pdf");
    TQvPrinter printer;
    printer.SetPrinterName("PDF");
    printer.OnAskOutputFile = [&](QString& name) {
        name = file;
        return true;
    };
    printer.OnPaintPage = [&](int, QPainter& canvas, const TQvPageSettings& settings, bool&) {
        c.chart->PrintPage(canvas, false, true, QStringLiteral("Header"), QString(), settings);
    };
    TfrmPageSetup setup;
    setup.SetPrinter(&printer);
    setup.findChild<TQvSpinEdit*>("edtRight")->SetValue(4.0);
    setup.findChild<TQvSpinEdit*>("edtBottom")->SetValue(5.0);
    setup.done(QDialog::Accepted);
    printer.Print(false);

    QProcess info;
    info.start("pdfinfo", {file});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1")));
    // The footer line ends at the right margin and sits just above the
    // bottom margin (A4: 595 x 842 points; 1 cm = 28.35 points).
    QProcess text;
    text.start("pdftotext", {"-bbox", file, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    const QRegularExpression year(
        QStringLiteral("xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">%1<").arg(QDate::currentDate().year()));
    const auto match = year.match(html);
    ASSERT_TRUE(match.hasMatch()) << html.toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), 595.28 - 4.0 * 28.35, 3.0);
    EXPECT_NEAR(match.captured(2).toDouble(), 841.89 - 5.0 * 28.35, 4.0);
    EXPECT_TRUE(html.contains(">Header<"));

    TPreviewFrame preview;
    preview.resize(300, 400);
    preview.SetPrinter(&printer);
    const QImage shown = preview.grab().toImage();
    const QRect page = preview.Preview()->PageRect();
    int ink = 0;
    for (int y = page.top(); y < page.bottom(); y += 2)
        for (int x = page.left(); x < page.right(); x += 2)
            ink += qGray(shown.pixel(x, y)) < 100;
    EXPECT_GT(ink, 50) << "the preview draws the printed page";
}
