// The option chain window: rows ordered by root, expiry and strike under
// their group headers, both sides of a strike in one row, option ticks with
// their blinks and changes, the underlying's panel, date cells by time zone,
// and the workspace stream with and without its column layout.
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "marketui/BandHeader.h"
#include "marketui/OptionChainForm.h"
#include "marketui/SchemeGrid.h"
#include "platform/CodePage.h"
#include "platform/Stream.h"
#include "base/controls/QvPrinter.h"
#include "core/WindowIntf.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>

namespace {

// An option's record of a chain, without a price scale of its own as the
// online feed's chains give it.
TSymbolInfo Option(const char* ident, const char* root, double expiry, double strike, bool call)
{
    TSymbolInfo info = InfoOf(ident, std::string(ident) + " option", "OPT", psAsIs, -1, scStockOption);
    StringToFixedField(root, info.Root, sizeof info.Root);
    info.ExpirationDate = expiry;
    info.StrikePrice = strike;
    info.OptionType = call ? 1 : 0;
    return info;
}

class OptionChainTest : public MarketWindowTest {
protected:
    OptionChainTest()
    {
        Feed.SetInfo(InfoOf("UND", "Underlying Inc", "NAM", ps100th, 85));
        TSymbols s;
        s.Add() = TSymbol{"UND", Feed.Name()};
        Form.SetSymbol(s);
        Deliver(Form.Container());
    }
    // The rows as "root month strike call|put" lines ("-" for a header).
    std::vector<std::string> Rows()
    {
        std::vector<std::string> out;
        for (int r = 0; r < Form.Grid().rowCount(); ++r) {
            const QString head = Form.Cell(r, TOptionChainForm::ColRoot) + " " +
                                 (Form.Cell(r, TOptionChainForm::ColExpDate) == DateToStr(May) ? "May" : "Jun");
            if (Form.RowKind(r) < 0)
                out.push_back((head + " -").toStdString());
            else
                out.push_back((head + " " + Form.Cell(r, TOptionChainForm::ColStrikePrice) + " " +
                               Form.Cell(r, TOptionChainForm::ColCallIdent) + "|" +
                               Form.Cell(r, TOptionChainForm::ColPutIdent))
                                  .toStdString());
        }
        return out;
    }
    const double May = EncodeDate(2026, 5, 15), June = EncodeDate(2026, 6, 19);
    TOptionChainForm Form;
};

TEST_F(OptionChainTest, RowsFollowRootExpiryAndStrikeUnderTheirHeaders)
{
    EXPECT_EQ(Form.windowTitle(), "Option Chain - (UND) Underlying Inc");
    Form.ContainerReceiveOptionChain({Option("b C10", "b", May, 10, true), Option("A P20", "A", June, 20, false),
                                      Option("A C20", "A", June, 20, true), Option("A C10", "A", June, 10, true),
                                      Option("A C30", "A", May, 30, true), Option("b P10", "b", May, 10, false)});
    const std::vector<std::string> expected = {
        "A May -", "A May 30.00 A C30|",     "A Jun -", "A Jun 10.00 A C10|", "A Jun 20.00 A C20|A P20",
        "b May -", "b May 10.00 b C10|b P10"};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Form.GetSymbolCount(), 14) << "twice the rows, headers included";
    EXPECT_EQ(Form.Cell(0, TOptionChainForm::ColStrikePrice), "May 2026") << "a header shows its month";
    EXPECT_EQ(Form.Cell(1, TOptionChainForm::ColCentral), "05/2026 30.00");
    Form.TreeView()->selectionModel()->select(Form.Grid().index(4, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(Form.GetSelectedCount(), 2) << "the call and the put of the row";
    EXPECT_EQ(PrintedTexts(Form).Pages, 1);
}

// The printed page says what the grid shows: the change in the grid's
// format, not the raw difference of two single-precision prices.
TEST_F(OptionChainTest, ThePrintedPageShowsTheTextsOfTheGrid)
{
    Form.ContainerReceiveOptionChain({Option("C1", "R", May, 10, true)});
    Feed.Tick("C1", TickOf({{tfPreviousClose, 2.5}, {tfLast, double(3.85f)}}));
    Deliver(Form.Container());
    const QModelIndex change = Form.Grid().index(1, TOptionChainForm::ColCallChangeValue);
    ASSERT_EQ(Form.Delegate().CellStyle(change).Text, "1.35");
    EXPECT_EQ(Form.Cell(1, TOptionChainForm::ColCallLast), "3.85") << "a single-precision last in its decimals";
    const TPrinted printed = PrintedTexts(Form);
    EXPECT_TRUE(printed.Texts.contains("1.35")) << printed.Texts.join('|').toStdString();
    EXPECT_FALSE(printed.Texts.contains(change.data().toString()));
    EXPECT_TRUE(printed.Texts.contains("May 2026")) << "the header row's month";
}

// The two sides' identical columns are told apart by the band captions
// over them: "Call" over the calls at the left, "Put" over the puts at the
// right, and a band without caption over the strike between them.
TEST_F(OptionChainTest, CallAndPutCaptionsStandOverTheirSides)
{
    using C = TOptionChainForm;
    Form.resize(1000, 300);
    Form.show();
    QApplication::processEvents();
    const TBandHeader& bands = Form.Bands();
    const QHeaderView* h = Form.TreeView()->header();
    const int offset = h->mapToGlobal(QPoint()).x() - bands.mapToGlobal(QPoint()).x();
    using TBand = std::tuple<QString, int, int>; // caption, left, width
    const auto over = [&](const QString& caption, int first, int last) {
        int left = INT_MAX, right = INT_MIN;
        for (int c = first; c <= last; ++c)
            if (!h->isSectionHidden(c)) {
                left = std::min(left, h->sectionViewportPosition(c) + offset);
                right = std::max(right, h->sectionViewportPosition(c) + offset + h->sectionSize(c));
            }
        return TBand{caption, left, right - left};
    };
    std::vector<TBand> drawn;
    for (const TBandHeader::TSpan& s : bands.Spans())
        drawn.emplace_back(bands.Captions()[s.Band], s.Left, s.Width);
    const std::vector<TBand> expected = {over("Call", C::ColRoot, C::ColCallDate2),
                                         over("", C::ColCentral, C::ColStrikePrice),
                                         over("Put", C::ColPutIdent, C::ColPutDate)};
    EXPECT_EQ(drawn, expected);
    EXPECT_LT(std::get<1>(expected[0]) + std::get<2>(expected[0]), std::get<1>(expected[2]))
        << "the calls stand left of the puts";

    // The captions are drawn inside their bands (the band over the strike,
    // without one, shows none).
    const QImage picture = const_cast<TBandHeader&>(bands).grab().toImage();
    const QColor face = ColorToQColor(Form.Data().ColorScheme.HeaderColor);
    for (const TBandHeader::TSpan& s : bands.Spans()) {
        int ink = 0;
        for (int x = s.Left + 2; x < s.Left + s.Width - 2; ++x)
            for (int y = 2; y < picture.height() - 2; ++y)
                ink += picture.pixelColor(x, y) != face ? 1 : 0;
        EXPECT_EQ(ink > 0, !bands.Captions()[s.Band].isEmpty()) << bands.Captions()[s.Band].toStdString();
    }
}

TEST_F(OptionChainTest, OptionTicksFillTheirSideAndBlinkForOneSecond)
{
    Form.ContainerReceiveOptionChain({Option("C1", "R", May, 10, true), Option("P1", "R", May, 10, false)});
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "snapshot P1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "tick C1"), log.end());
    Feed.Tick("C1", TickOf({{tfPreviousClose, 2}, {tfLast, 2.5}, {tfBid, 2.4}, {tfTotalVolume, 120}}));
    Feed.Tick("P1", TickOf({{tfAsk, 1.1}}));
    Deliver(Form.Container());
    const int row = 1;
    // Prices in the decimals of the underlying (1/100), beside the strike's 10.00.
    EXPECT_EQ(Form.Cell(row, TOptionChainForm::ColCallLast), "2.50");
    EXPECT_EQ(Form.Cell(row, TOptionChainForm::ColCallVolume), "120");
    EXPECT_EQ(Form.Cell(row, TOptionChainForm::ColPutAsk), "1.10");
    EXPECT_EQ(Form.Cell(row, TOptionChainForm::ColPutLast), "") << "a missing field leaves the column";
    const TCellStyle change = Form.Delegate().CellStyle(Form.Grid().index(row, TOptionChainForm::ColCallChangeValue));
    EXPECT_EQ(change.Text, "0.5");
    EXPECT_EQ(change.TextColor, ColorToQColor(clGreen));
    const QModelIndex bid = Form.Grid().index(row, TOptionChainForm::ColCallBid);
    EXPECT_EQ(Form.Delegate().CellStyle(bid).Background, ColorToQColor(MakeColor(65280))) << "a rising bid blinks up";
    Now += 999;
    EXPECT_EQ(Form.Delegate().CellStyle(bid).Background, ColorToQColor(MakeColor(65280)));
    Now += 2;
    EXPECT_NE(Form.Delegate().CellStyle(bid).Background, ColorToQColor(MakeColor(65280))) << "after a second it ends";
    Feed.Tick("C1", TickOf({{tfBid, 2.3}}));
    Deliver(Form.Container());
    EXPECT_EQ(Form.Delegate().CellStyle(bid).Background, ColorToQColor(MakeColor(255))) << "a falling bid blinks down";
    Feed.Tick("ZZ", TickOf({{tfLast, 1}}));
    Deliver(Form.Container()); // not in the chain: nothing happens
}

// A chain of thousands of options is asked for a batch at a time, the window
// going back to the event loop between batches; every option is asked for
// once, and a new symbol ends the old chain's asking.
TEST_F(OptionChainTest, ALongChainIsAskedForInBatchesBetweenTheEventLoopsTurns)
{
    auto asked = [](const std::vector<std::string>& log, const char* kind) {
        std::set<std::string> idents;
        for (const std::string& l : log)
            if (l.rfind(kind, 0) == 0 && l.find(" O") != std::string::npos)
                idents.insert(l.substr(std::strlen(kind)));
        return idents;
    };
    auto pumpUntil = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents();
    };
    constexpr size_t Count = 2000;
    std::vector<TSymbolInfo> chain;
    for (size_t i = 0; i < Count; ++i)
        chain.push_back(Option(("O" + std::to_string(i)).c_str(), "R", May, double(10 + i), i % 2 == 0));
    Feed.TakeLog();
    Form.ContainerReceiveOptionChain(chain);
    std::vector<std::string> log = Feed.TakeLog();
    EXPECT_FALSE(asked(log, "tick ").empty()) << "the first batch goes at once";
    EXPECT_LT(asked(log, "tick ").size(), Count) << "the window waited until every option was asked for";
    pumpUntil([&] {
        const std::vector<std::string> more = Feed.TakeLog();
        log.insert(log.end(), more.begin(), more.end());
        return asked(log, "snapshot ").size() == Count;
    });
    EXPECT_EQ(asked(log, "tick ").size(), Count);
    EXPECT_EQ(asked(log, "snapshot ").size(), Count);
    EXPECT_EQ(
        size_t(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("tick O", 0) == 0; })),
        Count)
        << "each once";

    Form.ContainerReceiveOptionChain(chain);
    TSymbols other;
    other.Add() = TSymbol{"UND", Feed.Name()};
    Form.SetSymbol(other);
    Feed.TakeLog();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents();
    EXPECT_TRUE(asked(Feed.TakeLog(), "tick ").empty()) << "the old chain's asking ended";
}

