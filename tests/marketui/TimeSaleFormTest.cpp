// The times-and-sales window against the scripted feed: ticks, intraday and
// daily bars with live ticks folded in, ISO weeks against GNU date, the
// exchange's zone around daylight-saving changes against tzdata, the
// request dialog, and the window saved and read back byte for byte.
#include "base/XvTimeZone.h"
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "marketui/HistoryPropForm.h"
#include "marketui/TextTableModel.h"
#include "marketui/TimeSaleForm.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"
#include "tests/Replaced.h"

#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QImage>
#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimeZone>
#include <cmath>

namespace {

// Drives TTimeSaleForm through its whole course: a request, the history that answers it, then live
// ticks that start rows or fold into the last one. Open does the first two steps and returns a
// window ready for Tick; both deliver what they send before they return. An intraday request with
// interval 0 lists single trades, other requests list bars. Date rules, the table model and the
// request dialog are also tested on their own, with GNU date and the system's zone data as
// independent references for weeks and daylight saving.
class TimeSaleFormTest : public MarketWindowTest {
protected:
    TimeSaleFormTest() { Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, 35)); }
    // Stands in for the dialog and answers as if the user had accepted it, leaving the parameters
    // as they were passed.
    const TReplaced<decltype(THistoryPropForm::Run)> FRequestDialog{
        THistoryPropForm::Run, [](QWidget*, THistoryParams&, int&) { return true; }};

    // A window in GMT for the request, its history sent and completed.
    std::unique_ptr<TTimeSaleForm> Open(uint8_t periodicity, int interval, const std::vector<THistoryData>& bars,
                                        int zone = tzUTC)
    {
        auto f = std::make_unique<TTimeSaleForm>();
        // The request is filled in before StartRequest, which works from these fields.
        f->Data().Symbol = "ALPH";
        f->Data().DataFeed = QString::fromStdString(Feed.Name());
        f->Data().Params.Periodicity = periodicity;
        f->Data().Params.Interval = interval;
        f->Data().SelectedTimeZone = zone;
        f->StartRequest();
        // Delivering before the history is sent lets the window deal with the answers to its
        // request first; the second delivery then brings in the bars.
        Deliver(f->Container());
        Feed.History("ALPH", bars);
        Deliver(f->Container());
        return f;
    }
    // Volumes left at NAN are not flagged in the tick at all, which differs from sending 0.
    void Tick(TTimeSaleForm& f, TDateTime time, double last, double tradeVolume = NAN, double total = NAN)
    {
        TTickData t = TickOf({{tfDateTime, time}, {tfLast, last}});
        if (!std::isnan(tradeVolume))
            t.TradeVolume = tradeVolume, t.Flags |= tfTradeVolume;
        if (!std::isnan(total))
            t.TotalVolume = total, t.Flags |= tfTotalVolume;
        Feed.Tick("ALPH", t);
        Deliver(f.Container());
    }
    static THistoryData Bar(TDateTime time, double open, double close, int64_t volume, uint8_t periodicity)
    {
        // High and low are taken from open and close, so a bar has no wicks: 10 and 10.5 give a
        // low of 10 and a high of 10.5. The last field is the bar's length in minutes, 1440 for a
        // day.
        return THistoryData{time,
                            open,
                            close,
                            std::max(open, close),
                            std::min(open, close),
                            volume,
                            0,
                            periodicity,
                            periodicity == hpDaily ? 1440 : 5};
    }
    // A TDateTime counts days, with the time of day as the fraction. So day + At(...) is a moment
    // of that day, and day + 1 the same moment on the next.
    const TDateTime day = EncodeDate(2024, 3, 5);
    static TDateTime At(int h, int m, int s) { return EncodeTime(h, m, s, 0); }
};

