/*
 * Checks how a price series turns its source's bars and quote into caption pieces, hints, value
 * markers and cross alerts, and how it reacts to reloads and to settings of its own. Each test
 * builds a fresh chart from the shared fakes, changes the fake source's fields, and then calls
 * DoDataLoaded where bars were changed, since the series works on what was last delivered. The
 * caption tests share CaptionChart, with its three known closes. The alert tests share AlertChart,
 * which puts a global handler in place for its own lifetime, so only one may be alive at a time.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"

#include "platform/Stream.h"

#include <QDate>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <map>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Three daily bars, closes 10.5, 11.5 and 12.5 (or falling when asked).
struct CaptionChart : SeriesChart {
    explicit CaptionChart(bool falling = false)
    {
        chart->SetPeriodicity(cpDaily);
        std::vector<TDateTime> dates{EncodeDate(2022, 5, 2), EncodeDate(2022, 5, 3), EncodeDate(2022, 5, 4)};
        if (falling) {
            // The second price of each row is the close, so the closes run 12.5, 11.5, 10.5 and
            // the last net change is -1, the mirror of the rising chart's +1.
            source->bars = {{dates[0], 12, 12.5, 13, 12, 100},
                            {dates[1], 11, 11.5, 12, 11, 100},
                            {dates[2], 10, 10.5, 11, 10, 100}};
            // The bars were written straight into the source, so they have to be announced before
            // the series can show them.
            source->DoDataLoaded(-1);
        } else {
            Load(dates);
        }
    }
    QString Text() const
    {
        // Joins the pieces with nothing between them, so the blanks in the expected texts belong
        // to the pieces themselves, as in " C=12.5".
        QString text;
        for (const auto& piece : series->CaptionPieces(pmScreen))
            text += piece.Text;
        return text;
    }
    // The colour of the piece that starts with Start.
    TColor ColorOf(const QString& Start) const
    {
        for (const auto& piece : series->CaptionPieces(pmScreen))
            if (piece.Text.startsWith(Start))
                return piece.Color;
        // clNone answers both for a piece without a colour of its own and for a text that no piece
        // starts with.
        return clNone;
    }
};

} // namespace

// Runs a table of setups against the whole caption. With closes 11.5 and 12.5 the net is 1 and the
// change 1 / 11.5 = 8.70%; with a quote's previous close of 13 they become -0.5 and -0.5 / 13 =
// -3.85%.
TEST(ChartSeries, CaptionPiecesByFieldsAndQuote)
{
    // Built with the default locale, as the volume below is, so that the expected text holds on
    // machines with other regional settings. The leading blank is part of the date's piece.
    const QString day = QStringLiteral(" ") + QLocale().toString(QDate(2022, 5, 4), QLocale::ShortFormat);
    // Open, high, low and volume are asked for here, yet the first case expects none of them: they
    // show only once the quote supplies them. They also come after the change, so the order of the
    // bits is not the order of the text.
    const TCaptionFields standard = CaptionBit(cfSymbol) | CaptionBit(cfDate) | CaptionBit(cfOpen) |
                                    CaptionBit(cfHigh) | CaptionBit(cfLow) | CaptionBit(cfClose) | CaptionBit(cfNet) |
                                    CaptionBit(cfChange) | CaptionBit(cfVolume);
    struct Case {
        const char* why;
        std::function<void(CaptionChart&)> setup;
        QString want;
    };
    // An empty wanted text does not mean an empty caption. It marks the intraday case, where only
    // the absence of a percent sign is tested.
    const Case cases[] = {
        {"daily bars: the previous close is the reference", [](CaptionChart&) {}, "TEST" + day + " C=12.5 1 +8.70%"},
        {"symbol, description and periodicity",
         [](CaptionChart& c) {
             c.chart->SetCaptionFields(CaptionBit(cfSymbol) | CaptionBit(cfDescription) | CaptionBit(cfPeriodicity));
         },
         "(TEST) Test symbol-Daily"},
        {"only the periodicity has no dash",
         [](CaptionChart& c) { c.chart->SetCaptionFields(CaptionBit(cfPeriodicity)); }, "Daily"},
        {"the quote's previous close and last price win over the bars",
         [](CaptionChart& c) { c.source->previousClose = 13; }, "TEST" + day + " C=12.5 -0.5 -3.85%"},
        {"the day's open, high, low and volume of the quote",
         [](CaptionChart& c) {
             // 12.75 and 11.25 differ from the last bar's prices, so the text shows that the day's
             // figures come from the quote and not from the bar.
             c.source->quoteOpen = 12;
             c.source->quoteHigh = 12.75;
             c.source->quoteLow = 11.25;
             c.source->quoteVolume = 12345;
         },
         "TEST" + day + " C=12.5 1 +8.70% O=12 H=12.75 L=11.25 V=" + QLocale().toString(12345.0, 'f', 0)},
        {"intraday bars have no reference", [](CaptionChart& c) { c.chart->SetPeriodicity(cpIntraday); }, QString()},
        {"a quote not loaded yet", [](CaptionChart& c) { c.source->quoteLoaded = false; },
         "TEST (Loading...)" + day + " C=12.5 1 +8.70%"},
        {"no bars while loading",
         [](CaptionChart& c) {
             // With no bars left, the data state alone picks the words in brackets: 0 gives the
             // loading text, and 2, in the next case, the one for no information. The delivery
             // after clear() is what empties the series.
             c.source->dataState = 0;
             c.source->bars.clear();
             c.source->DoDataLoaded(-1);
         },
         "TEST (Loading...)"},
        {"no bars and no information",
         [](CaptionChart& c) {
             c.source->dataState = 2;
             c.source->bars.clear();
             c.source->DoDataLoaded(-1);
         },
         "TEST (No information available)"},
    };
    for (const Case& k : cases) {
        CaptionChart c;
        // Set before the case's own setup runs, so that a setup can replace the fields with its
        // own choice.
        c.chart->SetCaptionFields(standard);
        k.setup(c);
        if (k.want.isEmpty())
            EXPECT_FALSE(c.Text().contains(QStringLiteral("%"))) << k.why;
        else
            EXPECT_EQ(c.Text(), k.want) << k.why;
    }
}

// A price file holds single-precision numbers: a close of 2238.06 reads
// back as 2238.0601, whose last decimal a scale of ten-thousandths would show.
TEST(ChartSeries, CaptionPricesCarryNoSinglePrecisionNoise)
{
    CaptionChart c;
    c.chart->SetCaptionFields(CaptionBit(cfClose) | CaptionBit(cfHigh));
    c.source->priceScale = ps10000th;
    // Tells the series that the numbers came from floats. The value alone cannot tell, because the
    // same 2238.0601 from a source of doubles has to be shown in full.
    c.source->singlePrices = true;
    c.source->quoteHigh = double(float(2240.37));
    // Only the close is changed in the bar; the high in the expected text is the quote's, set the
    // line before.
    c.source->bars.back().close = double(float(2238.06));
    c.source->DoDataLoaded(-1);
    EXPECT_EQ(c.Text().toStdString(), " C=2238.06 H=2240.37");
}

// A price is shown with every digit its source stored, from a source of
// doubles and from a price file's floats alike, in the caption, the hint
// and the last-value tag; only the float's own noise goes.
TEST(ChartSeries, PricesShowEveryDigitTheirSourceStored)
{
    // Near 102345 floats lie 1/128 apart. 102345.67 rounds to the float 102345.671875, but cut off
    // it becomes 102345.6640625, handed on as 102345.6641; both must read 102345.67. 102345.668
    // lies between the two floats, so it stays as it is. 7168.0522 also stays, because no price
    // with three decimals leads to that float.
    struct Case {
        const char* why;
        bool single;
        double close;
        const char* text;
    } cases[] = {
        {"eight digits of a double", false, 102345.67, "102345.67"},
        {"eight digits of a price file's float", true, double(float(102345.67)), "102345.67"},
        {"a double keeps what a float would lose", false, 102345.6789, "102345.6789"},
        {"a price file's float noise goes", true, double(float(2238.06)), "2238.06"},
        {"a double that a float holds is still a double's", false, double(float(2238.06)), "2238.0601"},
        {"a float of a price file as the local feed hands it on", true, 102345.6641, "102345.67"},
        {"a value of a price file that no float gives is as it is", true, 102345.668, "102345.668"},
        {"a price file's whole million", true, double(float(1234567.0)), "1234567"},
        {"a price file's 527.19 as the local feed hands it on", true, 527.1899, "527.19"},
        {"a price file's 7168.0522 as the local feed hands it on", true, 7168.0522, "7168.0522"},
    };
    for (const Case& k : cases) {
        CaptionChart c;
        c.chart->SetCaptionFields(CaptionBit(cfClose));
        c.source->priceScale = ps10000th;
        // The series' own scale wins over the source's, so both are set to four decimals. A
        // coarser scale could hide the very digits under test.
        c.series->SetPriceScale(ps10000th);
        c.source->singlePrices = k.single;
        TFakeBar& last = c.source->bars.back();
        // All four prices get the same value, so the bar stays consistent and the crosshair,
        // placed at the close, points at a price within the bar.
        last.open = last.high = last.low = last.close = k.close;
        c.source->DoDataLoaded(-1);
        EXPECT_EQ(c.Text().toStdString(), std::string(" C=") + k.text) << k.why;
        // The hint is split into lines and one whole line must match. A search within the text
        // would also accept 102345.6719 where 102345.67 is wanted.
        const QStringList hint = c.series->GetHint(last.date).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(hint.contains(QStringLiteral("Close: ") + k.text)) << k.why << ": " << hint.join("|").toStdString();
        QString crosshair;
        c.chart->GetHintText(crosshair, k.close, last.date);
        EXPECT_TRUE(crosshair.split(QStringLiteral("\r\n")).contains(QStringLiteral("   C: ") + k.text))
            << k.why << ": the crosshair's hint " << crosshair.toStdString();
        std::vector<TValueMarker> markers;
        c.series->AddValueMarkers(markers);
        // Stops the test here when the count is wrong, since the next line reads the first marker.
        ASSERT_EQ(markers.size(), 1u) << k.why;
        EXPECT_EQ(markers[0].SinglePrecision, k.single) << k.why << ": the tag reads the value as its source stored it";
    }
}

// The net change is computed from the prices as stored and rounded to the
// decimals they show, not the difference of two floats' noise.
TEST(ChartSeries, TheCaptionsNetChangeIsRoundedToThePricesDecimals)
{
    // 102345.6719 - 100352.0234 is 1993.6485, which has to show as 1993.65 because the prices show
    // two decimals. In the last case 11.5 shows one decimal and 10.25 two, and the change keeps
    // two: rounding to the last price's decimals alone would lose the 5 of 1.25.
    struct Case {
        const char* why;
        bool single;
        double previous, close;
        const char* text;
    } cases[] = {
        {"a price file's eight digits as the local feed hands them on", true, 100352.0234, 102345.6719,
         " C=102345.67 1993.65"},
        {"truncated floats of a price file", true, 100352.0156, 102345.6641, " C=102345.67 1993.65"},
        {"three-digit prices of a price file", true, 520.05, 527.1899, " C=527.19 7.14"},
        {"a fall in doubles", false, 102345.67, 100352.02, " C=100352.02 -1993.65"},
        {"a change with fewer decimals than the prices", false, 10.25, 11.5, " C=11.5 1.25"},
    };
    for (const Case& k : cases) {
        CaptionChart c;
        c.chart->SetCaptionFields(CaptionBit(cfClose) | CaptionBit(cfNet));
        c.source->priceScale = ps10000th;
        c.series->SetPriceScale(ps10000th);
        c.source->singlePrices = k.single;
        // Bar 1 is the reference and bar 2 the last bar. No quote price is set, so the net change
        // comes from these two closes.
        c.source->bars[1].close = k.previous;
        c.source->bars[2].close = k.close;
        c.source->DoDataLoaded(-1);
        EXPECT_EQ(c.Text().toStdString(), k.text) << k.why;
    }
}

// Compares a rising and a falling chart by piece. The piece at index 1 is the date, which takes
// the contrasting colour of the pane rather than one that follows the price.
TEST(ChartSeries, CaptionColoursFollowTheNetChange)
{
    // On a black pane, where the up colour shows.
    CaptionChart rising;
    rising.chart->SetColor(clBlack);
    EXPECT_EQ(rising.ColorOf(QStringLiteral("TEST")), rising.series->UpColor());
    EXPECT_EQ(rising.ColorOf(QStringLiteral(" C=")), rising.series->UpColor());
    EXPECT_EQ(rising.series->CaptionPieces(pmScreen).at(1).Color, ContrastColor(rising.chart->Color()))
        << "the date in the contrasting colour";

    CaptionChart falling(true);
    falling.chart->SetColor(clBlack);
    // The reference is the previous close of 11.5, so an open of 11 lies below it and turns red by
    // its own comparison, apart from the net change.
    falling.source->quoteOpen = 11;
    EXPECT_EQ(falling.ColorOf(QStringLiteral(" C=")), clRed) << "a negative net is red";
    EXPECT_EQ(falling.ColorOf(QStringLiteral(" -1")), clRed);
    EXPECT_EQ(falling.ColorOf(QStringLiteral(" O=")), clRed) << "opened below the previous close";

    // Hands over a set with the captions option alone, which switches the coloured captions off
    // while the caption itself stays.
    falling.chart->SetViewOptions(ViewBit(voShowCaptions));
    EXPECT_EQ(falling.ColorOf(QStringLiteral("TEST")), clNone) << "without colours: the pane's font colour";
    EXPECT_EQ(falling.series->CaptionPieces(pmPrintBlack).at(1).Color, clBlack) << "black print has no colour";
}

// The up colour (bright green) on a white pane or on paper gives way to
// black, as the axis labels do; red stays, readable on white; on a black
// pane the colours stay.
TEST(ChartSeries, CaptionColoursGiveWayWhereTheGroundWouldSwallowThem)
{
    // What counts is the ground the text really lands on: a black chart printed in colour goes on
    // white paper, so its caption needs the same black as a white pane's.
    const struct {
        const char* why;
        TColor ground;
        TPaintMode mode;
        bool falling;
        TColor symbol, close;
    } cases[] = {
        {"a white pane", clWhite, pmScreen, false, clBlack, clBlack},
        {"a white chart printed", clWhite, pmPrintLight, false, clBlack, clBlack},
        {"a black chart printed in colour on white paper", clBlack, pmPrintColor, false, clBlack, clBlack},
        {"red on a white pane", clWhite, pmScreen, true, clBlack, clRed},
        {"a black pane keeps the colours", clBlack, pmScreen, false, MakeColor(0x00FF00), MakeColor(0x00FF00)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        CaptionChart c(k.falling);
        c.chart->SetColor(k.ground);
        std::map<QString, TColor> colors;
        // The key is the text before the equals sign, so " C=12.5" is found as " C" whatever the
        // price. A piece without that sign, such as the symbol, is its own key.
        for (const auto& piece : c.series->CaptionPieces(k.mode))
            colors[piece.Text.section('=', 0, 0)] = piece.Color;
        EXPECT_EQ(colors["TEST"], k.symbol);
        EXPECT_EQ(colors[" C"], k.close);
    }
}

// Delivers parts of the data again from a given date and checks which bars are kept, replaced or
// dropped. The steps build on each other, so their order matters.
TEST(ChartSeries, BarsDeliveredAgainReplaceTheTail)
{
    SeriesChart c;
    c.chart->SetPeriodicity(cpDaily);
    const TDateTime d0 = EncodeDate(2022, 1, 3);
    c.Load({d0, d0 + 1, d0 + 2, d0 + 3});
    c.source->bars[3].close = 99;
    c.source->DoDataLoaded(d0 + 2);
    ASSERT_EQ(c.series->GetBarCount(), 4);
    EXPECT_EQ(c.series->GetValue(3, 3), 99) << "the last bar is replaced";
    // From here the source also gives the bar just before the requested date. The changed bar 1 is
    // dated d0 + 1 and the delivery starts at d0 + 2, so the series must overwrite that bar and
    // not add it a second time, which would make five bars.
    c.source->inclusive = true;
    c.source->bars[1].close = 50;
    c.source->DoDataLoaded(d0 + 2);
    ASSERT_EQ(c.series->GetBarCount(), 4);
    EXPECT_EQ(c.series->GetValue(1, 3), 50) << "the bar given again for the last kept date replaces it";
    c.source->inclusive = false;
    // Leaves d0 and d0 + 1 in the source and adds a bar at d0 + 1.5. The series still holds d0 + 2
    // and d0 + 3 from before, and both have to go: three bars remain, the last one dated d0 + 1.5.
    c.source->bars.resize(2);
    c.source->bars.push_back({d0 + 1.5, 1, 2, 3, 0.5, 100});
    c.source->DoDataLoaded(d0 + 1);
    ASSERT_EQ(c.series->GetBarCount(), 3) << "a bar for an earlier date drops every later bar";
    EXPECT_EQ(c.series->GetDate(2), d0 + 1.5);
    EXPECT_DOUBLE_EQ(c.series->Average(), (100.0 * 2 + 100) / 3);
}

namespace {

// A study line with given values at the series' last two bars.
class TAlertStudy : public TCustomChartGraphics, public IChartValuesProvider {
public:
    // Previous and Last are the line's values at the bar before the last and at the last bar.
    // lastDate has to be set before the values are asked for, because GetValueAt tells the two
    // apart by it.
    TAlertStudy(QObject* Owner, QString Name, double Previous, double Last, bool Level = false)
        : TCustomChartGraphics(Owner), name(std::move(Name)), previous(Previous), last(Last), level(Level)
    {
    }
    QString name;
    double previous, last;
    bool level;
    TEventsMode mode = emOnEveryTick;
    TDateTime lastDate = 0;

    // Answers every interface id with the values provider. The cast is needed because the class
    // has two bases: a plain this, passed through void*, need not point at the interface part.
    HRESULT QueryInterface(const TGUID&, void** Obj) override
    {
        *Obj = static_cast<IChartValuesProvider*>(this);
        return S_OK;
    }
    // There is no reference counting here: releasing an interface pointer never deletes the study,
    // whose lifetime is left to its owner.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return mode; }
    int GetValueCount() override { return 1; }
    QString GetValueName(int) override { return name; }
    uint8_t GetValueKind(int) override { return vkIndicatorLine; }
    // Every date other than lastDate gives the previous value, so the line is defined at any bar.
    double GetValueAt(int, TDateTime Date) override { return Date == lastDate ? last : previous; }
    bool IsLevel(int) override { return level; }
    void SetEventsMode(TEventsMode Value) override { mode = Value; }
};

// Collects the alerts of a chart whose last two closes are 11.5 and 12.5, the prices that the
// studies' values are chosen to cross or to miss.
struct AlertChart : SeriesChart {
    std::vector<TCrossAlert> alerts;
    AlertChart()
    {
        chart->SetPeriodicity(cpDaily);
        Load({EncodeDate(2022, 5, 2), EncodeDate(2022, 5, 3), EncodeDate(2022, 5, 4)}); // closes 11.5 then 12.5
        CrossAlertHandler = [this](const TCrossAlert& alert, int kind) {
            EXPECT_EQ(kind, 0);
            alerts.push_back(alert);
        };
    }
    // The handler is global and its lambda holds this object's address, so it has to be cleared
    // before the object goes. Otherwise a later alert would write into a destroyed vector.
    ~AlertChart() { CrossAlertHandler = nullptr; }
    // Puts a study on the series' own pane with the series as its source. It needs the three
    // loaded bars, as it takes the date of bar 2 as the last one. The chart is passed as owner, so
    // the tests do not delete the study.
    TAlertStudy* Study(const char* name, double previous, double last, bool level = false)
    {
        auto* study = new TAlertStudy(chart.get(), QString::fromLatin1(name), previous, last, level);
        study->lastDate = series->GetDate(2);
        study->SetSource(0, series);
        study->SetWindow(series->Window());
        return study;
    }
};

} // namespace

TEST(ChartSeries, CrossAlertsFireForEachCrossingPair)
{
    // A pair crosses when its order differs between the last two bars. The line going 12 to 11.8
    // is above 11.5 and then below 12.5, so it crosses; 10 to 11 stays below both closes. A level
    // of 12 does not move, yet the price passes it. Event 0 is a tick and 1 a new period.
    struct Case {
        const char* why;
        double previous, last;
        bool level;
        TEventsMode mode;
        uint8_t event;
        int want;
        const char* text;
    };
    const Case cases[] = {
        {"the price rises through the line: the line is named first, moving down", 12, 11.8, false, emOnEveryTick, 0, 1,
         "MA moving down"},
        {"the line rises through the price", 11, 13, false, emOnEveryTick, 0, 1, "MA moving up"},
        {"no crossing", 10, 11, false, emOnEveryTick, 0, 0, ""},
        {"a level against the price still counts", 12, 12, true, emOnEveryTick, 0, 1, "MA staying"},
        {"a new-period line on a tick", 12, 11.8, false, emOnNewPeriod, 0, 0, ""},
        {"a new-period line on a new period", 12, 11.8, false, emOnNewPeriod, 1, 1, "MA moving down"},
        {"a disabled line", 12, 11.8, false, emDisabled, 1, 0, ""},
    };
    for (const Case& k : cases) {
        AlertChart c;
        // Changes the mode after the study is attached and before the check, which is when the
        // mode has to count.
        c.Study("MA", k.previous, k.last, k.level)->mode = k.mode;
        c.series->CheckCrossAlerts(k.event, nullptr);
        ASSERT_EQ(int(c.alerts.size()), k.want) << k.why;
        if (k.want) {
            EXPECT_EQ(c.alerts[0].Text, QString::fromLatin1(k.text)) << k.why;
            EXPECT_EQ(c.alerts[0].Name, QStringLiteral("MA")) << k.why;
            EXPECT_EQ(c.alerts[0].OtherName, "TEST") << k.why;
            // The alert carries the series' last close and the last bar's date, not the study's
            // value of 11.8 or 13.
            EXPECT_EQ(c.alerts[0].Price, 12.5) << k.why;
            EXPECT_EQ(c.alerts[0].Date, c.series->GetDate(2)) << k.why;
            EXPECT_EQ(c.alerts[0].MainChart, c.series) << k.why;
        }
    }
}

TEST(ChartSeries, CrossAlertsNeedAHandlerTwoBarsAndTheRestrictedProvider)
{
    {
        AlertChart c;
        // A goes 10 to 14, B 13 to 11 and the price 11.5 to 12.5, so all three pairs cross. Naming
        // one study limits the check to the two pairs it takes part in.
        TAlertStudy* a = c.Study("A", 10, 14);
        TAlertStudy* b = c.Study("B", 13, 11);
        c.series->CheckCrossAlerts(0, a);
        EXPECT_EQ(c.alerts.size(), 2u) << "A crosses the price and B; B against the price is not A's";
        c.alerts.clear();
        c.series->CheckCrossAlerts(0, b);
        EXPECT_EQ(c.alerts.size(), 2u) << "B crosses the price and A";
        c.alerts.clear();
        CrossAlertHandler = nullptr;
        c.series->CheckCrossAlerts(0, nullptr);
        EXPECT_TRUE(c.alerts.empty()) << "no handler, no test";
    }
    {
        AlertChart c;
        c.Study("MA", 12, 11.8);
        // The bars are cut only after the study is made, because Study reads the date of the third
        // bar.
        c.source->bars.resize(1);
        c.source->DoDataLoaded(-1);
        c.series->CheckCrossAlerts(0, nullptr);
        EXPECT_TRUE(c.alerts.empty()) << "one bar cannot cross";
    }
    {
        AlertChart c;
        TAlertStudy* study = c.Study("MA", 12, 11.8);
        study->mode = emOnNewPeriod;
        // The alerts are now driven by the source's own events instead of a direct check. The list
        // is not cleared in between, so the counts below add up: one from switching alerts on,
        // then a second from the new period.
        c.source->DoNewTick();
        EXPECT_TRUE(c.alerts.empty()) << "a tick is no new period";
        study->SetGenerateAlert(true);
        EXPECT_EQ(c.alerts.size(), 1u) << "switching alerts on runs the new-period test";
        c.source->DoNewPeriod();
        EXPECT_EQ(c.alerts.size(), 2u);
    }
}

TEST(ChartSeries, OwnPriceScaleMinMovementAndPointValueOverrideTheSource)
{
    SeriesChart c;
    c.source->priceScale = ps100th;
    EXPECT_EQ(c.series->GetPriceScale(), ps100th);
    EXPECT_EQ(c.series->MinMovement(), 0.01);
    EXPECT_EQ(c.series->BigPointValue(), 1);
    c.series->SetPriceScale(ps10th);
    c.series->SetMinMovement(0.05);
    c.series->SetBigPointValue(50);
    // The source's scale changes after the series got its own, which shows that the own value is
    // held and not merely set first.
    c.source->priceScale = ps1000th;
    EXPECT_EQ(c.series->GetPriceScale(), ps10th) << "the own scale holds";
    EXPECT_TRUE(c.series->PriceScaleChanged());
    EXPECT_EQ(c.series->MinMovement(), 0.05);
    EXPECT_EQ(c.series->BigPointValue(), 50);

    // Only values of their own are written.
    auto written = [&c](const char* name) {
        TMemoryStream stream;
        c.chart->SaveToStream(stream);
        std::string bytes(size_t(stream.GetSize()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), stream.GetSize());
        // Looks for the name as it lies in the stream, with its length in front (11 for
        // MinMovement, 13 for BigPointValue) and the byte 5 behind. This keeps a longer name that
        // contains the same letters from matching.
        return bytes.find(std::string(1, char(std::strlen(name))) + name + '\x05') != std::string::npos;
    };
    EXPECT_TRUE(written("MinMovement"));
    EXPECT_TRUE(written("BigPointValue"));
    // Clearing the changed flag is enough to give the value up: the source's scale of thousandths
    // shows through at once. The smallest movement returns to 0.01 even so, hence it does not
    // follow the scale.
    c.series->SetPriceScaleChanged(false);
    c.series->SetMinMovementChanged(false);
    c.series->SetBigPointValueChanged(false);
    EXPECT_EQ(c.series->GetPriceScale(), ps1000th) << "the source's scale again";
    EXPECT_EQ(c.series->MinMovement(), 0.01);
    EXPECT_EQ(c.series->BigPointValue(), 1);
    EXPECT_FALSE(written("MinMovement"));
    EXPECT_FALSE(written("BigPointValue"));
}

// The bars have to go as soon as loading begins, not when the new data arrives, and the chart has
// to be marked for repainting. The count of pending repaints is taken first, because only its
// growth proves that.
TEST(ChartSeries, AReloadStartsEmpty)
{
    SeriesChart c;
    c.chart->SetPeriodicity(cpDaily);
    c.Load({EncodeDate(2022, 5, 2), EncodeDate(2022, 5, 3)});
    ASSERT_EQ(c.series->GetBarCount(), 2);
    const int pending = c.chart->PendingInvalidations();
    c.source->DoDataLoading();
    EXPECT_EQ(c.series->GetBarCount(), 0);
    EXPECT_LE(c.chart->DateAxis()->GetDateCount(), c.chart->Margin()) << "at most the future slots are left";
    EXPECT_GT(c.chart->PendingInvalidations(), pending);
}

namespace {

// A study that puts one marker on its pane's value axis.
class TMarkerStudy : public TTestGraphics {
public:
    using TTestGraphics::TTestGraphics;
    // The value at which the marker sits, changed by the test between two paintings.
    double marker = 0;
    void AddValueMarkers(std::vector<TValueMarker>& Markers) const override
    {
        Markers.push_back({marker, clBlue, ps100th});
    }
};

} // namespace

// Paints the chart into an image and reads single pixels in the value axis to see which marker
// lies on top.
TEST(ChartSeries, StudyMarkersGoUnderThePriceMarker)
{
    SeriesChart c;
    c.chart->resize(500, 300);
    c.chart->SetPeriodicity(cpDaily);
    std::vector<TDateTime> dates;
    for (int i = 0; i < 30; ++i)
        dates.push_back(EncodeDate(2022, 5, 2) + i);
    c.Load(dates);
    auto* study = new TMarkerStudy(c.chart.get());
    study->SetWindow(c.series->Window());
    // Lays the chart out at its new size before anything is painted or converted between values
    // and pixels.
    c.chart->AlignControls();
    auto render = [&c] {
        QImage image(c.chart->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
        return image;
    };
    const double last = c.source->GetLast();
    const int x = c.chart->width() - 8; // inside the marker, right of its text
    // Both colours are opaque values, as are the pixels read from an RGB32 image, so they can be
    // compared whole.
    const QRgb red = ColorToQColor(c.series->DownColor()).rgb(), blue = QColor(Qt::blue).rgb();

    study->marker = last;
    QImage image = render();
    const int y = c.series->GetScaleAxis()->ValueToY(last);
    EXPECT_EQ(image.pixel(x, y - 1), red) << "the price marker lies over the study's at the same value";

    // Turns a pixel position back into a value, so the study's marker lands 40 pixels below the
    // price's and the two no longer overlap.
    study->marker = c.series->GetScaleAxis()->YToValue(y + 40);
    image = render();
    EXPECT_EQ(image.pixel(x, y + 40), blue) << "the study's marker where it lies alone";
    EXPECT_EQ(image.pixel(x, y - 1), red);

    // Switches off the price's marker and the study's alike, so both places tested above must lose
    // their colour.
    c.chart->SetDisplaySwimmingBar(false);
    image = render();
    EXPECT_NE(image.pixel(x, y + 40), blue) << "no markers without the swimming bar";
    EXPECT_NE(image.pixel(x, y - 1), red);
}

// The header line ends at the price axis with a whole piece: a value is
// never drawn cut in half under the clip.
TEST(ChartSeries, TheHeaderEndsWithAWholePieceAtThePriceAxis)
{
    // Works on the series' painting alone, without the chart's layout: the painter's clip plays
    // the part of the price axis.
    CaptionChart c(false);
    const auto pieces = c.series->CaptionPieces(pmScreen);
    ASSERT_GT(pieces.size(), 2u);
    QImage image(600, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFontMetrics fm(painter.font());
    // The clip ends inside the third piece.
    const int cut = fm.horizontalAdvance(pieces[0].Text) + fm.horizontalAdvance(pieces[1].Text) +
                    fm.horizontalAdvance(pieces[2].Text) / 2;
    painter.setClipRect(QRect(0, 0, cut, 40));
    int x = 0;
    // DrawCaption moves x forward by what it drew, so x shows afterwards where the last whole
    // piece ended.
    c.series->DrawCaption(painter, x, 0, pmScreen);
    EXPECT_LE(x, cut) << "no piece runs under the axis";
    EXPECT_EQ(x, fm.horizontalAdvance(pieces[0].Text) + fm.horizontalAdvance(pieces[1].Text)) << "the whole ones show";
}
