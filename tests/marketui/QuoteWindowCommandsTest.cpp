// The quote ticker's main-window commands and the desktop ticker bar: a
// ticker made from the lookup, its properties and insert commands, and the
// bar that shows on minimising with the stored symbols or, without any,
// every tick of the online feed, carried over from the feed's thread.
#include "app/NewsCommands.h"
#include "app/QuoteWindowCommands.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/ExternalScrollForm.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/OptionChainForm.h"
#include "marketui/TickerScrollForm.h"
#include "platform/SettingsStore.h"
#include "tests/marketui/MainFormTestKit.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QContextMenuEvent>
#include <QScreen>
#include <thread>

namespace {

// The fixture makes its own scripted feed the online feed, so the bar's ticks and news come from
// the test. Commands run through Run(), which reports a disabled one as false. Most tests then
// minimise the main window and look up the bar that appears.
class QuoteWindowCommandsTest : public MainFormTest {
protected:
    QuoteWindowCommandsTest()
        : MainFormTest([] {
              RegisterQuoteWindows();
              RegisterNewsWindows(); // the news ticker's format command follows the desktop bar too
          })
    {
        // The function captures this fixture, so it must be taken back before the fixture goes;
        // the destructor does that.
        SetNewsOnlineFeed([this] { return &Feed; });
    }
    ~QuoteWindowCommandsTest() override
    {
        Form.reset(); // the bar leaves the feed's hosts before the feed goes
        // This comes after the main window has gone, so the window and its bar can still reach the
        // feed while they close.
        SetNewsOnlineFeed({});
    }
    // Refreshes the commands first, because which of them are enabled depends on the active
    // window. A disabled command is not triggered and gives false. Events are processed after the
    // trigger, so a test sees the finished result. The name must exist, as the action is used
    // without a check.
    bool Run(const char* name)
    {
        Form->UpdateWindowCommands();
        QAction* a = Form->Command(name);
        if (!a->isEnabled())
            return false;
        a->trigger();
        QCoreApplication::processEvents();
        return true;
    }
    // Finds the bar among the application's top-level windows, which include hidden ones. A result
    // therefore does not mean that the bar is showing; the tests check isVisible() for that. Null
    // means that no bar has been made yet.
    static TExternalScrollForm* Bar()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<TExternalScrollForm*>(w))
                return b;
        return nullptr;
    }
    // The main window learns of its new state through events, so they must be processed before the
    // bar can be expected.
    void Minimise()
    {
        Form->showMinimized();
        QCoreApplication::processEvents();
    }
};

TEST_F(QuoteWindowCommandsTest, ANewTickerComesFromTheLookupAndFormatsWhileActive)
{
    // No ticker is active yet, so the command has to be disabled.
    EXPECT_FALSE(Run("Format Quotes Ticker..."));
    Form->Answer = {{"ALPH", Feed.Name()}, {"BETA", Feed.Name()}};
    ASSERT_TRUE(Run("New Quote Ticker"));
    auto* ticker = qobject_cast<TTickerScrollForm*>(Form->ActiveMdiChild());
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->GetSymbolCount(), 2);
    EXPECT_TRUE(Form->GetActiveWorkspace()->HasWindow(ticker));
    Form->UpdateWindowCommands();
    EXPECT_TRUE(Form->Command("Format Quotes Ticker...")->isEnabled());
}

// The ticker's Insert Symbol... adds the looked-up symbols to the active
// ticker, or to the desktop bar's ticker while the bar is the active
// window; the news ticker's format command follows the bar too.
TEST_F(QuoteWindowCommandsTest, TickerInsertSymbolFillsTheActiveTickerOrTheActiveBar)
{
    EXPECT_FALSE(Run("actTickerScrollInsertSymbol")) << "no ticker to fill";
    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("New Quote Ticker"));
    auto* ticker = qobject_cast<TTickerScrollForm*>(Form->ActiveMdiChild());
    ASSERT_TRUE(ticker);
    // One symbol from the creation and two from this lookup make the 3 expected below.
    Form->Answer = {{"BETA", Feed.Name()}, {"GAMA", Feed.Name()}};
    ASSERT_TRUE(Run("actTickerScrollInsertSymbol"));
    EXPECT_EQ(ticker->GetSymbolCount(), 3);
    QMenu* menu = Form->findChild<QMenu*>("pmnTickerScroll");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().contains(Form->Command("actTickerScrollInsertSymbol")));

    // The setting is written before the main window is minimised, as that is the moment when the
    // bar is brought up.
    Module->stEnvironment().WriteBool("Global Tickers", true);
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    bar->activateWindow();
    // Activation takes effect through later events. The insert command picks its target by the
    // active window, so running it too early could fill the other ticker.
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == bar; }));
    // The bar's count is compared with its own earlier value, so the test does not depend on how
    // many symbols it starts with.
    const int before = bar->QuoteFrame().GetSymbolCount();
    Form->Answer = {{"DLTA", Feed.Name()}};
    ASSERT_TRUE(Run("actTickerScrollInsertSymbol"));
    EXPECT_EQ(bar->QuoteFrame().GetSymbolCount(), before + 1);
    EXPECT_EQ(ticker->GetSymbolCount(), 3) << "the window's ticker stays as it was";
    Form->UpdateWindowCommands();
    EXPECT_TRUE(Form->Command("Format News Ticker...")->isEnabled());
    EXPECT_TRUE(Form->Command("Format Quotes Ticker...")->isEnabled());
}

