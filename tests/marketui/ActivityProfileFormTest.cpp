// The activity profile window against the scripted feed: periods and letters
// of a fixed day at known cells, their colours (the HLS conversion checked
// against a table), live trades merged into today's profile, the properties
// dialog, and the window saved and read back.
#include "base/Conversions.h"
#include "base/VdfUtils.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvColorCombo.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/ActivityProfileForm.h"
#include "marketui/ActivityProfilePropForm.h"
#include "marketui/HlsColor.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"
#include "tests/Replaced.h"

#include <QComboBox>
#include <cmath>
#include <cstdint>
#include <QPushButton>
#include <fstream>
#include <sstream>

namespace {

// The multiplication sign, shown in place of a letter for bars outside the periods of the last
// day.
const QChar Cross(0xD7);

TDateTime At(int day, int h, int m, int s = 0)
{
    return EncodeDateTime(2026, 12, day, h, m, s, 0);
}

// A 30-minute bar is stamped with its end, so the one at 00:30 covers 00:00 to 00:30. Only the low
// and high matter to the profile tests; open and close just take the low.
THistoryData Bar(TDateTime end, double low, double high)
{
    THistoryData d{};
    d.DateTime = end;
    d.Low = low;
    d.High = high;
    d.Open = d.Close = low;
    d.Interval = 30;
    return d;
}

// A single trade: all four prices are the same, and the interval stays 0 from the initialisation.
THistoryData Trade(TDateTime t, double price, int64_t volume)
{
    THistoryData d{};
    d.DateTime = t;
    d.Open = d.High = d.Low = d.Close = price;
    d.Volume = volume;
    return d;
}

// Opens profile windows on the symbol ALPH and walks them through their load. The symbol has a
// scale of hundredths, so prices show to the cent, and is in UTC, so the times given are the times
// shown.
class ActivityProfileFormTest : public MarketWindowTest {
protected:
    ActivityProfileFormTest()
    {
        TSymbolInfo info = InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, tzUTC);
        Feed.SetInfo(info);
    }
    // Holds the static dialog hook at null during each test, so that opening a window does not
    // wait for a properties dialog.
    const TReplaced<decltype(TActivityProfileForm::RunProperties)> FNoDialog{TActivityProfileForm::RunProperties,
                                                                             nullptr};

    // A window on ALPH for the range, its symbol information delivered.
    std::unique_ptr<TActivityProfileForm> Open(TDateTime first, TDateTime last)
    {
        // The range is applied before the symbol is added, because the delivered symbol
        // information starts the request for bars. The window returned is at load state 1, waiting
        // for them.
        auto f = std::make_unique<TActivityProfileForm>();
        TAPFAttributes a;
        a.FirstDate = first;
        a.LastDate = last;
        f->ApplyAttributes(a, false);
        TSymbols symbols;
        TSymbol& s = symbols.Add();
        s.Ident = "ALPH";
        s.DataFeed = Feed.Name();
        f->AddSymbols(symbols);
        Deliver(f->Container());
        return f;
    }
    // The bars through the feed, then the trades as the trade history.
    void Load(TActivityProfileForm& f, const std::vector<THistoryData>& bars, const std::vector<THistoryData>& trades)
    {
        // Expects a window at load state 1. The bars bring it to 2, where the trade history is
        // requested with interval 0, and completing the trades brings it to 3. A failed ASSERT
        // leaves only this helper, not the calling test.
        Feed.History("ALPH", bars);
        Deliver(f.Container());
        ASSERT_EQ(f.LoadState(), 2);
        EXPECT_EQ(int(Feed.LastHistoryParams().Interval), 0) << "the trade history";
        for (const THistoryData& t : trades)
            f.ContainerReceiveHistory(t);
        f.ContainerHistoryCompleted();
        ASSERT_EQ(f.LoadState(), 3);
    }
    // Finds a row by its price as shown, so the text must have the scale's decimals, "100.00" and
    // not "100". Gives -1 if there is none. Row 0 is the highest price.
    static int RowOf(TActivityProfileForm& f, const QString& price)
    {
        for (int r = 0; r < f.RowCount(); ++r)
            if (f.CellText(r, 0) == price)
                return r;
        return -1;
    }
    // Joins the cells of a row from column 2 on, as column 0 is the price and column 1 the volume.
    // An empty cell becomes a dot, which keeps gaps and trailing cells visible.
    static QString Letters(TActivityProfileForm& f, int row)
    {
        QString s;
        for (int c = 2; c < f.ColumnCount(); ++c)
            s += f.CellText(row, c).isEmpty() ? QString(".") : f.CellText(row, c);
        return s;
    }
};

} // namespace

