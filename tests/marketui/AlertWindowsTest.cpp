// The alert windows: the properties dialog's defaults, "Use As Default" and
// enabling rules; the alert list's add, edit and delete round trips with the
// Active Alerts page following the collection; and the pop-up of a fired
// price alert, of cross alerts and of strategy signals.
#include "base/controls/QvSpinEdit.h"
#include "core/alerts/Alerts.h"
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "marketui/AlertListForm.h"
#include "marketui/AlertPopup.h"
#include "marketui/AlertPropertiesForm.h"
#include "marketui/SchemeGrid.h"
#include "platform/SettingsStore.h"
#include "tests/chart/ChartFakes.h"
#include "tests/core/GuiTestApp.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Adds an alert collection to the market fixture, for the windows under test to show and change,
// and a helper that works a dialog while it is modal.
class AlertWindowsTest : public MarketWindowTest {
protected:
    // The pop-up is a single shared instance that a failed assertion can leave open, so it is
    // deleted here for the next test to start without one. AddAlerts is static and may hold a
    // lambda that captured this fixture, so it must not outlive it.
    ~AlertWindowsTest() override
    {
        if (TfrmCrossAlerts* p = TfrmCrossAlerts::Instance())
            delete p;
        TAlert2Form::AddAlerts = nullptr;
    }
    // Runs code while a modal properties dialog is shown, then closes it.
    void WithProperties(std::function<void(TAlertPropertiesForm&)> step, std::function<void()> command)
    {
        // The timer is set before the command runs, because the command does not return until the
        // dialog closes. The dialog's own event loop then fires the timer, at a moment when the
        // dialog is the active modal window.
        QTimer::singleShot(0, CaseScope(), [step] {
            auto* d = qobject_cast<TAlertPropertiesForm*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            step(*d);
            // The step may have closed the dialog with Accept already; rejecting one that is still
            // open is what lets the command return.
            if (d->isVisible())
                d->reject();
        });
        command();
    }
    // The list, the Active Alerts page and the AddAlerts hook share this one collection, so a
    // change made through one must show in the others.
    TAlerts Alerts;
};

TEST_F(AlertWindowsTest, PropertiesStartFromTheStoredDefaultsAndEnableTheirNotifications)
{
    {
        TAlertPropertiesForm d;
        EXPECT_EQ(d.cbxField()->currentIndex(), TAlert::afLast);
        EXPECT_TRUE(d.cbxPlaySound()->isChecked());
        EXPECT_TRUE(d.cbxShowDialog()->isChecked());
        EXPECT_FALSE(d.edtAddress()->isEnabled()) << "no address without Send to";
        // Play Sound governs both the choice of a file and its path; the path also needs the
        // external file option, which is chosen only after the box is ticked again.
        d.cbxPlaySound()->setChecked(false);
        EXPECT_FALSE(d.radExternalFile()->isEnabled()) << "no file without Play Sound";
        EXPECT_FALSE(d.edtSoundFile()->isEnabled());
        d.cbxPlaySound()->setChecked(true);
        d.radExternalFile()->setChecked(true);
        EXPECT_TRUE(d.edtSoundFile()->isEnabled());
        d.edtSoundFile()->setText("/tmp/bell.wav");
        d.chbSendEmail()->setChecked(true);
        d.edtAddress()->setText("me@example.org");
        d.cbxField()->setCurrentIndex(TAlert::atBid);
        d.cbxOperation()->setCurrentIndex(TAlert::aoLess);
        // With this box ticked, Accept also stores the values as defaults. The dialog built after
        // this block has no other link to this one, so the values it shows can only come from the
        // store.
        d.cbxUseAsDefaults()->setChecked(true);
        d.Accept();
    }
    TAlertPropertiesForm next;
    EXPECT_EQ(next.cbxField()->currentIndex(), TAlert::atBid);
    EXPECT_EQ(next.cbxOperation()->currentIndex(), TAlert::aoLess);
    EXPECT_EQ(next.edtAddress()->text(), "me@example.org");
    EXPECT_TRUE(next.radExternalFile()->isChecked());
    EXPECT_EQ(next.edtSoundFile()->text(), "/tmp/bell.wav");
}