TEST_F(TimeSaleFormTest, IntradayTicksStartABarAtTheEndOfItsIntervalOrFoldIntoIt)
{
    auto f = Open(hpIntraday, 5, {Bar(day + At(10, 0, 0), 10, 10.5, 100, hpIntraday)});
    ASSERT_EQ(f->List().rowCount(), 1);
    // The subscription must be the last request logged: ticks that came before the history was
    // complete would have no bar to fold into.
    EXPECT_EQ(Feed.TakeLog().back(), "tick ALPH") << "ticks follow the completed history";
    struct TStep {
        const char* Why;
        TDateTime Time;
        double Last;
        int Rows;
        QString BarTime;
        QString Close, High, Low, Volume;
    };
    // A bar carries the time of its end, and that moment already belongs to the next one. With
    // five minutes, 10:02:30 and 10:04:59 both go to the bar of 10:05:00, whose low falls to 9.5
    // and whose volume grows to 7 + 7 = 14, while 10:05:00 itself opens the bar of 10:10:00.
    const TStep steps[] = {
        {"a tick after the bar's end starts the next", day + At(10, 2, 30), 11, 2, "10:05:00", "11", "11", "11", "7"},
        {"a tick inside folds in", day + At(10, 4, 59), 9.5, 2, "10:05:00", "9.5", "11", "9.5", "14"},
        {"a tick on the end starts the next", day + At(10, 5, 0), 10, 3, "10:10:00", "10", "10", "10", "7"},
    };
    for (const TStep& s : steps) {
        Tick(*f, s.Time, s.Last, 7);
        const int row = f->CurrentBarRow();
        EXPECT_EQ(f->List().rowCount(), s.Rows) << s.Why;
        EXPECT_EQ(f->Cell(row, TTimeSaleForm::ColTime), s.BarTime) << s.Why;
        EXPECT_EQ(f->Cell(row, TTimeSaleForm::ColClose), s.Close) << s.Why;
        EXPECT_EQ(f->Cell(row, TTimeSaleForm::ColHigh), s.High) << s.Why;
        EXPECT_EQ(f->Cell(row, TTimeSaleForm::ColLow), s.Low) << s.Why;
        EXPECT_EQ(f->Cell(row, TTimeSaleForm::ColVolume), s.Volume) << s.Why;
    }
    // This bar opened at 11 and its last price is 9.5; 2 is the value for a fall.
    EXPECT_EQ(f->RowDirection(1), 2) << "a bar's direction is its last against its open";
    EXPECT_TRUE(f->ListDelegate().CellStyle(f->List().index(2, TTimeSaleForm::ColDate)).Text.startsWith(QChar(0xBB)))
        << "the current bar is marked";
    // The time lies inside the bar of 10:10:00, so the tick would fold in if its price counted.
    Tick(*f, day + At(10, 6, 0), 0);
    EXPECT_EQ(f->Cell(2, TTimeSaleForm::ColClose), "10") << "a zero price is no value";
}

TEST_F(TimeSaleFormTest, TicksAreRowsColouredAgainstThePreviousTrade)
{
    // Interval 0 makes the rows single trades. A trade has one price, so the open column is hidden
    // and the close column is headed "Last".
    auto f = Open(hpIntraday, 0, {});
    EXPECT_TRUE(f->TreeList()->isColumnHidden(TTimeSaleForm::ColOpen));
    EXPECT_EQ(f->List().headerData(TTimeSaleForm::ColClose, Qt::Horizontal).toString(), "Last");
    // The fraction is there to show rounding: 100.6 becomes 101, not 100.
    Tick(*f, day + At(9, 30, 0), 10, 100.6);
    Tick(*f, day + At(9, 30, 1), 10, 5);
    Tick(*f, day + At(9, 30, 2), 10.25);
    Tick(*f, day + At(9, 30, 3), 10);
    ASSERT_EQ(f->List().rowCount(), 4);
    EXPECT_EQ(f->Cell(0, TTimeSaleForm::ColVolume), "101") << "volumes are whole numbers";
    EXPECT_EQ(f->Cell(2, TTimeSaleForm::ColVolume), "0") << "a missing volume counts as 0";
    const TGridColorScheme& s = f->Data().ColorScheme;
    // Asks the delegate, since the colour is worked out for display and is not part of the cell's
    // text.
    auto colour = [&](int row) {
        return f->ListDelegate().CellStyle(f->List().index(row, TTimeSaleForm::ColClose)).TextColor;
    };
    // Each row is compared with the one before it: 10 after 10 is unchanged, 10.25 after 10 is up,
    // 10 after 10.25 is down.
    EXPECT_EQ(colour(1), ColorToQColor(s.CanvasPattern.UnchangedColor));
    EXPECT_EQ(colour(2), ColorToQColor(s.CanvasPattern.MoveUpColor));
    EXPECT_EQ(colour(3), ColorToQColor(s.CanvasPattern.MoveDownColor));
    // Sent through the feed itself, because the helper Tick always uses ALPH.
    Feed.Tick("OTHER", TickOf({{tfLast, 99}, {tfBid, 98}}));
    Deliver(f->Container());
    EXPECT_EQ(f->List().rowCount(), 4) << "another symbol's tick reaches only the strip";

    // The strip's button jumps to the newest trade.
    f->TreeList()->selectionModel()->select(f->List().index(0, 0), QItemSelectionModel::Select);
    auto* newest = f->findChild<QAbstractButton*>("btnNewest");
    ASSERT_TRUE(newest);
    newest->click();
    EXPECT_EQ(f->TreeList()->currentIndex().row(), 3);
    EXPECT_FALSE(f->TreeList()->selectionModel()->isRowSelected(0, {}));
}

