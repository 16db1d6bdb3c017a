/*
 * Lets the chart be tested without a real price feed or user. A test builds a SeriesChart, whose
 * handler hands the chart a fake data source, and then calls Load, which fills that source with
 * made-up bars and tells it that data has arrived. The chart reads the bars back through the
 * source's overrides, which mostly answer from public fields a test may set beforehand. Requests
 * from the chart are only recorded, so nothing loads until the test says so. The remaining helpers
 * stream single components, examine painted images and count calls.
 */
#pragma once
// Test doubles of the chart engine: a data source that counts its requests,
// a plotted object that paints a simple line, a tool and a hot point.
#include "../WidgetApp.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "platform/ComponentStream.h"
#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <vector>

inline QApplication* ChartApp()
{
    return WidgetTestApp();
}

#ifdef HV_TEST_OUTPUT_DIR
// Where the rendering tests save their screenshots: the build folder.
inline QString ScreenshotPath(const QString& Name)
{
    // The macro has to be a string literal, as it is joined to the "/" while compiling. Without
    // the macro this function does not exist.
    return QStringLiteral(HV_TEST_OUTPUT_DIR "/") + Name;
}
#endif

// Object written as the root of a component stream, and read back from one.
inline std::string WrittenComponent(QObject& Object)
{
    TMemoryStream s;
    // The writer is a temporary that is gone by the end of this statement, before the stream's
    // bytes are copied.
    TWriter(s).WriteRootComponent(&Object);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

inline void ReadComponent(const std::string& Bytes, QObject& Object)
{
    TMemoryStream s;
    s.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // Back to the start, since writing left the position behind the last byte. The reader then
    // fills the object the caller made.
    s.SetPosition(0);
    TReader(s).ReadRootComponent(&Object);
}

// The pixels of Image that are not a shade of grey.
inline int ColouredPixels(const QImage& Image)
{
    int coloured = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            // A shade of grey has equal red, green and blue, so (90, 90, 90) adds nothing and (90,
            // 90, 91) adds one. Transparency is not looked at.
            coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
        }
    return coloured;
}

// Bars are filled in by position, so the order counts: the close comes second, before the high and
// the low, as in the arguments of the bar callback.
struct TFakeBar {
    TDateTime date;
    double open, close, high, low, volume;
};

class TFakeDataSource : public TChartDataSource {
public:
    TChartPeriodicity maxPeriodicity = cpIntraday;
    int minInterval = 0;
    uint8_t dataState = 1;
    int requests = 0;
    int timeZone = -2;
    // Must be in date order: the first and last dates are taken from the two ends, and EnumBars
    // searches by halving.
    std::vector<TFakeBar> bars;
    // EnumBars also gives the bar at FromDate again.
    bool inclusive = false;