TEST_F(AlertWindowsTest, ANewAlertsValueStartsAtTheQuoteOfItsFieldUntilTheUserSetsIt)
{
    TAlertPropertiesForm d;
    d.StartFromQuote(Feed.Name(), "ALPH");
    // Deliver needs the dialog's container, which is looked up among the dialog's child objects.
    auto* container = d.findChild<TDataFeedContainer*>();
    ASSERT_NE(container, nullptr);
    EXPECT_DOUBLE_EQ(d.speValue()->Value(), 0) << "no quote yet";
    Feed.Snapshot("ALPH", TickOf({{tfLast, 12.5}, {tfBid, 12.25}}));
    Deliver(*container);
    EXPECT_DOUBLE_EQ(d.speValue()->Value(), 12.5) << "the last price of the snapshot";
    d.cbxField()->setCurrentIndex(TAlert::atBid);
    EXPECT_DOUBLE_EQ(d.speValue()->Value(), 12.25) << "the value follows the field";
    // The snapshot carried only a last price and a bid, so the ask has no value to offer and 12.25
    // stays rather than falling to 0.
    d.cbxField()->setCurrentIndex(TAlert::atAsk);
    EXPECT_DOUBLE_EQ(d.speValue()->Value(), 12.25) << "a field the quote has not given keeps the value";
    // From here on the value is the user's: neither the new last price of 12.75 nor the switch
    // back to the last field may replace 13.
    d.speValue()->SetValue(13);
    Feed.Tick("ALPH", TickOf({{tfLast, 12.75}}));
    Deliver(*container);
    d.cbxField()->setCurrentIndex(TAlert::afLast);
    EXPECT_DOUBLE_EQ(d.speValue()->Value(), 13) << "a value the user set stays";
}

