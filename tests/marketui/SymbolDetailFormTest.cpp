// The symbol details window against the scripted feed: quote labels with
// their colours and fading, the change and its percentage, the reference
// data of stocks, futures and options, the market's full name, and the
// window saved and read back byte for byte.
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "marketui/SymbolDetailForm.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

// Sends quotes and reference data from the scripted feed into TSymbolDetailForm and reads back the
// label texts, colours and window state. A test sets a symbol's information first, opens the
// window on it and delivers; later ticks go through Send, which delivers again before anything is
// checked. Windows read their symbol and feed name from the pair given at creation, so several of
// them can stand side by side on one feed. The fading of colours depends on the fixture's Now,
// which a test moves by hand.
class SymbolDetailFormTest : public MarketWindowTest {
protected:
    SymbolDetailFormTest()
    {
        TSymbolInfo info = InfoOf("ALPH", "Alpha <i>Works</i>", "NYVO", ps100th, 35);
        // Session times are minutes after midnight: 570 is 9 * 60 + 30 and shows as 09:30, 960 is
        // 16 * 60 and shows as 16:00.
        info.Session1Start = 570;
        info.Session1End = 960;
        info.PointValue = 1;
        info.MinMove = 0.01;
        Feed.SetInfo(info);
    }
    std::unique_ptr<TSymbolDetailForm> Open(const char* ident = "ALPH")
    {
        // The feed's name goes along with the ident, as the same ident could come from another
        // feed.
        std::unique_ptr<TSymbolDetailForm> f(TSymbolDetailForm::CreateForSymbol(nullptr, {ident, Feed.Name()}));
        // The unique_ptr owns the window; a close that also deleted it would free it twice.
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        Deliver(f->Container());
        return f;
    }
    QString Text(TSymbolDetailForm& f, const char* label) { return f.Label(label)->text(); }
    QColor Colour(TSymbolDetailForm& f, const char* label)
    {
        // Reads the colour in effect on the label, so an uncoloured label compares equal to the
        // form's own text colour.
        return f.Label(label)->palette().color(QPalette::WindowText);
    }
    // The tick goes out under ALPH whichever window is passed, so the helper fits windows opened
    // on that symbol.
    void Send(TSymbolDetailForm& f, const TTickData& t)
    {
        Feed.Tick("ALPH", t);
        Deliver(f.Container());
    }
    const QColor green{0x00, 0x80, 0x00}, red{Qt::red}, grey{0x80, 0x80, 0x80};
};

TEST_F(SymbolDetailFormTest, ChangedValuesAreColouredForASecondAndChangesCarryTheirSign)
{
    auto f = Open();
    const QColor normal = f->palette().color(QPalette::WindowText);
    // The whole list is compared, so a request that is missing, doubled or out of order fails
    // here, not just a wrong one.
    EXPECT_EQ(Feed.TakeLog(),
              (std::vector<std::string>{"info ALPH", "cancel ticks", "snapshot ALPH", "tick ALPH", "markets"}));
    Send(*f, TickOf({{tfLast, 10}}));
    EXPECT_EQ(Colour(*f, "lblLast"), normal) << "a first value is not coloured";
    struct TStep {
        const char* Why;
        TTickData Tick;
        const char* Label;
        QString Text;
        QColor Colour;
    };
    // The steps run in order on one window and build on each other. The last price stays 10.5 from
    // the first step: against a previous close of 10 the change is 0.5, or 5 percent; against 12
    // it is -1.5, or -1.5 / 12 = -12.5 percent. The zero that follows leaves both the text 12 and
    // the green it got by rising from 10.
    const TStep steps[] = {
        {"a higher value is green", TickOf({{tfLast, 10.5}}), "lblLast", "10.5", green},
        {"an equal value is grey", TickOf({{tfLast, 10.5}}), "lblLast", "10.5", grey},
        {"change with its sign", TickOf({{tfPreviousClose, 10}}), "lblChange", "+ 0.5", green},
        {"% change with its sign", TickOf({{tfPreviousClose, 10}}), "lblChangePercent", "+ 5", green},
        {"a negative change", TickOf({{tfPreviousClose, 12}}), "lblChangePercent", "-12.5", red},
        {"a zero previous close is no value", TickOf({{tfPreviousClose, 0}}), "lblPrevClose", "12", green},
        {"sizes are whole numbers", TickOf({{tfBidSize, 300.4}}), "lblBidSize", "300", normal},
        {"a zero bid keeps the bid", TickOf({{tfBid, 0}}), "lblBid", "", normal},
    };
    for (const TStep& s : steps) {
        Send(*f, s.Tick);
        EXPECT_EQ(Text(*f, s.Label), s.Text) << s.Why;
        EXPECT_EQ(Colour(*f, s.Label), s.Colour) << s.Why;
    }
    // No step moved the clock, so the values all have the same age here. At exactly 1000 the
    // colour still holds; it goes at 1001, so the comparison is strict.
    Now += 1000;
    f->FadeLabels();
    EXPECT_EQ(Colour(*f, "lblPrevClose"), green) << "a second is not over yet";
    Now += 1;
    f->FadeLabels();
    EXPECT_EQ(Colour(*f, "lblPrevClose"), normal);
    // The change was last worked out as 10.5 - 12, a fall, and that red is not tied to the age of
    // the value.
    EXPECT_EQ(Colour(*f, "lblChange"), red) << "changes keep their sign colour";
}