// The bar's right-click menu is the whole ticker menu even though the bar
// is never the active window; its commands act on the bar and never on a
// window of the minimised main window.
TEST_F(QuoteWindowCommandsTest, TheBarsMenuIsTheWholeTickerMenuAndActsOnTheBar)
{
    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("New Quote Ticker"));
    // A QPointer turns null when the window is destroyed, so the last check can tell whether Close
    // Window hit the ticker instead of the bar.
    const QPointer<TTickerScrollForm> ticker = qobject_cast<TTickerScrollForm*>(Form->ActiveMdiChild());
    ASSERT_TRUE(ticker);
    Module->stEnvironment().WriteBool("Global Tickers", true);
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    // A window manager may never make the dock bar the active window.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &elsewhere; }));

    // Right-clicks a line of the bar (its quote strip by default); the
    // enabled commands of the menu that opens, after picking the one named
    // pick there.
    auto pickOnBar = [&](const QString& pick, QWidget* line = nullptr) {
        if (!line)
            line = &bar->QuoteFrame();
        QStringList enabled;
        // The timer is set before the click is sent, since a menu that runs its own event loop
        // would keep sendEvent from returning. The callback then fires while the menu is open. If
        // no menu opens, the list stays empty and the checks on it fail.
        QTimer::singleShot(0, CaseScope(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* picked = nullptr;
            for (QAction* a : menu->actions())
                if (a->isEnabled() && !a->isSeparator()) {
                    enabled << a->text();
                    if (a->text() == pick)
                        picked = a;
                }
            // The menu is closed before the command runs, so a command that opens or closes
            // windows does not work under an open popup. The chosen action was noted beforehand.
            menu->close();
            if (picked)
                picked->trigger();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(line, &event);
        // The callback writes to locals of this function, so it has to run before the return.
        // Processing events here covers a menu that did not hold up sendEvent.
        QCoreApplication::processEvents();
        return enabled;
    };

    const int before = bar->QuoteFrame().GetSymbolCount();
    Form->Answer = {{"DLTA", Feed.Name()}};
    const QStringList enabled = pickOnBar("Insert Symbol...");
    for (const char* command : {"Format Quotes Ticker...", "Insert Symbol...", "Close Window"})
        EXPECT_TRUE(enabled.contains(command)) << command << " in " << enabled.join(", ").toStdString();
    EXPECT_EQ(bar->QuoteFrame().GetSymbolCount(), before + 1) << "the bar shows the inserted symbol";
    EXPECT_TRUE(bar->QuoteFrame().Ticker().FindTextItem("DLTA"));
    EXPECT_EQ(ticker->GetSymbolCount(), 1) << "the main window's ticker stays as it was";

    // The news line's menu is the whole news ticker menu, acting on the bar.
    const QStringList news = pickOnBar({}, &bar->NewsFrame());
    for (const char* command : {"Format News Ticker...", "Close Window"})
        EXPECT_TRUE(news.contains(command)) << command << " in " << news.join(", ").toStdString();

    // This comes last because it hides the bar that the earlier picks need.
    pickOnBar("Close Window");
    EXPECT_FALSE(bar->isVisible()) << "Close Window closes the bar";
    EXPECT_TRUE(ticker) << "and no window of the main window";
}

TEST_F(QuoteWindowCommandsTest, OptionChainsComeOnePerSymbolAndTakeTheirTimeZoneCommand)
{
    EXPECT_FALSE(Run("Format Window..."));
    Form->Answer = {{"ALPH", Feed.Name()}, {"BETA", Feed.Name()}};
    ASSERT_TRUE(Run("actNewOptionChain"));
    std::vector<std::string> idents;
    // Collects the idents in the order of the child windows, so the comparison checks both that
    // each symbol has its own chain and that they follow the lookup's order.
    for (QWidget* w : Form->MdiChildren())
        if (auto* c = qobject_cast<TOptionChainForm*>(w))
            idents.push_back(c->Data().Ident.toStdString());
    EXPECT_EQ(idents, (std::vector<std::string>{"ALPH", "BETA"}));
    Form->UpdateWindowCommands();
    EXPECT_TRUE(Form->Command("Format Window...")->isEnabled());
    QMenu* create = Form->findChild<QMenu*>("miCreate");
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->actions().contains(Form->Command("Option Chain")));
}