TEST_F(ActivityProfileFormTest, LettersNamePeriodsOfTheLastDayAtKnownCells)
{
    auto f = Open(At(13, 0, 0), LastSecondOfDay(At(14, 0, 0)));
    ASSERT_EQ(f->Periods().size(), 48u) << "a full day in 30-minute periods";
    // Periods are named by the minute at which they end, from 30 to 1440.
    EXPECT_EQ(f->Periods().front(), 30);
    EXPECT_EQ(f->Periods().back(), 1440);
    EXPECT_EQ(f->LoadState(), 1);
    // The load starts with 30-minute bars; trades are requested only after them.
    EXPECT_EQ(int(Feed.LastHistoryParams().Interval), 30);

    Load(*f,
         {Bar(At(13, 0, 0), 50, 150),     // ends at midnight of the first day: not loaded
          Bar(At(13, 10, 30), 100, 101),  // an earlier day
          Bar(At(14, 0, 30), 100, 100.5), // A
          Bar(At(14, 1, 0), 100.25, 101), // B
          Bar(At(14, 23, 30), 99, 100)},  // the 47th period
         {Trade(At(14, 0, 10, 5), 100, 300), Trade(At(14, 0, 10, 5), 100, 200), Trade(At(14, 0, 20), 100.25, 70),
          Trade(At(15, 0, 0, 1), 100, 999)}); // after the range
    EXPECT_EQ(f->InfoText(), "ALPH");

    // The rows are the prices that occur as a low, high or trade, not every cent between 99 and
    // 101. The dropped bar would have added 50 and 150.
    ASSERT_EQ(f->RowCount(), 5) << "99, 100, 100.25, 100.5 and 101; nothing from the dropped bar";
    EXPECT_EQ(f->CellText(0, 0), "101.00") << "highest first";
    EXPECT_EQ(f->CellText(4, 0), "99.00");
    const int r100 = RowOf(*f, "100.00");
    EXPECT_EQ(f->CellText(r100, 1), "500") << "two trades in one second";
    // The earlier day's bar, A and the 47th period reach 100, but B starts at 100.25. 23:30 is
    // minute 1410, and 1410 / 30 = 47, so its character is the 46th after A. Letters are packed to
    // the left without gaps.
    EXPECT_EQ(Letters(*f, r100), QString(Cross) + "A" + QChar(65 + 46));
    EXPECT_EQ(Letters(*f, RowOf(*f, "100.25")), QString(Cross) + "AB");
    EXPECT_EQ(f->CellText(RowOf(*f, "100.25"), 1), "70");
    // Only two bars reach 101 while the grid has three letter columns, so the trailing dot is cut
    // off.
    EXPECT_EQ(Letters(*f, RowOf(*f, "101.00")).left(2), QString(Cross) + "B");

    // Colour scale: other days light grey, period n at hue n x 240 / periods.
    EXPECT_EQ(f->CellLook(r100, 2).Background, QColor(0xEA, 0xEA, 0xEA));
    // A is period 0, so its hue is 0, a light red.
    EXPECT_EQ(f->CellLook(r100, 3).Background, QColor(255, 191, 191));
    EXPECT_EQ(f->CellLook(r100, 3).Text, QColor(Qt::black));

    // Hovering a bar marks its cells and the prices it covers.
    f->SetHover(r100, 3);
    const TAPFAttributes& a = f->Attributes();
    EXPECT_EQ(f->CellLook(r100, 1).Background, ColorToQColor(a.RowHighlightColor()));
    EXPECT_EQ(f->CellLook(RowOf(*f, "100.50"), 0).Background, ColorToQColor(a.BarHighlightColor()));
    EXPECT_EQ(f->CellLook(RowOf(*f, "101.00"), 0).Background, QColor(Qt::black)) << "not covered by the bar";
    EXPECT_EQ(f->CellLook(RowOf(*f, "100.50"), 3).Background, QColor(0x80, 0x80, 0x80)) << "the bar's other cell";
    EXPECT_EQ(f->HintText(),
              "Date: " + DateToStr(At(14, 0, 30)) + "\nInterval: 00:00 - 00:30\nHigh: 100.50\nLow: 100.00");
    f->SetHover(-1, -1);
    EXPECT_TRUE(f->HintText().isEmpty());
    const auto log = Feed.TakeLog();
    // The log was collected since the window was opened, so this covers the whole load.
    EXPECT_EQ(std::find(log.begin(), log.end(), "tick ALPH"), log.end())
        << "a range ending before today takes no live trades";
}