TEST_F(AlertWindowsTest, TheListAddsEditsAndDeletesAlertsAndTheActivePageFollows)
{
    // Only ALPH is given symbol information, so the other symbol shows what a row falls back to.
    Feed.SetInfo(InfoOf("ALPH", "ALPHA WORKS", "NYVO", ps100th));
    // The list turns symbols into alerts through this static hook. The one set here adds an active
    // alert with the value 10 for each symbol to the fixture's collection.
    TAlert2Form::AddAlerts = [this](const TSymbols& symbols) {
        for (int i = 0; i < symbols.Count(); ++i) {
            TAlert* a = Alerts.Add();
            a->SymbolIdent = QString::fromStdString(symbols.GetItem(i).Ident);
            a->DataFeed = QString::fromStdString(symbols.GetItem(i).DataFeed);
            a->Detecting = true;
            a->Value = 10;
        }
    };
    TAlert2Form list(nullptr, Alerts);
    // The list lives on the stack, so Qt must not delete it when it closes.
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    TAlertFrame page(nullptr, Alerts);
    TSymbols symbols;
    symbols.Add() = {"ALPH", Feed.Name()};
    symbols.Add() = {"GONE", "{no feed}"};
    list.AddSymbols(symbols);
    Deliver(list.Container2());
    ASSERT_EQ(list.Model().rowCount(), 2);
    EXPECT_EQ(list.Model().index(0, 0).data().toString(), "ALPHA WORKS") << "from the symbol information";
    EXPECT_EQ(list.Model().index(1, 0).data().toString(), "GONE") << "no description shows the ident";
    EXPECT_EQ(list.Model().index(0, 1).data().toString(), "Last More 10 ");
    EXPECT_EQ(page.Model().rowCount(), 2);
    EXPECT_EQ(page.Model().index(0, 0).data().toString(), "Alpha works") << "the page's description";

    // FormatSelection and DeleteSelection both work on the selected rows, so the whole row of ALPH
    // is selected once for the two steps.
    list.Grid()->selectionModel()->select(list.Model().index(0, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The dialog opens with the alert's own values. Accepting it must change the alert in the
    // collection, the condition text in the list (from More 10 to Less or Equal 9.5) and the image
    // on the page.
    WithProperties(
        [](TAlertPropertiesForm& d) {
            EXPECT_EQ(d.windowTitle(), "ALPHA WORKS (ALPH) Properties");
            EXPECT_EQ(d.speValue()->Value(), 10);
            d.cbxOperation()->setCurrentIndex(TAlert::aoLestEq);
            d.speValue()->SetValue(9.5);
            d.cbxDetecting()->setChecked(false);
            d.Accept();
        },
        [&] { list.FormatSelection(); });
    EXPECT_EQ(list.Model().index(0, 1).data().toString(), "Last Less or Equal 9.5 ");
    EXPECT_FALSE(Alerts.GetItem(0)->Detecting);
    EXPECT_EQ(page.Model().index(0, 0).data(Qt::UserRole).toInt(), 1) << "an inactive alert's image";

    // The selection made before the edit still stands, so the deletion takes ALPH and leaves GONE.
    EXPECT_TRUE(list.CanDeleteSelection());
    list.DeleteSelection();
    ASSERT_EQ(Alerts.Count(), 1);
    EXPECT_EQ(Alerts.GetItem(0)->SymbolIdent, "GONE");
    EXPECT_EQ(list.Model().rowCount(), 1);
    EXPECT_EQ(page.Model().rowCount(), 1);
}

TEST_F(AlertWindowsTest, ThePopupShowsPriceAlertsOnceAndAppendsStrategySignals)
{
    int sounds = 0;
    // Counting replaces the real sound. The hook is static and refers to a local variable, so it
    // is cleared at the end of the test.
    TfrmCrossAlerts::PlaySound = [&] { ++sounds; };
    TCrossAlert price;
    price.Name = "MRVT";
    price.Text = "Price alert for Morvant";
    price.Price = 12.5;
    // The fraction .5 is noon; the Date row is expected to show the time of day alone.
    price.Date = 46000.5;
    price.Flag = 0;
    ShowCrossAlert(price, 0);
    TfrmCrossAlerts* p = TfrmCrossAlerts::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lblDescription()->text(), "Price alert for Morvant");
    EXPECT_EQ(p->RowTexts(), (QStringList{"Symbol:|MRVT", "Date:|" + TimeToStr(46000.5), "Price:|12.5"}));
    EXPECT_TRUE(p->OpenChartLink()->isHidden()) << "a price alert has no chart";
    EXPECT_FALSE(p->hasFocus());
    EXPECT_EQ(p->height(), 0);
    // A window manager places the window it maps where it likes; the slide
    // puts it back at the work area's bottom right.
    p->move(0, 0);
    // The slide is stepped by hand instead of waiting for the animation; twenty steps are enough
    // to grow the pop-up from height 0 to its full 149.
    for (int i = 0; i < 20; ++i)
        p->Slide();
    EXPECT_EQ(p->height(), 149);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(p->geometry().bottom(), area.bottom());
    EXPECT_EQ(p->geometry().right(), area.right());

    ShowCrossAlert(price, 0);
    EXPECT_EQ(p->RowTexts().size(), 3) << "a second price alert is ignored while one is open";
    TCrossAlert signal;
    signal.Name = "Channel Breakout";
    signal.Text = "New Buy signal for";
    signal.OtherName = "MRVT";
    signal.Flag = 1;
    // A signal joins the pop-up that is already open: its rows start at index 3, after the three
    // of the price alert. Its Workspace row is empty, as the signal comes with no chart.
    ShowCrossAlert(signal, 1);
    EXPECT_EQ(TfrmCrossAlerts::Instance(), p);
    EXPECT_EQ(p->RowTexts().mid(3, 3), (QStringList{"Source:|Channel Breakout", "Target:|MRVT", "Workspace:|"}));
    // The point lies just inside the top left corner of the rows, so the item found there is the
    // first one in view; the view has to scroll past the price alert's rows to show it.
    const QTreeWidgetItem* top = p->tlCurAlert()->itemAt(QPoint(5, 2));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->text(0), "Source:") << "the signal's rows show from their first";
    EXPECT_FALSE(p->OpenChartLink()->isHidden());
    // One sound belongs to the first price alert and one to the signal, which leaves none for the
    // alert that was ignored.
    EXPECT_EQ(sounds, 2);
    p->GotoChart(); // the chart is gone: the pop-up only closes
    EXPECT_EQ(TfrmCrossAlerts::Instance(), nullptr);

    // A text of two lines shows whole, above the rows.
    price.Text = "Price alert for Morvant Consolidated Industries";
    ShowCrossAlert(price, 0);
    p = TfrmCrossAlerts::Instance();
    ASSERT_NE(p, nullptr);
    const QLabel* text = p->lblDescription();
    // The wrapped height must exceed one line, or the two checks after it would prove nothing
    // about a second line.
    EXPECT_GT(text->heightForWidth(text->width()), QFontMetrics(text->font()).lineSpacing()) << "two lines";
    EXPECT_LE(text->heightForWidth(text->width()), text->height()) << "no line is cut";
    EXPECT_GE(p->tlCurAlert()->geometry().top(), text->geometry().bottom());
    p->close();

    // The pop-up was closed just before, so an instance found after this alert could only be a new
    // one.
    AlertEnvironment().WriteBool("Show alerts dialog", false);
    ShowCrossAlert(price, 0);
    EXPECT_EQ(TfrmCrossAlerts::Instance(), nullptr) << "the setting suppresses the pop-up";
    AlertEnvironment().WriteBool("Show alerts dialog", true);
    TfrmCrossAlerts::PlaySound = nullptr;
}