// A flood of trades reaches the list as the newest trades of each round,
// the list keeps its newest rows, and it hears of each round once: one
// insertion, its current row moved once to the newest.
TEST_F(TimeSaleFormTest, AFloodOfTradesKeepsTheNewestRowsAndMovesTheListOncePerRound)
{
    auto f = Open(hpIntraday, 0,
                  {Bar(day + At(9, 0, 0), 10, 10, 1, hpIntraday), Bar(day + At(9, 0, 1), 10, 10, 1, hpIntraday)});
    ASSERT_EQ(f->TreeList()->currentIndex().row(), 1);
    // The spies are set up after the history is in, so they count what the flood causes and
    // nothing else.
    QSignalSpy inserted(&f->List(), &QAbstractItemModel::rowsInserted);
    QSignalSpy current(f->TreeList()->selectionModel(), &QItemSelectionModel::currentRowChanged);
    // 500 more than the window keeps of one round, so part of each round has to be left out.
    const int perRound = TTimeSaleForm::MaxRoundTrades + 500;
    // The whole quotient can fall short of the limit by a remainder. One round more makes up for
    // that and the second pushes old rows out for certain, the two history rows among them.
    const int rounds = TTimeSaleForm::MaxRows / TTimeSaleForm::MaxRoundTrades + 2;
    int n = 0;
    for (int round = 0; round < rounds; ++round) {
        // n runs on across the rounds and is sent as the trade's volume, which makes each row tell
        // which trade it came from.
        for (int i = 0; i < perRound; ++i, ++n)
            Feed.Tick("ALPH", TickOf({{tfDateTime, day + At(9, 30, 0)}, {tfLast, 100 + n % 7}, {tfTradeVolume, n}}));
        Deliver(f->Container());
        QCoreApplication::processEvents(); // the list follows when the event loop turns
    }
    const int rows = TTimeSaleForm::MaxRows;
    ASSERT_EQ(f->List().rowCount(), rows) << "the newest rows, the oldest dropped";
    EXPECT_EQ(f->Cell(rows - 1, TTimeSaleForm::ColVolume), QString::number(n - 1));
    // The last MaxRoundTrades rows must carry consecutive numbers up to n - 1, so the trades left
    // out of a round are its oldest, not its newest.
    EXPECT_EQ(f->Cell(rows - TTimeSaleForm::MaxRoundTrades, TTimeSaleForm::ColVolume),
              QString::number(n - TTimeSaleForm::MaxRoundTrades))
        << "a round's newest trades";
    EXPECT_EQ(f->CurrentBarRow(), rows - 1);
    // Thousands of trades per round must not become as many signals, since a view does work on
    // each of them.
    EXPECT_EQ(inserted.count(), rounds) << "one insertion a round";
    EXPECT_EQ(current.count(), rounds) << "the current row moved once a round";
    EXPECT_EQ(f->TreeList()->currentIndex().row(), rows - 1);
}

// Rows and cells written are told in one piece at a flush: the oldest past
// the limit dropped in one removal, new rows in one insertion, changed
// cells in one change, moved up with the rows dropped.
TEST(TextTableModel, AFlushTellsDropsInsertionsAndChangesOnce)
{
    TTextTableModel m({"A", "B"});
    m.SetMaxRows(3);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // Rows 0 and 1 are over the limit of 3 before any view has heard of them. The flush reports 2
    // dropped and tells of one insertion of three rows, beginning with the text "2".
    for (int i = 0; i < 5; ++i)
        m.SetText(m.AppendRow(), 0, QString::number(i));
    EXPECT_EQ(m.rowCount(), 0) << "held until the flush";
    EXPECT_EQ(m.Flush(), 2);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.Text(0, 0), "2");
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0) << "dropped before they were told";
    // Written to row 2 before the flush. The appended row is the fourth, so the oldest is dropped
    // and the changed cell is told as row 1; the old number would have a view repaint the wrong
    // row.
    m.SetText(2, 1, "x");
    m.SetText(m.AppendRow(), 0, "5");
    EXPECT_EQ(m.Flush(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index of the changed area. The assertion
    // above makes sure there is a signal to look into.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1) << "the changed row moved up by the row dropped";
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), "x");
    EXPECT_EQ(m.data(m.index(2, 0)).toString(), "5");
}