// A symbol the feed does not know (or whose information could not be read)
// is loaded all the same.
TEST_F(ActivityProfileFormTest, ASymbolTheFeedDoesNotKnowIsLoadedAllTheSame)
{
    Feed.AnswerUnknownInfo = true;
    // Built without the Open helper, which would put the known symbol in the window.
    TActivityProfileForm f;
    TSymbols symbols;
    TSymbol& s = symbols.Add();
    s.Ident = "NOSUCH";
    s.DataFeed = Feed.Name();
    f.AddSymbols(symbols);
    Deliver(f.Container());
    // State 1 means the bars are being waited for, so the missing information did not stop the
    // load.
    EXPECT_EQ(f.LoadState(), 1);
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "history NOSUCH"), log.end()) << "its bars are asked for";
}

TEST_F(ActivityProfileFormTest, PeriodsFollowTheSessionStart)
{
    TSymbolInfo info = InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, tzUTC);
    info.Session1Start = 570; // 09:30
    info.Session1End = 960;
    // Replaces the fixture's information and must come before Open, where it is delivered to the
    // window.
    Feed.SetInfo(info);
    auto f = Open(At(14, 0, 0), LastSecondOfDay(At(14, 0, 0)));
    // The session of 390 minutes has 13 half hours, and the bar that ends exactly at 09:30 has a
    // period of its own. That makes 14 letters: A for 09:30, B for 10:00 and so on to N for 16:00.
    // Bars before the session count as A, while those after it or on another day get the cross.
    const struct {
        const char* why;
        TDateTime barEnd;
        QChar letter;
    } cases[] = {
        {"the bar ending at the session start", At(14, 9, 30), 'A'},
        {"the first bar of the session", At(14, 10, 0), 'B'},
        {"before the session", At(14, 8, 0), 'A'},
        {"the last period", At(14, 16, 0), QChar('A' + 13)},
        {"after the session", At(14, 16, 30), Cross},
        {"another day", At(13, 10, 0), Cross},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f->PeriodLetter(c.barEnd), c.letter) << c.why;
}

TEST_F(ActivityProfileFormTest, TodaysProfileFollowsLiveTrades)
{
    // Taken from the real date, since only a range that ends today receives live trades.
    const TDateTime today = DateOf(::Now());
    auto f = Open(today, LastSecondOfDay(today));
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "tick ALPH"), log.end()) << "a range ending today is live";

    // Sends one live trade and delivers it at once. It then waits among the pending ticks until a
    // merge.
    auto live = [&](TDateTime t, double last, double volume) {
        Feed.Tick("ALPH", TickOf({{tfDateTime, t}, {tfLast, last}, {tfTradeVolume, volume}}));
        Deliver(f->Container());
    };
    const TDateTime tenOClock = today + 10.0 / 24;
    // One second after ten, while the window is still waiting for its bars.
    live(tenOClock + 1.0 / SecsPerDay, 20.5, 10); // during the load: kept
    Load(*f, {Bar(tenOClock, 20, 21)}, {Trade(tenOClock - 1.0 / 1440, 20.25, 5)});
    ASSERT_GE(RowOf(*f, "20.50"), 0) << "the trade of the load is merged at its end";
    EXPECT_EQ(f->CellText(RowOf(*f, "20.50"), 1), "10");
    EXPECT_EQ(f->PendingTicks().Ticks.Count(), 0);

    live(tenOClock + 5.0 / 1440, 22.12345, 7); // a new price in a new bar
    // The info line follows each trade at once, although the rows change only with the merge. The
    // price is shown to the cent, 22.12 for 22.12345.
    EXPECT_TRUE(f->InfoText().startsWith("ALPH  ")) << f->InfoText().toStdString();
    EXPECT_TRUE(f->InfoText().endsWith("L=22.12  V=7")) << f->InfoText().toStdString();
    EXPECT_LT(RowOf(*f, "22.12"), 0) << "merged every 3 seconds only";
    // Calls the timer's handler directly, so the test does not wait for the interval to pass.
    f->TimerTimer();
    const int row = RowOf(*f, "22.12");
    // Above the loaded high of 21, so it is the top row.
    ASSERT_EQ(row, 0);
    // The loaded bar ends at 10:00, and the later trades belong to the one ending at 10:30.
    EXPECT_EQ(f->Storage().Bars.Count(), 2) << "the trade made its own bar";
    EXPECT_TRUE(f->CellLook(row, 0).Bold) << "just traded";
    // Moves the fixture's own clock variable, not the ::Now() function used for the date. The row
    // is still bold after 1000 and no longer after 1600.
    Now += 1000;
    f->TimerPaintTimer();
    EXPECT_TRUE(f->CellLook(row, 0).Bold);
    Now += 600;
    f->TimerPaintTimer();
    EXPECT_FALSE(f->CellLook(row, 0).Bold);

    live(tenOClock + 6.0 / 1440, 20.5, 3); // a known price inside its bar
    f->TimerTimer();
    // The 10 from the trade kept during the load and the 3 just merged; the next trade makes it
    // 15.
    EXPECT_EQ(f->CellText(RowOf(*f, "20.50"), 1), "13");
    live(tenOClock + 7.0 / 1440, 20.4999999999, 2); // the same price with binary noise
    f->TimerTimer();
    EXPECT_EQ(f->CellText(RowOf(*f, "20.50"), 1), "15");
    // Looks at the row right below, where a separate row for the slightly lower price would stand.
    EXPECT_EQ(f->CellText(RowOf(*f, "20.50") + 1, 0), "20.25") << "no second row of 20.50";
}