// A chart's alert names the chart's symbol: after its text when the text
// names only the values that crossed.
TEST_F(AlertWindowsTest, AChartsAlertNamesItsSymbol)
{
    SeriesChart chart;
    // The symbol has to appear as a whole word: TESTER contains TEST but does not name it, so the
    // symbol is still added there.
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {
        {"SMA(10) moving up", "SMA(10) moving up (TEST)"},
        {"TEST moving down", "TEST moving down"},
        {"New Buy signal for TEST", "New Buy signal for TEST"},
        {"TESTER moving up", "TESTER moving up (TEST)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TCrossAlert alert;
        alert.Name = "SMA(10)";
        alert.Text = c.Text;
        alert.MainChart = chart.series;
        ShowCrossAlert(alert, 0);
        TfrmCrossAlerts* p = TfrmCrossAlerts::Instance();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->lblDescription()->text().toStdString(), c.Shown);
        // A pop-up left open would make the next case's alert be ignored, and the old text would
        // be compared again.
        p->close();
    }
}

// A daily chart's signal is dated by its bar's date (a daily bar has no
// time of day), an intraday one by its time; its price shows as the chart's
// source stored it (527.19 of a price file is handed on as 527.1899).
TEST_F(AlertWindowsTest, AChartsSignalShowsItsBarsDateAndItsPriceAsStored)
{
    SeriesChart chart;
    chart.source->singlePrices = true;
    const TDateTime day = EncodeDate(2024, 12, 30);
    // Both turns use the same series, price and day, so the different Date rows come from the
    // periodicity and the time added for the intraday signal.
    for (const TChartPeriodicity periodicity : {cpDaily, cpIntraday}) {
        chart.chart->SetPeriodicity(periodicity);
        TCrossAlert signal;
        signal.Name = "Channel Breakout";
        signal.Text = "New Buy signal for";
        signal.OtherName = "TEST";
        signal.Date = periodicity == cpDaily ? day : day + EncodeTime(10, 35, 0, 0);
        signal.Price = 527.1899;
        signal.MainChart = chart.series;
        ShowCrossAlert(signal, 1);
        TfrmCrossAlerts* p = TfrmCrossAlerts::Instance();
        ASSERT_NE(p, nullptr);
        // Date and price are the last two rows of a signal, so they are taken from the end,
        // whatever rows stand before them.
        const QStringList rows = p->RowTexts().mid(p->RowTexts().size() - 2);
        EXPECT_EQ(rows, (QStringList{"Date:|" + (periodicity == cpDaily ? DateToStr(day) : QStringLiteral("10:35:00")),
                                     "Price:|527.19"}));
        p->close();
    }
}