TEST_F(QuoteWindowCommandsTest, TheBarShowsTheStoredSymbolsWhileTheMainWindowIsMinimised)
{
    Module->stEnvironment().WriteBool("Global Tickers", true);
    // The stored text is a row of ident and feed name pairs, each part ended by a semicolon. Four
    // parts make two symbols, and BETA stands in quotes to check that they are removed in reading.
    Module->stEnvironment().WriteString("ExternalQuoteTickerSymbols",
                                        "ALPH;" + Feed.Name() + ";\"BETA\";" + Feed.Name() + ";");
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->QuoteFrame().GetSymbolCount(), 2) << "quoted items are read too";
    const int t = QFontMetrics(bar->QuoteFrame().Ticker().font()).height();
    const int n = QFontMetrics(bar->NewsFrame().Label().font()).height();
    EXPECT_EQ(bar->height(), TExternalScrollForm::DockSize(t, n, 1));
    // A fixed example beside the check with real fonts: two quote lines and one news line of 13
    // pixels take 39, and the remaining 19 are the bar's own space.
    EXPECT_EQ(TExternalScrollForm::DockSize(13, 13, 1), 58);
    // The full screen geometry is used, not the area left free by panels, so the bar is expected
    // at the very bottom edge.
    const QRect screen = bar->screen()->geometry();
    EXPECT_EQ(bar->geometry().bottom(), screen.bottom());
    EXPECT_EQ(bar->width(), screen.width());
    // The log is emptied so that the cancel found below can only come from restoring the main
    // window.
    Feed.TakeLog();
    Form->showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisible()) << "restoring closes the bar";
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "cancel tick ALPH"), log.end());
    Minimise();
    // The bar is hidden on restoring, not destroyed, so the earlier pointer still serves and must
    // match the one found now.
    EXPECT_EQ(Bar(), bar) << "the same bar again";
    EXPECT_TRUE(bar->isVisible());
}

// A double click on either ticker of the bar, or on the bar between them,
// brings the main window back as it was before it was minimised; so does a
// headline clicked on the bar, whose body opens in it.
TEST_F(QuoteWindowCommandsTest, ADoubleClickAnywhereOnTheBarOrAHeadlineRestoresTheMainWindow)
{
    Module->stEnvironment().WriteBool("Global Tickers", true);
    // The window is maximised first, so that coming back in its normal size would be noticed as a
    // wrong restore.
    Form->showMaximized();
    QCoreApplication::processEvents();
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    const struct {
        const char* Where;
        QWidget* Target;
    } cases[] = {{"the quote ticker", &bar->QuoteFrame().Ticker()},
                 {"the news ticker", &bar->NewsFrame().Label()},
                 {"the bar", bar}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Where);
        // The case before has restored the main window, so it has to be minimised again. The first
        // case finds it minimised already.
        if (!Form->isMinimized())
            Minimise();
        ASSERT_TRUE(Form->isMinimized());
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, k.Target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, k.Target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, k.Target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Qt reports a double click as press, release, double click, release. The whole row is
        // sent because the tickers also react to a plain press and release, for dragging or
        // clicking, and these must not get in the way.
        for (QMouseEvent* e : {&press, &release, &twice, &release})
            QApplication::sendEvent(k.Target, e);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Form->isMinimized());
        EXPECT_TRUE(Form->isMaximized()) << "back as it was";
    }

    Minimise();
    const TGUID news = MakeGUID(0xA0000001u, 0x1111, 0x2222, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA);
    // The headline goes straight into the bar's news frame and its token is clicked by a direct
    // call, so this part depends on neither the feed nor the place of the text on screen.
    bar->NewsFrame().ContainerReceiveNews(Feed.Name(), news, TGUID{}, 46000.5, "Alpha beats");
    ASSERT_EQ(bar->NewsFrame().Label().TokenCount(), 1);
    bar->NewsFrame().TokenClick(bar->NewsFrame().Label().Token(0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->isMaximized()) << "back as it was";
    EXPECT_TRUE(qobject_cast<TNewsBodyForm*>(Form->ActiveMdiChild())) << "the body is the active window";
}