// The rows are the prices as the symbol's price scale shows them (to the
// cent here): a price with binary noise or finer digits joins the row of
// the price it shows as, from the bars and from the trades alike.
TEST_F(ActivityProfileFormTest, APriceShownAlikeIsOneRow)
{
    auto f = Open(At(13, 0, 0), LastSecondOfDay(At(14, 0, 0)));
    Load(*f, {Bar(At(14, 10, 0), 101.3, 101.5)},
         {Trade(At(14, 9, 40), 101.30000000001, 5), Trade(At(14, 9, 41), 101.2999999999, 7),
          Trade(At(14, 9, 42), 101.4049, 2), Trade(At(14, 9, 43), 101.3951, 1)});
    QStringList rows, volumes;
    for (int r = 0; r < f->RowCount(); ++r) {
        rows << f->CellText(r, 0);
        volumes << f->CellText(r, 1);
    }
    // 101.4049 and 101.3951 both round to 101.40, and the two noisy prices to 101.30. No trade was
    // made at 101.50, which has a row because it is the bar's high.
    EXPECT_EQ(rows, QStringList({"101.50", "101.40", "101.30"}));
    EXPECT_EQ(volumes, QStringList({"0", "3", "12"}));
    // The bar ends at 10:00, minute 600, the 20th half hour of the day, and T is the 20th letter.
    EXPECT_EQ(Letters(*f, 1), "T") << "the bar covers the row between its low and high";
}

// Another symbol takes none of the old symbol's trades, neither those
// waiting to be merged nor those still on their way.
TEST_F(ActivityProfileFormTest, SwitchingTheSymbolLeavesTheOldSymbolsTradesBehind)
{
    const TDateTime today = DateOf(::Now());
    auto f = Open(today, LastSecondOfDay(today));
    const TDateTime tenOClock = today + 10.0 / 24;
    Load(*f, {Bar(tenOClock, 20, 21)}, {});
    const int row = RowOf(*f, "20.00");
    ASSERT_GE(row, 0);
    // Moves the pointer along the row until a cell gives a hint, so the test does not depend on
    // the column in which the bar is drawn.
    for (int c = 2; c < f->ColumnCount() && f->HintText().isEmpty(); ++c)
        f->SetHover(row, c);
    EXPECT_TRUE(f->HintText().contains("High: 21.00\nLow: 20.00")) << f->HintText().toStdString();
    Feed.Tick("ALPH", TickOf({{tfDateTime, tenOClock}, {tfLast, 20.5}, {tfTradeVolume, 5}}));
    Deliver(f->Container());
    // The first trade has been delivered and waits to be merged.
    ASSERT_EQ(f->PendingTicks().Ticks.Count(), 1);

    // Sent but not delivered, so this trade is still on its way when the symbol changes.
    Feed.Tick("ALPH", TickOf({{tfDateTime, tenOClock}, {tfLast, 20.75}, {tfTradeVolume, 5}}));
    TSymbols symbols;
    TSymbol& s = symbols.Add();
    s.Ident = "BETA";
    s.DataFeed = Feed.Name();
    f->AddSymbols(symbols);
    Deliver(f->Container());
    // The delivery after the switch gave the late trade its chance to arrive, so 0 means that it
    // was turned away and that the waiting one was cleared.
    EXPECT_EQ(f->PendingTicks().Ticks.Count(), 0);
    // The hovered bar belonged to the old symbol and went with it.
    EXPECT_TRUE(f->HintText().isEmpty());
}