// The pop-up fades out from its close button, but a close by the program
// (the program ending) takes it at once: a close it refused would cancel the
// end of the message loop, and the program would stay without a window.
TEST_F(AlertWindowsTest, ThePopupFadesFromItsCloseButtonButNeverKeepsTheProgramFromEnding)
{
    TCrossAlert signal;
    signal.Name = "Channel Breakout";
    signal.Text = "New Buy signal for";
    signal.OtherName = "MRVT";
    signal.Flag = 1;
    ShowCrossAlert(signal, 1);
    // A QPointer turns null when its object is deleted, so the test can watch the pop-up go
    // without touching freed memory.
    QPointer<TfrmCrossAlerts> p = TfrmCrossAlerts::Instance();
    ASSERT_TRUE(p);
    auto* close = p->findChild<QToolButton*>("XvImageButton1");
    ASSERT_TRUE(close);
    close->click();
    // While it fades, the old window is still visible but no longer the shared instance, so an
    // alert arriving now does not join a window that is about to go.
    EXPECT_TRUE(p && p->isVisible()) << "it fades, not vanishes";
    EXPECT_EQ(TfrmCrossAlerts::Instance(), nullptr) << "the next alert makes a new pop-up";
    EXPECT_TRUE(WaitUntilTrue([&] {
        // Deletions requested with deleteLater wait for a suitable return to an event loop, so
        // they are sent by hand on each check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !p;
    })) << "the faded pop-up went";

    ShowCrossAlert(signal, 1);
    p = TfrmCrossAlerts::Instance();
    ASSERT_TRUE(p);
    bool timedOut = false;
    // This object is the context of both timers and is declared after timedOut, so it is destroyed
    // first; the ten-second timer can then no longer write to a variable that is gone.
    QObject scope;
    // The zero timer makes the quit happen inside exec; a quit called before the loop starts would
    // have no loop to end.
    QTimer::singleShot(0, &scope, [] { QCoreApplication::quit(); });
    // If the pop-up refuses to close, the loop runs on. exit then ends it without asking the
    // windows, and the test fails instead of hanging.
    QTimer::singleShot(10000, &scope, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    QApplication::exec();
    // A quit event still in the queue would end the next event loop as soon as it started.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_FALSE(timedOut) << "the pop-up cancelled the end of the message loop";
    EXPECT_TRUE(!p || !p->isVisible());
}

} // namespace

// File > Print and Preview print the list of alerts.
TEST_F(AlertWindowsTest, TheListIsPrinted)
{
    TAlert* a = Alerts.Add();
    a->SymbolIdent = "ALPH";
    a->DataFeed = QString::fromStdString(Feed.Name());
    a->Value = 10;
    TAlert2Form list(nullptr, Alerts);
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    Deliver(list.Container2());
    ASSERT_EQ(list.Model().rowCount(), 1);
    const TPrinted printed = PrintedTexts(list);
    EXPECT_EQ(printed.Pages, 1);
    // The expected text is taken from the delegate for the condition column, because the print has
    // to match what the grid draws and not just the raw model data.
    EXPECT_TRUE(printed.Texts.contains(list.Delegate().CellStyle(list.Model().index(0, 1)).Text))
        << printed.Texts.join('|').toStdString();
}