TEST_F(QuoteWindowCommandsTest, WithoutSymbolsTheBarShowsEveryTickOfTheOnlineFeed)
{
    Module->stEnvironment().WriteBool("Global Tickers", true);
    // The value holds an ident without a feed name, so it makes no complete pair and gives no
    // symbol.
    Module->stEnvironment().WriteString("ExternalQuoteTickerSymbols", "ODD;");
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->QuoteFrame().GetSymbolCount(), 0) << "a damaged value starts without symbols";
    // Another window's subscriptions: the feed tells its hosts of those ticks.
    TDataFeedContainer other;
    // These requests belong to another container. The bar has asked for none of the three symbols
    // and can show them only through the feed's notice to its hosts.
    for (const char* ident : {"ONE", "TWO", "THREE"})
        other.RequestTick(Feed.Name(), ident);
    // The ticks come from a second thread, as with a live feed, while the bar's widgets may be
    // touched only in the main thread. The items therefore appear once the main thread processes
    // its events, which is why the test waits for them after the join.
    std::thread feedThread([this] {
        Feed.Tick("ONE", TickOf({{tfLast, 5}, {tfPreviousClose, 4}}));
        Feed.Tick("TWO", TickOf({{tfLast, 9}}));
    });
    feedThread.join();
    ASSERT_TRUE(ProcessUntil([&] { return bar->QuoteFrame().Ticker().GetItemCount() == 2; }));
    TTextItem* one = bar->QuoteFrame().Ticker().FindTextItem("ONE");
    ASSERT_TRUE(one);
    // The net change is 5 - 4 = 1, so the previous close came across the threads along with the
    // last price.
    EXPECT_EQ(one->NetChange(), 1);
    TSymbols add;
    add.Add() = TSymbol{"TWO", Feed.Name()};
    bar->QuoteFrame().AddSymbols(add);
    // Adding a symbol to the bar stores the list at once, and the damaged value is replaced by one
    // complete pair.
    EXPECT_EQ(Module->stEnvironment().ReadString("ExternalQuoteTickerSymbols"), "TWO;" + Feed.Name() + ";");
    // The other container still has THREE requested, so the feed does send this tick. The bar must
    // leave it out because it now has a symbol of its own.
    Feed.Tick("THREE", TickOf({{tfLast, 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->QuoteFrame().Ticker().GetItemCount(), 2) << "all-ticks mode ended; the items shown stay";
}

TEST_F(QuoteWindowCommandsTest, AFontChangeRefitsTheDockedBarToItsStripsAtOnce)
{
    Module->stEnvironment().WriteBool("Global Tickers", true);
    Minimise();
    TExternalScrollForm* bar = Bar();
    ASSERT_TRUE(bar);
    // The bottom edge is read once, before any change, as the bar has to grow and shrink at its
    // top.
    const int bottom = bar->screen()->geometry().bottom();
    struct TCase {
        const char* Why;
        bool News; // the news strip's font, else the quote strip's
        int Pixels;
    };
    // The cases run on the same bar, one after another: the quote font goes up to 24 and down to
    // 9, so shrinking is tested too, and the news font then grows while the quotes stay at 9.
    for (const TCase& c : {TCase{"a larger quote font", false, 24}, TCase{"a smaller quote font", false, 9},
                           TCase{"a larger news font", true, 22}}) {
        if (c.News) {
            TNewsScrollAttributes a;
            // The present attributes are copied first, so that nothing but the font height differs
            // when they are applied.
            a.Assign(bar->NewsFrame().Attributes());
            a.Font.Height = -c.Pixels;
            bar->NewsFrame().ApplyAttributes(a);
        } else {
            TTickerScrollAttributes a;
            a.Assign(bar->QuoteFrame().Attributes());
            a.Font.Height = -c.Pixels;
            bar->QuoteFrame().ApplySettings(a, bar->QuoteFrame().Symbols());
        }
        QCoreApplication::processEvents();
        // Both line heights are read from the fonts now in use, so the expected size follows the
        // change just made and the font kept from the case before.
        const int t = QFontMetrics(bar->QuoteFrame().Ticker().font()).height();
        const int n = QFontMetrics(bar->NewsFrame().Label().font()).height();
        EXPECT_EQ(bar->height(), TExternalScrollForm::DockSize(t, n, 1)) << c.Why;
        EXPECT_EQ(bar->geometry().bottom(), bottom) << c.Why;
        EXPECT_GE(bar->QuoteFrame().Ticker().height(), 2 * t) << c.Why << ": two lines of quotes";
        EXPECT_GE(bar->NewsFrame().Label().height(), n) << c.Why << ": a line of news";
        // A Qt rectangle's bottom is its top plus its height minus 1, so the last row inside the
        // bar is height() - 1. A news strip reaching further would be cut off.
        EXPECT_LE(bar->NewsFrame().geometry().bottom(), bar->height() - 1) << c.Why;
    }
}

} // namespace