// A previous close of 0 (a first trading day) gives the change but no
// percentage.
TEST_F(SymbolDetailFormTest, AZeroPreviousCloseHidesOnlyTheChangePercent)
{
    auto f = Open();
    // Both values come in one tick on a fresh window: 10.5 - 0 gives the change, while a
    // percentage would divide by 0.
    Send(*f, TickOf({{tfLast, 10.5}, {tfPreviousClose, 0}}));
    EXPECT_EQ(Text(*f, "lblChange"), "+ 10.5");
    EXPECT_EQ(Text(*f, "lblChangePercent"), "");
}

TEST_F(SymbolDetailFormTest, ReferenceDataOfStocksFuturesAndOptions)
{
    auto f = Open();
    EXPECT_TRUE(f->ContentShown());
    EXPECT_EQ(f->windowTitle(), "Symbol Details - (ALPH) Alpha <i>Works</i>");
    EXPECT_EQ(Text(*f, "lblSymbol"), "(ALPH) Alpha <i>Works</i>") << "feed texts are plain";
    // A QLabel left to choose its format would take the <i> in the name for markup and swallow the
    // tags; plain text shows them as sent.
    EXPECT_EQ(f->Label("lblSymbol")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(*f, "lblSession1"), "09:30 - 16:00");
    EXPECT_EQ(Text(*f, "lblPriceScale"), "1/100");
    EXPECT_EQ(Text(*f, "lblCategory"), "Stock");
    EXPECT_EQ(f->Page(), "None");
    // isHidden asks for the label's own state. isVisible would be false for any label here,
    // because the window itself is not shown.
    EXPECT_TRUE(f->Label("lblRoot")->isHidden()) << "no root";

    TSymbolInfo future = InfoOf("FUT", "Future", "NYVO", ps100th, 35, scFuture);
    // The root is what makes lblRoot appear for this symbol, in contrast to ALPH above, which has
    // none.
    StringToFixedField("FU", future.Root, sizeof future.Root);
    Feed.SetInfo(future);
    TSymbolInfo option = InfoOf("OPT", "Option", "NYVO", ps100th, 35, scStockOption);
    option.StrikePrice = 42.5;
    option.OptionType = 1;
    StringToFixedField("ALPH", option.BaseSymbol, sizeof option.BaseSymbol);
    // The field is filled to its last byte, so a reader that looks for a terminator would run on
    // into whatever follows. The twelve letters expected below are the whole field.
    std::memset(option.Isin, 'X', sizeof option.Isin); // no terminator
    Feed.SetInfo(option);
    auto fut = Open("FUT");
    EXPECT_EQ(fut->Page(), "Future");
    EXPECT_EQ(Text(*fut, "lblFutureExpDate"), "") << "no expiration date";
    EXPECT_FALSE(fut->Label("lblRoot")->isHidden());
    auto opt = Open("OPT");
    EXPECT_EQ(opt->Page(), "Option");
    EXPECT_EQ(Text(*opt, "lblOptionType"), "CALL");
    EXPECT_EQ(Text(*opt, "lblStrikePrice"), "42.50");
    EXPECT_EQ(Text(*opt, "lblIsin"), "XXXXXXXXXXXX") << "a full field is read to its end, no further";

    // The base symbol opens its own symbol details.
    ASSERT_EQ(Text(*opt, "lblBaseSymbol"), "ALPH");
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent returns after the label has handled the release, so a window it opens can be
    // looked for at once.
    QApplication::sendEvent(opt->Label("lblBaseSymbol"), &click);
    std::unique_ptr<TSymbolDetailForm> base;
    // The click hands back no pointer, so the new window is found as the details form that is none
    // of the three opened above. It then belongs to base, which deletes it at the end of the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSymbolDetailForm*>(w); d && d != f.get() && d != fut.get() && d != opt.get())
            base.reset(d);
    ASSERT_TRUE(base);
    // The option's feed must be passed on with the base symbol, or the new window would not know
    // whom to ask.
    EXPECT_EQ(base->Data().DataFeed, QString::fromStdString(Feed.Name()));
}