TEST_F(TimeSaleFormTest, SelectedRowsAreCopiedAsTextAndTheListIsPrintedInPages)
{
    auto f = Open(hpIntraday, 0, {});
    Tick(*f, day + At(9, 30, 0), 10, 100);
    Tick(*f, day + At(9, 30, 1), 10.5, 5);
    // A price as the feed sends it, in single precision: its cell holds
    // 152.690002441406, the grid shows it in the symbol's price scale.
    Tick(*f, day + At(9, 30, 2), double(152.69f), 7);
    // Checks the premise of the test: if the cell held the rounded text, the output below could
    // not show which of the two was used.
    ASSERT_NE(f->Cell(2, TTimeSaleForm::ColClose), "152.69");
    QItemSelectionModel* selection = f->TreeList()->selectionModel();
    selection->clearSelection();
    // Selected from the bottom up, so that the order of the copied lines has to come from the rows
    // and not from the selection.
    for (int row : {2, 0})
        selection->select(f->List().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    std::string text;
    f->GetClipboardText(text);
    const std::string date = f->Cell(0, TTimeSaleForm::ColDate).toStdString();
    // The fields each end in a semicolon and the lines in a carriage return and line feed. The
    // price scale of 1/100 gives two decimals, so 10 is copied as 10.00, and the hidden columns
    // leave no empty fields.
    EXPECT_EQ(text, date + ";09:30:00;10.00;100;\r\n" + date + ";09:30:02;152.69;7;\r\n")
        << "the texts shown in the visible columns of the selected rows, in order; the current bar's date unmarked";

    const TPrinted printed = PrintedTexts(*f);
    EXPECT_EQ(printed.Pages, 1) << "three rows fit one page";
    EXPECT_TRUE(printed.Texts.contains("152.69")) << printed.Texts.join('|').toStdString();
    EXPECT_TRUE(printed.Texts.contains("10.50"));
    // The unrounded cell text must not reach the paper, just as it does not reach the clipboard.
    EXPECT_FALSE(printed.Texts.contains(f->Cell(2, TTimeSaleForm::ColClose)));
}

TEST_F(TimeSaleFormTest, DailyBarsMatchRowsByTheDateTheyShowAndTakeTheTotalVolume)
{
    // The exchange is an hour east of GMT in winter: bars stamped 23:30 and
    // 00:30 GMT of the same exchange day fall on one row.
    Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, 95));
    // Opened without bars, so that the two below arrive together in one later answer and have to
    // be matched with each other.
    auto f = Open(hpDaily, 0, {}, tzExchange);
    // 23:30 GMT on the 4th is 00:30 on the 5th at the exchange, and 00:30 GMT is 01:30 on the 5th.
    // The later bar takes the row over: its volume is 300, not 100 + 300.
    Feed.History("ALPH",
                 {Bar(day - 1 + At(23, 30, 0), 10, 11, 100, hpDaily), Bar(day + At(0, 30, 0), 10, 12, 300, hpDaily)});
    Deliver(f->Container());
    ASSERT_EQ(f->List().rowCount(), 1) << "one exchange day, one row";
    EXPECT_EQ(f->Cell(0, TTimeSaleForm::ColClose), "12");
    EXPECT_EQ(f->Cell(0, TTimeSaleForm::ColVolume), "300");
    // Sends both volumes. The total replaces the row's 300, while adding the trade's 10 would give
    // 310.
    Tick(*f, day + At(12, 0, 0), 12.5, 10, 4000);
    EXPECT_EQ(f->List().rowCount(), 1);
    EXPECT_EQ(f->Cell(0, TTimeSaleForm::ColVolume), "4000") << "the day's total volume wins";
    // Noon GMT is early afternoon at the exchange, well away from midnight, so the new row comes
    // from the date alone.
    Tick(*f, day + 1 + At(12, 0, 0), 13, 10);
    EXPECT_EQ(f->List().rowCount(), 2) << "the next day starts a bar";
    EXPECT_FALSE(f->TreeList()->isColumnHidden(TTimeSaleForm::ColOpenInt));
}