    // With no bars the dates are 0, and so is the last price below.
    TDateTime GetFirstDate() override { return bars.empty() ? 0 : bars.front().date; }
    TDateTime GetLastDate() override { return bars.empty() ? 0 : bars.back().date; }
    uint8_t GetInfoByte1105() override { return 0; }
    uint16_t GetInfoWord1103() override { return 0; }
    double quoteOpen = 0, quoteHigh = 0, quoteLow = 0, quoteVolume = 0, previousClose = 0;
    bool quoteLoaded = true;
    double GetHigh() override { return quoteHigh; }
    double GetInfoDouble1071() override { return 0; }
    double GetLow() override { return quoteLow; }
    double GetOpen() override { return quoteOpen; }
    double GetVolume() override { return quoteVolume; }
    double GetInfoDouble1095() override { return 0; }
    std::string GetDescription() override { return "Test symbol"; }
    TDateTime GetExpirationDate() override { return 0; }
    double GetInfoDouble1123() override { return 0; }
    bool symbolFound = true;
    bool GetSymbolFound() override { return symbolFound; }
    bool GetQuoteLoaded() override { return quoteLoaded; }
    std::string GetSymbol() override { return "TEST"; }
    // The loaded bars' periodicity and interval: the chart's unless set.
    int dataPeriodicity = -1, dataInterval = -1;
    // A negative field means not set, and the answer then follows the main chart's interval, so it
    // changes along with the chart. The periodicity works the same way.
    int GetDataInterval() override { return dataInterval >= 0 ? dataInterval : MainChart->Interval(); }
    double GetLast() override { return bars.empty() ? 0 : bars.back().close; }
    double GetInfoDouble1107() override { return 0; }
    // The loaded range: the bars' unless set.
    TDateTime dataFirst = NaN, dataLast = NaN;
    TDateTime GetDataFirstDate() override { return IsNan(dataFirst) ? GetFirstDate() : dataFirst; }
    TDateTime GetDataLastDate() override { return IsNan(dataLast) ? GetLastDate() : dataLast; }
    int GetMinInterval() override { return minInterval; }
    double GetMinMovement() override { return 0.01; }
    TChartPeriodicity GetMaxPeriodicity() override { return maxPeriodicity; }
    bool GetIsCall() override { return false; }
    TChartPeriodicity GetDataPeriodicity() override
    {
        return dataPeriodicity >= 0 ? TChartPeriodicity(dataPeriodicity) : MainChart->Periodicity();
    }
    double GetPreviousClose() override { return previousClose; }
    double GetPointValue() override { return 1; }
    TPriceScale priceScale = ps100th;
    TPriceScale GetPriceScale() override { return priceScale; }
    std::string GetProvider() override { return "FAKE"; }
    bool realTime = false;
    bool GetRealTime() override { return realTime; }
    bool GetSupportsRealTime() override { return false; }
    double GetStrikePrice() override { return 0; }
    std::string GetIdent() override { return "TEST"; }
    bool GetHasTicks() override { return false; }
    int GetExchangeTimeZone() override { return -1; }
    int GetTimeZone() override { return timeZone; }
    bool HasSecondSession() override { return false; }
    int GetSecondSessionStart() override { return 0; }
    TChartSessions sessions = csBoth;
    TChartSessions GetSessions() override { return sessions; }
    void SetTimeZone(int Value) override { timeZone = Value; }
    void SetSessions(TChartSessions Value) override { sessions = Value; }
    void EnumBars(bool, TChartPeriodicity, TDateTime FromDate, const TChartBarCallback& Callback, int) override
    {
        // The bars are in date order: start at FromDate, as a feed would.
        auto from = bars.begin();
        // A negative FromDate asks for the whole history. Otherwise the search gives the first bar
        // that is not earlier than FromDate.
        if (FromDate >= 0)
            from = std::lower_bound(bars.begin(), bars.end(), FromDate,
                                    [](const TFakeBar& b, TDateTime d) { return b.date < d; });
        // The bar at FromDate itself is left out unless inclusive is set. With bars on days 1, 2
        // and 3 and a FromDate of 2, only day 3 is given, or days 2 and 3 when inclusive.
        for (auto b = from; b != bars.end(); ++b)
            if (FromDate < 0 || b->date > FromDate || (inclusive && b->date == FromDate))
                Callback(b->date, b->open, b->close, b->high, b->low, b->volume, 0);
    }
    uint8_t GetDataState() override { return dataState; }
    // The bars come from a price file's single-precision numbers.
    bool singlePrices = false;
    bool GetSinglePrices() override { return singlePrices; }
    // The arguments of the last history request.
    struct TRequest {
        std::string provider, symbol;
        bool realTime = false;
        int maxBars = 0;
        TDateTime first = 0, last = 0;
        TChartPeriodicity periodicity = cpDaily;
        int interval = 0;
        bool reset = false;
    } request;
    void RequestHistory(const std::string& Provider, const std::string& Symbol, bool RealTime, int MaxBars,
                        TDateTime FirstDate, TDateTime LastDate, TChartPeriodicity Periodicity, int Interval,
                        bool Reset) override
    {
        ++requests;
        // The values are assigned by position, so they must stay in the order of the fields of
        // TRequest. Only the latest request is kept, while the counter above goes on rising.
        request = {Provider, Symbol, RealTime, MaxBars, FirstDate, LastDate, Periodicity, Interval, Reset};
    }
    int symbolsSet = 0;
    void SetSymbol(const std::string&, const std::string&) override { ++symbolsSet; }
};

// A plotted object that draws a polyline of its values across the plot.
class TTestGraphics : public TCustomChartGraphics {
public:
    explicit TTestGraphics(QObject* Owner, TColor Color = clBlue) : TCustomChartGraphics(Owner), color(Color) {}
    TColor color;
    std::vector<double> values{20, 35, 30, 55, 50, 70, 65, 80};
    int selectionDraws = 0;