TEST_F(ActivityProfileFormTest, ValuesBeyondWhatTheProfileCountsAreRefusedWhereTheyEnter)
{
    const TDateTime today = DateOf(::Now());
    auto f = Open(today, LastSecondOfDay(today));
    const TDateTime ten = today + 10.0 / 24;
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Each bar and trade below is refused; the first of each kind is taken.
    std::vector<THistoryData> bars{Bar(ten, 20, 21), Bar(ten, 20, 9.3e14), Bar(ten, -inf, 21),
                                   Bar(nan, 20, 21), Bar(inf, 20, 21),     Bar(3e6, 20, 21)};
    // A volume of INT64_MAX and one of -1 are refused too, although the field's type can hold
    // both.
    std::vector<THistoryData> trades{Trade(ten, 20.5, 5),  Trade(ten, 9.2e14, 5), Trade(ten, 20.5, INT64_MAX),
                                     Trade(ten, 20.5, -1), Trade(nan, 20.5, 5),   Trade(-inf, 20.5, 5)};
    // The refused values do not stop the load, which still has to reach its last state.
    Load(*f, bars, trades);
    EXPECT_EQ(f->Storage().Bars.Count(), 1);
    EXPECT_EQ(f->Storage().Ticks.Count(), 1);

    // The cases are compared with this count, so each shows that its own trade was not queued.
    const int pending = f->PendingTicks().Ticks.Count();
    struct TCase {
        const char* Why;
        TDateTime Time;
        // Live volumes come as doubles, so they can exceed the 64-bit integer they are kept in:
        // 9.3e18 is just above its limit of about 9.22e18.
        double Last, Volume;
    } cases[] = {
        {"a price whose decimals overflow", ten, 9.2e14, 1},
        {"an infinite price", ten, inf, 1},
        {"a volume beyond 64 bits", ten, 20.5, 9.3e18},
        {"an infinite volume", ten, 20.5, inf},
        {"an infinite time", inf, 20.5, 1},
        {"a time past 9999", 3e6, 20.5, 1},
    };
    for (const TCase& c : cases) {
        Feed.Tick("ALPH", TickOf({{tfDateTime, c.Time}, {tfLast, c.Last}, {tfTradeVolume, c.Volume}}));
        Deliver(f->Container());
        EXPECT_EQ(f->PendingTicks().Ticks.Count(), pending) << c.Why;
    }
    // Merging must not bring in anything either, so the one trade of the load remains.
    f->TimerTimer();
    EXPECT_EQ(f->Storage().Ticks.Count(), 1);
}

TEST_F(ActivityProfileFormTest, DialogAppliesColoursInPlaceAndReloadsForNewDates)
{
    auto f = Open(At(14, 0, 0), LastSecondOfDay(At(14, 0, 0)));
    Load(*f, {Bar(At(14, 10, 30), 10, 11)}, {});
    // Empties the log, so that any entry found later was caused by the dialog.
    Feed.TakeLog();
    TActivityProfilePropForm dialog(*f, f->Attributes());
    auto* apply = dialog.findChild<QPushButton*>("btnApply");
    // Nothing has been changed yet; choosing another paint type enables the button.
    EXPECT_FALSE(apply->isEnabled());
    dialog.findChild<QComboBox*>("cbxPaintType")->setCurrentIndex(TAPFAttributes::ctMonochrome);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(f->Attributes().PaintType, TAPFAttributes::ctMonochrome);
    EXPECT_EQ(f->CellLook(0, 2).Background, QColor(Qt::black));
    EXPECT_EQ(f->LoadState(), 3) << "no reload for a colour";
    EXPECT_TRUE(Feed.TakeLog().empty());

    // Changes the dialog's own attributes directly and not through a control, so Apply is called
    // in place of a click on the button.
    dialog.Attributes().FirstDate = At(13, 0, 0);
    dialog.Apply();
    EXPECT_EQ(f->LoadState(), 1) << "a new date reloads from the bars";
    // The old rows are gone as soon as the reload starts, before any new bar has arrived.
    EXPECT_EQ(f->RowCount(), 0);
    EXPECT_EQ(double(Feed.LastHistoryParams().Range.FromDate), At(13, 0, 0));
}