TEST_F(OptionChainTest, TheUnderlyingsPanelColoursItsChanges)
{
    Feed.Tick("UND", TickOf({{tfLast, 50}, {tfBid, 49.5}, {tfTradeVolume, 300}}));
    Deliver(Form.Container());
    QLabel* last = Form.BaseLabel("lblBaseLast");
    EXPECT_EQ(last->text(), "50.00");
    EXPECT_EQ(last->palette().color(QPalette::WindowText), ColorToQColor(clGreen)) << "the first value counts as up";
    EXPECT_EQ(Form.BaseLabel("lblBaseVolume")->text(), "300");
    Feed.Tick("UND", TickOf({{tfLast, 49}}));
    Deliver(Form.Container());
    EXPECT_EQ(last->palette().color(QPalette::WindowText), ColorToQColor(clRed));
    Now += 1001;
    Form.TimerFired();
    EXPECT_EQ(last->palette().color(QPalette::WindowText), QColor(Qt::black)) << "an old quote turns black";
}

// A flood of the underlying's ticks waits as one (each field's newest
// value), so its labels are written once per round, with the newest values.
TEST_F(OptionChainTest, AFloodOfTheUnderlyingsTicksWritesItsLabelsOncePerRound)
{
    for (int i = 1; i <= 1000; ++i)
        Feed.Tick("UND", TickOf({{tfLast, 50 + i / 100.0}, {tfBid, 49 + i / 100.0}}));
    Feed.Tick("UND", TickOf({{tfAskSize, 7}}));
    EXPECT_EQ(Form.Container().QueuedTicks(), 1);
    Deliver(Form.Container());
    EXPECT_EQ(Form.BaseLabel("lblBaseLast")->text(), "60.00");
    EXPECT_EQ(Form.BaseLabel("lblBaseBid")->text(), "59.00");
    EXPECT_EQ(Form.BaseLabel("lblAskSize")->text(), "7");
}