    QString GetCaption() const override { return objectName(); }
    void GetValueRange(double& Min, double& Max, TDateTime, TDateTime) override
    {
        // A fixed range whatever the values are, so a value's height in the plot does not depend
        // on the others. Values put in by a test should lie between 0 and 100.
        Min = 0;
        Max = 100;
    }
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime, TDateTime, TChartAxis* Axis,
               TDateAxis*) override
    {
        // The pass number is used as a paint mode, which decides how the colour is changed for
        // that kind of output.
        Canvas.setPen(QPen(ColorToQColor(ColorForPaintMode(color, static_cast<TPaintMode>(Pass))), 2));
        // The points are spread evenly over the width: eight values across 700 pixels lie 100
        // apart. With fewer than two values the loop does not run, so n - 1 is never a divisor of
        // zero.
        const int n = static_cast<int>(values.size());
        for (int i = 1; i < n; ++i)
            Canvas.drawLine(Rect.left() + (i - 1) * Rect.width() / (n - 1), Axis->ValueToY(values[i - 1]),
                            Rect.left() + i * Rect.width() / (n - 1), Axis->ValueToY(values[i]));
    }
    void DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime, TDateTime, TChartAxis*, TDateAxis*) override
    {
        ++selectionDraws;
        // A black square of 6 by 6 pixels just inside the top left corner, easy to find in a
        // picture.
        Canvas.fillRect(Rect.left() + 2, Rect.top() + 2, 6, 6, Qt::black);
    }
};

class TTestTool : public TCustomChartTool {
public:
    using TCustomChartTool::TCustomChartTool;
};

class TTestHotPoint : public TChartToolHotPoint {
public:
    // The counter belongs to the caller and must outlive the hot point. In return it can still be
    // read after the hot point is gone.
    TTestHotPoint(TCustomChartTool* Tool, int* Restored) : TChartToolHotPoint(Tool), restored(Restored) {}
    void Restore() override { ++*restored; }
    int* restored;
};

// A chart with a price series on a fake source, in its own pane.
struct SeriesChart {
    QApplication* app = ChartApp(); // before the first widget
    std::unique_ptr<TOrvelChart> chart = std::make_unique<TOrvelChart>();
    TFakeDataSource* source = nullptr;
    TMainChart* series = nullptr;

    explicit SeriesChart(TChartPeriodicity maxPeriodicity = cpIntraday)
    {
        // The handler is in place before the series is created, so it is there whenever a source
        // is asked for. It keeps this, so the struct must not be moved. Each call replaces source,
        // which then means the newest one made.
        chart->OnCreateChartDataSource = [this, maxPeriodicity](QObject*, TChartDataSource*& ds) {
            source = new TFakeDataSource;
            source->maxPeriodicity = maxPeriodicity;
            ds = source;
        };
        series = new TMainChart(chart.get());
        chart->SetMainChart(series);
        series->SetWindow(chart->AddWindow(false));
        // The whole history the source holds, not only its newest 500 bars.
        series->SetLastBars(INT32_MAX);
    }

    // Bars at these dates (close 10 + index), loaded from FromDate on.
    void Load(const std::vector<TDateTime>& dates, TDateTime FromDate = -1)
    {
        // The old bars are replaced, not added to. The bar with index 2 opens at 12, closes at
        // 12.5, has a high of 13 and a low of 11, and a volume of 100.
        source->bars.clear();
        for (size_t i = 0; i < dates.size(); ++i)
            source->bars.push_back({dates[i], 10.0 + i, 10.5 + i, 11.0 + i, 9.0 + i, 100});
        // The default of -1 is negative, which EnumBars takes as the whole history. A real date
        // stands for an update that brings only the bars from there on.
        source->DoDataLoaded(FromDate);
    }

    std::vector<TDateTime> Slots() const
    {
        // Copies the dates of the date axis in order, so a test can compare them with the expected
        // list in one step.
        std::vector<TDateTime> slotDates;
        for (int i = 0; i < chart->DateAxis()->GetDateCount(); ++i)
            slotDates.push_back(chart->DateAxis()->GetDate(i));
        return slotDates;
    }
};