// A symbol the feed does not know (or whose information could not be read)
// shows its name, and the window keeps the price scale it holds.
TEST_F(SymbolDetailFormTest, ASymbolTheFeedDoesNotKnowShowsItsNameAndKeepsThePriceScale)
{
    Feed.AnswerUnknownInfo = true;
    // Created here and not through Open, because the price scale has to be in place before the
    // feed's answer is delivered.
    std::unique_ptr<TSymbolDetailForm> f(TSymbolDetailForm::CreateForSymbol(nullptr, {"NOSUCH", Feed.Name()}));
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->Data().PriceScale = ps100th; // as a workspace gave it
    Deliver(f->Container());
    EXPECT_TRUE(f->ContentShown());
    EXPECT_EQ(Text(*f, "lblSymbol"), "(NOSUCH) NOSUCH");
    EXPECT_EQ(f->Data().PriceScale, ps100th);
    EXPECT_EQ(Text(*f, "lblPriceScale"), "1/100");
}

TEST_F(SymbolDetailFormTest, TheMarketsAnswerNamesTheExchangeOnce)
{
    auto f = Open();
    // The symbol's exchange stands on the second line, so the name must be found by its code and
    // not taken from the first entry.
    Feed.Markets("NAVREX=Navrex Board\nNYVO=New York Volume Exchange\n");
    Deliver(f->Container());
    EXPECT_EQ(f->ExchangeText(), "(NYVO) New York Volume Exchange");
    // A second answer must start from the code again; adding to the text already shown would give
    // the code or the name twice.
    f->Container().RequestMarkets(Feed.Name());
    Feed.Markets("NYVO=New York Volume Exchange\n");
    Deliver(f->Container());
    EXPECT_EQ(Text(*f, "lblExchange"), "(NYVO) New York Volume Exchange");
}

TEST_F(SymbolDetailFormTest, AWorkspaceKeepsTheWindowByteForByte)
{
    auto f = Open();
    // A geometry set by hand gives the stream a position and size that a new window would not have
    // by chance.
    f->setGeometry(3, 4, 390, 340);
    TMemoryStream first;
    f->SaveToStream(first);
    TSymbolDetailForm again;
    // Saving leaves the position at the end of the stream, so it is set back before the same bytes
    // are read.
    first.SetPosition(0);
    again.LoadFromStream(first);
    // The loaded window gets its feed data before it is saved again, so this also shows that the
    // answers neither alter the saved bytes nor mark the window modified.
    Deliver(again.Container());
    EXPECT_EQ(again.Data().GetIdent(), "ALPH");
    EXPECT_TRUE(again.ContentShown());
    EXPECT_FALSE(again.IsModified());
    TMemoryStream second;
    again.SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

} // namespace

// Made small, the window keeps its rows whole and apart (it scrolls them):
// no caption is cut or drawn over another.
TEST_F(SymbolDetailFormTest, ASmallWindowKeepsEveryRowWholeAndApart)
{
    auto f = Open();
    // Labels without text are skipped below, so quotes are filled in to have more of the value
    // labels take part.
    Send(*f, TickOf({{tfLast, 10}, {tfOpen, 9.5}, {tfHigh, 10.5}, {tfLow, 9}}));
    for (const QSize size : {QSize(430, 343), QSize(160, 120)}) {
        SCOPED_TRACE(size.width());
        f->resize(size);
        f->show();
        QApplication::processEvents();
        std::vector<QLabel*> shown;
        for (QLabel* l : f->findChildren<QLabel*>())
            if (l->isVisibleTo(f.get()) && !l->text().isEmpty() && l->objectName() != "lblLoading")
                shown.push_back(l);
        // Guards the loops below, which would pass without checking anything if no label were
        // found.
        ASSERT_GT(shown.size(), 10u);
        // Positions are mapped to the form, since labels with different parents have coordinates
        // that can't be compared directly.
        const auto place = [&](QLabel* l) { return QRect(l->mapTo(f.get(), QPoint()), l->size()); };
        for (size_t i = 0; i < shown.size(); ++i) {
            // The texts ending in a colon are the captions; their width must reach the size hint.
            // Values are held only to the rule against overlapping.
            if (shown[i]->text().endsWith(':')) {
                EXPECT_GE(shown[i]->width(), shown[i]->sizeHint().width()) << shown[i]->text().toStdString() << " cut";
            }
            // Comparing with the earlier labels alone visits each pair once and never a label with
            // itself.
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(place(shown[i]).intersects(place(shown[j])))
                    << shown[i]->text().toStdString() << " over " << shown[j]->text().toStdString();
        }
    }
}