TEST_F(OptionChainTest, DateCellsShowEarlierDaysAsDatesAndTodayInTheChosenZone)
{
    const TDateTime today = std::floor(NowUTC()) + 0.5; // noon UTC
    Form.SetTimeZone(1);
    EXPECT_EQ(Form.DateCellText(today), TimeToStr(today));
    Form.SetTimeZone(2);
    EXPECT_EQ(Form.DateCellText(today), TimeToStr(UTCToZoneTime(85, today))) << "the underlying's zone";
    EXPECT_EQ(Form.DateCellText(today - 3), DateToStr(today - 3));
}

TEST_F(OptionChainTest, AWorkspaceKeepsSymbolZoneAndLayoutAndLoadsWithoutTheLayout)
{
    Form.SetTimeZone(2);
    Form.TreeView()->setColumnWidth(TOptionChainForm::ColCallBid, 99);
    TMemoryStream stream;
    Form.SaveToStream(stream);
    stream.Seek(0, soBeginning);
    TOptionChainForm back;
    back.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(back.GetTimeZone(), 2);
    EXPECT_EQ(back.Data().Ident, "UND");
    EXPECT_EQ(back.TreeView()->columnWidth(TOptionChainForm::ColCallBid), 99);
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "info UND"), log.end()) << "the chain is asked for again";

    // A stream that ends after the form data loads without a layout.
    const std::vector<uint8_t>& bytes = stream.Bytes();
    const auto marker = std::search(bytes.begin(), bytes.end(), "XXXXX", "XXXXX" + 5);
    ASSERT_NE(marker, bytes.end());
    TMemoryStream shorter(std::vector<uint8_t>(bytes.begin(), marker));
    TOptionChainForm plain;
    plain.LoadFromStream(shorter);
    EXPECT_EQ(plain.Data().Ident, "UND");
    EXPECT_NE(plain.TreeView()->columnWidth(TOptionChainForm::ColCallBid), 99);
}

} // namespace