TEST_F(TimeSaleFormTest, BarDatesOfWeeksQuartersMonthsAndYears)
{
    const TDateTime apr = EncodeDate(2003, 4, 17); // a Thursday
    // A week is named by its Monday, and the Monday before Thursday the 17th is the 14th.
    EXPECT_EQ(BarDateText(hpWeekly, apr), "14/04/2003");
    EXPECT_EQ(BarDateText(hpMonthly, apr), "04/2003");
    EXPECT_EQ(BarDateText(hpQuarterly, apr), "II.2003");
    EXPECT_EQ(BarDateText(hpQuarterly, EncodeDate(2003, 12, 31)), "IV.2003");
    EXPECT_EQ(BarDateText(hpYearly, apr), "2003");
    THistoryParams weekly{};
    weekly.Periodicity = hpWeekly;
    // The 28th of December 2020 is a Monday and the 3rd of January 2021 the Sunday after it.
    // Comparing calendar years would split this week in two; the next day starts a new one.
    EXPECT_TRUE(SameBar(weekly, EncodeDate(2020, 12, 28), EncodeDate(2021, 1, 3))) << "ISO week 53 of 2020";
    EXPECT_FALSE(SameBar(weekly, EncodeDate(2021, 1, 3), EncodeDate(2021, 1, 4)));
    EXPECT_EQ(PeriodicityText(THistoryParams{hpIntraday, 5, 0, 1, {}}), "Intraday 5");
}