TEST_F(ActivityProfileFormTest, WorkspaceRoundTripKeepsSettingsAndSymbol)
{
    auto f = Open(At(13, 0, 0), LastSecondOfDay(At(14, 0, 0)));
    TAPFAttributes a;
    // Works on a copy, so the window sees the changes only when they are applied together.
    a.Assign(f->Attributes());
    a.PaintType = TAPFAttributes::ctGrayScale;
    a.SetBkgColor(MakeColor(0x203040));
    a.ShowGrid = false;
    f->ApplyAttributes(a, false);
    TMemoryStream stream;
    f->SaveToStream(stream);

    stream.SetPosition(0);
    TActivityProfileForm g;
    g.LoadFromStream(stream);
    // The reader must consume exactly what was written, or whatever follows the window in a shared
    // stream would be read from the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(g.Attributes().PaintType, TAPFAttributes::ctGrayScale);
    EXPECT_EQ(g.Attributes().GetBkgColor(), MakeColor(0x203040));
    EXPECT_FALSE(g.Attributes().ShowGrid);
    EXPECT_EQ(g.Attributes().FirstDate, At(13, 0, 0));
    EXPECT_EQ(g.Attributes().LastDate, LastSecondOfDay(At(14, 0, 0)));
    EXPECT_EQ(g.Ident(), "ALPH");
    EXPECT_EQ(g.DataFeed().toStdString(), Feed.Name());

    // A range of today is written as such and follows the calendar.
    TActivityProfileForm today;
    TMemoryStream todayStream;
    today.SaveToStream(todayStream);
    // Property names stand in the stream as plain text, so a search of the raw bytes tells whether
    // a date was written.
    const std::string bytes(reinterpret_cast<const char*>(todayStream.Memory()), size_t(todayStream.GetSize()));
    EXPECT_EQ(bytes.find("FirstDate"), std::string::npos);
    EXPECT_EQ(bytes.find("LastDate"), std::string::npos);
}

// The conversion matches a table made by a separate implementation of the
// published integer algorithm.
TEST(HlsColor, ConvertsAsTheTable)
{
    std::ifstream table(HV_TEST_DATA_DIR "/hls.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // A row is a kind and six numbers. For "rgb" the first three are red, green and blue and
        // the rest the expected hue, luminance and saturation; other rows go the opposite way.
        std::istringstream in(line);
        std::string kind;
        int a, b, c, x, y, z;
        in >> kind >> a >> b >> c >> x >> y >> z;
        ++rows;
        if (kind == "rgb") {
            // Red is the lowest byte of the colour value, then green, then blue.
            const THlsColor hls = ColorRGBToHLS(MakeColor(uint32_t(a | b << 8 | c << 16)));
            EXPECT_EQ((std::vector<int>{hls.Hue, hls.Luminance, hls.Saturation}), (std::vector<int>{x, y, z})) << line;
        } else {
            EXPECT_EQ(ColorHLSToRGB(a, b, c), MakeColor(uint32_t(x | y << 8 | z << 16))) << line;
        }
    }
    // A table without rows would otherwise pass without a single comparison.
    EXPECT_GT(rows, 0);
}

TEST(APFAttributes, HighlightColoursMoveTheLuminanceHalfOrAThirdTowardsTheOtherEnd)
{
    TAPFAttributes a;
    a.SetBkgColor(clBlack); // L 0 -> 120 and 80
    // Black and white have no hue of their own; the conversion gives them hue 160 with saturation
    // 0, and the highlight keeps both. Half of the way is 120 from either end, so the row colour
    // is the same for black and white, while a third gives 80 from black and 160 from white.
    EXPECT_EQ(a.RowHighlightColor(), ColorHLSToRGB(160, 120, 0));
    EXPECT_EQ(a.BarHighlightColor(), ColorHLSToRGB(160, 80, 0));
    a.SetBkgColor(MakeColor(0xFFFFFF)); // L 240 -> 120 and 160
    EXPECT_EQ(a.RowHighlightColor(), ColorHLSToRGB(160, 120, 0));
    EXPECT_EQ(a.BarHighlightColor(), ColorHLSToRGB(160, 160, 0));
}