// A small window shows as many of the underlying's caption and value pairs
// as fit, whole and side by side; none is squeezed over another.
TEST_F(OptionChainTest, TheUnderlyingsStripShowsWholePairsAtSmallSizes)
{
    for (int width : {900, 420, 240}) {
        SCOPED_TRACE(width);
        Form.resize(width, 300);
        Form.show();
        QApplication::processEvents();
        auto* strip = Form.findChild<QWidget*>("pnlBaseSymbol");
        ASSERT_NE(strip, nullptr);
        std::vector<QLabel*> shown;
        for (QLabel* l : strip->findChildren<QLabel*>())
            if (l->isVisible())
                shown.push_back(l);
        ASSERT_GE(shown.size(), 2u) << "at least the name";
        if (width == 900) {
            EXPECT_EQ(shown.size(), 14u) << "every pair when there is room";
        }
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(strip->rect().contains(shown[i]->geometry())) << shown[i]->text().toStdString();
            if (shown[i]->objectName().isEmpty()) { // a caption
                EXPECT_GE(shown[i]->width(), shown[i]->sizeHint().width()) << shown[i]->text().toStdString() << " cut";
            }
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->text().toStdString() << " over " << shown[j]->text().toStdString();
        }
    }
}

// The printed page tells the two sides apart as the screen does: under the
// line naming the chain, the band captions stand above the column captions,
// "Call" before "Put".
TEST_F(OptionChainTest, ThePrintedPageHasTheCallAndPutBands)
{
    Form.ContainerReceiveOptionChain({Option("C1", "R", May, 10, true), Option("P1", "R", May, 10, false)});
    const TPrinted printed = PrintedTexts(Form);
    const QHeaderView* header = Form.TreeView()->header();
    int first = 0;
    while (header->isSectionHidden(header->logicalIndex(first)))
        ++first;
    const QString firstCaption = Form.Grid().headerData(header->logicalIndex(first), Qt::Horizontal).toString();
    ASSERT_GE(printed.Texts.size(), 4);
    EXPECT_EQ(printed.Texts.mid(0, 4), (QStringList{Form.windowTitle(), "Call", "Put", firstCaption}))
        << printed.Texts.join('|').toStdString();
}