TEST_F(TimeSaleFormTest, IsoWeeksAgreeWithGnuDateFrom1990To2040)
{
    QByteArray dates;
    std::vector<TDateTime> days;
    // Adding 1 goes to the next day, so the range is covered without a gap, leap days included.
    for (TDateTime d = EncodeDate(1990, 1, 1); d <= EncodeDate(2040, 12, 31); d += 1) {
        days.push_back(d);
        dates += DateTimeToQDateTime(d).date().toString(Qt::ISODate).toLatin1() + '\n';
    }
    QProcess date;
    // The option -f with a dash reads the dates from standard input, one a line. %G is the year
    // the ISO week belongs to, which can differ from the calendar year around New Year, and %V is
    // the week in two digits.
    date.start("date", {"-f", "-", "+%G-%V"});
    ASSERT_TRUE(date.waitForStarted());
    date.write(dates);
    // Ends the input; without it date would wait for more lines and the wait below would run out.
    date.closeWriteChannel();
    ASSERT_TRUE(date.waitForFinished(60000));
    const QList<QByteArray> lines = date.readAllStandardOutput().split('\n');
    // The output ends with a line break, so the split gives an empty last entry and the list is
    // longer than the days.
    ASSERT_GE(lines.size(), qsizetype(days.size()));
    int mismatches = 0;
    for (size_t i = 0; i < days.size(); ++i) {
        int year = 0;
        const int week = IsoWeek(days[i], year);
        // The week is padded with a zero to two digits, to compare as text with what %V prints.
        const QByteArray ours = QString("%1-%2").arg(year).arg(week, 2, 10, QChar('0')).toLatin1();
        // Reports the first four differences and goes on counting the rest, so that a broken rule
        // does not flood the output with thousands of days.
        if (ours != lines[qsizetype(i)] && ++mismatches < 5)
            ADD_FAILURE() << ours.constData() << " against " << lines[qsizetype(i)].constData();
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TimeSaleFormTest, TheExchangeZoneFollowsTzdataAroundDaylightSavingChanges)
{
    struct TZone {
        int32_t Id;
        const char* Tz;
        int FirstYear;
    };
    // The table keeps today's rules: US since 2007, the EU's since 1996.
    const TZone zones[] = {{35, "America/New_York", 2007}, {95, "Europe/Prague", 1996}};
    for (const TZone& z : zones) {
        // The zone comes with the symbol's information, so it has to be set before the window is
        // opened and asks for it.
        Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, z.Id));
        auto f = Open(hpIntraday, 0, {}, tzExchange);
        const QTimeZone tz(z.Tz);
        ASSERT_TRUE(tz.isValid()) << z.Tz;
        for (int year = z.FirstYear; year <= 2037; ++year) {
            QDateTime t(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
            const QDateTime end(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
            for (;;) {
                // Gives the first change after t. A zone without a further one yields an invalid
                // time, which ends the year just as a change in the next year does.
                const QTimeZone::OffsetData next = tz.nextTransition(t);
                if (!next.atUtc.isValid() || next.atUtc >= end)
                    break;
                // One minute to either side and the moment itself catch a switch made too early,
                // too late or with the wrong comparison.
                for (int minutes : {-1, 0, 1}) {
                    const QDateTime utc = next.atUtc.addSecs(minutes * 60);
                    const TDateTime ours =
                        f->ConvertTime(QDateTimeToDateTime(QDateTime(utc.date(), utc.time(), Qt::LocalTime)));
                    // The reference is the wall clock of the zone. Its date and time are then
                    // carried over as bare digits, as a TDateTime has no zone of its own.
                    const QDateTime wall = utc.toTimeZone(tz);
                    // The tolerance is in days: 1e-7 is under 9 milliseconds, enough for rounding
                    // and far less than the hour a wrong offset would cost.
                    EXPECT_NEAR(ours, QDateTimeToDateTime(QDateTime(wall.date(), wall.time(), Qt::LocalTime)), 1e-7)
                        << z.Tz << " " << utc.toString(Qt::ISODate).toStdString();
                }
                // Steps past the change just handled, so that the search finds the next one.
                t = next.atUtc.addSecs(1);
            }
        }
    }
}

TEST_F(TimeSaleFormTest, TheDialogLimitsTicksAndStoresItsDefaults)
{
    THistoryPropForm d;
    THistoryParams r{};
    r.Periodicity = hpDaily;
    // 0 selects the date range, as the radio button checked below shows.
    r.RangeKind = 0;
    d.Load(r, tzExchange);
    EXPECT_TRUE(d.rbtDateInterval()->isChecked());
    EXPECT_EQ(d.cmbTimeZone()->currentIndex(), 2);
    // The first entry stands for ticks. Choosing it must disable the date range and also move the
    // choice to the other button, or a disabled option would stay selected.
    d.cmbPeriodicity()->setCurrentIndex(0);
    EXPECT_FALSE(d.rbtDateInterval()->isEnabled()) << "ticks offer no date range";
    EXPECT_TRUE(d.rbtLastAvailable()->isChecked());
    d.cmbPeriodicity()->setCurrentIndex(2);
    // The step through ticks moved the choice away, so the date range is chosen again before the
    // values are stored.
    d.rbtDateInterval()->setChecked(true);
    d.cbxUseAsDefaults()->setChecked(true);
    // Starts with a different zone than the dialog shows, so that the comparison proves Store
    // wrote it.
    int zone = tzLocal;
    d.Store(r, zone);
    EXPECT_EQ(zone, tzExchange);
    THistoryParams defaults{};
    int defaultZone = 0;
    // Reads the defaults back from where the dialog stored them, into fresh variables, so nothing
    // can be left over from r.
    ReadTimeSalesDefaults(defaults, defaultZone);
    EXPECT_EQ(defaults.RangeKind, 0) << "a window from these defaults opens on the date range";
    EXPECT_EQ(defaults.Periodicity, hpDaily);
    EXPECT_EQ(defaultZone, tzExchange);
}

TEST_F(TimeSaleFormTest, AWorkspaceKeepsTheWindowAndItsRequestByteForByte)
{
    // 15 minutes differs from the 5 used elsewhere, so an interval that was lost and replaced
    // shows up.
    auto f = Open(hpIntraday, 15, {Bar(day + At(10, 0, 0), 10, 10.5, 100, hpIntraday)});
    f->setGeometry(5, 6, 500, 300);
    TMemoryStream first;
    f->SaveToStream(first);
    TTimeSaleForm again;
    first.SetPosition(0);
    again.LoadFromStream(first);
    // The copy is needed because EXPECT_EQ takes its arguments by reference, and a reference can't
    // be bound to a packed field.
    const int interval = again.Data().Params.Interval; // a packed field
    EXPECT_EQ(interval, 15);
    EXPECT_EQ(again.Data().SelectedTimeZone, tzUTC);
    // Nothing has been delivered to this window yet, so the title must come from the request in
    // the stream alone.
    EXPECT_EQ(again.windowTitle(), "Times & Sales (ALPH) (Intraday 15)");
    TMemoryStream second;
    again.SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

} // namespace
