// The chart dialogs driven through their controls (found by object name) on
// a chart of the local feed's sample data: a dialog writes exactly the
// settings the user touched, Cancel and an untouched OK leave the chart's
// stream as it was, and "Use As Default" reaches the defaults store.
#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "base/storage/CompoundStorage.h"
#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartDialogs.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartProperties.h"
#include "chartui/IndicatorDialogs.h"
#include "chartui/IndicatorProperties.h"
#include "chartui/PropertyDialogKit.h"
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyPropForm.h"
#include "chartui/WindowProperties.h"
#include "core/ApplicationStreams.h"
#include "core/ColorSchemes.h"
#include "core/Symbols.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "indicators/studies/StudyHelpers.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/DateTime.h"
#include "platform/ExceptionHandler.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/chartdata/ChartFeeds.h"
#include "tests/Replaced.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

// A study with one parameter of every kind and two source slots.
class TDialogStudy : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TDialogStudy)
public:
    // Controls in the properties dialog are named by a parameter's position, so the order of the
    // Add calls is a contract with the tests: Period is edtParam0, the price edtParam1, Factor
    // edtParam2 and Ratio edtParam3. Put a new parameter at the end, or the checks of the formats
    // read the wrong editor.
    explicit TDialogStudy(QObject* owner) : TChartIndicator(owner)
    {
        NameAfterClass();
        SetSourceSlots(2, skPriceSeries | skIndicator);
        AddIntParam(this, "Period", 14);
        AddPriceParam(this, 4, ptClose);
        // Factor and Ratio differ in their digits argument, 6 against 0. The editor test expects
        // the format "#,0.000000" for the first and "#,0.####" for the second, so both ways of
        // choosing a format are covered.
        AddDoubleParam(this, "Factor", 1.5, 0.1, 6, true, pvBoth, "Factor");
        AddDoubleParam(this, "Ratio", 2, 1, 0, true, pvBoth, "Ratio");
        new TBooleanIndicatorParam(this, "Smooth", "Smooth", true, false, pvIndicator);
        new TColorIndicatorParam(this, "Shade", "Shade", false, clRed, pvIndicator);
        AddMainLine(this, "Value", clBlue, cisSolidLine);
        AddLine(this, "Signal", "Signal", clGreen, cisDotLine);
    }
    static QString DisplayName(const QString&) { return QStringLiteral("Dialog Study"); }

protected:
    // Left empty because the tests with this study look at its dialog, its sources and its pane,
    // never at calculated values.
    void DoCalculate(int) override {}
};

// A level halfway between the last two closes, so the price series crosses
// it on the last bar.
class TMidpointStudy : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMidpointStudy)
public:
    explicit TMidpointStudy(QObject* owner) : TChartIndicator(owner)
    {
        NameAfterClass();
        SetSourceSlots(1, skPriceSeries);
        AddIntParam(this, "Period", 3);
        // The line is kept in a field because DoCalculate fills its values directly.
        FLine = AddMainLine(this, "Value", clBlue, cisSolidLine);
    }
    static QString DisplayName(const QString&) { return QStringLiteral("Midpoint"); }
    bool UseSourceWindow() const override { return true; }

protected:
    // Gives the whole line one constant value, the mean of the last two closes. With closes of 10
    // and 12 the level is 11: the price is below it one bar before the end and above it on the
    // last bar, which is a crossing. Two equal closes would put the level on the price and give no
    // such crossing.
    void DoCalculate(int) override
    {
        TDoubleArray scratch;
        const TDoubleArray& close = GetPrices(ptClose, 0, 0, scratch);
        const size_t n = size_t(BarCount());
        // The indices n - 1 and n - 2 are unsigned, so with fewer than two bars they would wrap
        // round to huge values. In that case the line keeps the values it has.
        if (n >= 2)
            std::fill(FLine->Values().begin(), FLine->Values().end(), (close[n - 1] + close[n - 2]) / 2);
    }

private:
    TEquiParamsIndicatorLine* FLine;
};

namespace {

void RegisterOnce()
{
    // The initialiser of a function's static variable runs on the first call only, so the
    // registrations happen once per process however many tests call this from SetUp.
    // TMidpointStudy is not registered here; its test reaches the class through IndicatorClassOf.
    static bool done = [] {
        RegisterAllStudies();
        RegisterIndicators("Test", {&IndicatorClassOf<TDialogStudy>()});
        InstallChartDialogs();
        return true;
    }();
    (void)done;
}

// Runs action on the next modal dialog the code under test shows.
void OnNextDialog(std::function<void(QDialog&)> action)
{
    // A modal dialog blocks its caller, so the action has to be armed before the call that opens
    // the dialog. The timer then fires inside the dialog's own event loop. It has no parent and
    // disposes of itself once a dialog was found; until then it stays armed, so arm it just when a
    // dialog is sure to follow.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, because the action may open a further dialog with
            // its own event loop. A timer still running would fire there and apply the same action
            // to the wrong dialog.
            timer->stop();
            timer->deleteLater();
            action(*d);
        }
    });
    timer->start();
}

// Searches the whole tree below parent for a child with this object name that is also of type T. A
// wrong name and a wrong type therefore fail in the same way, with an exception that names the
// control instead of a null pointer used later.
template <class T = QWidget> T& Find(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(name);
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return *w;
}

// Clicks the button instead of calling accept(), so the dialog's own checks and its writing of the
// settings run as they do for a user. A click on a disabled button does nothing, and the dialog
// would then stay open.
void Ok(QDialog& d)
{
    Find<QPushButton>(d, "btnOk").click();
}

// The strategy to optimise picked in the chooser by the first row that
// contains Text; Offered gets the rows.
TStrategy* PickInChooser(QWidget* Owner, TOrvelChart& Chart, const QString& Text, QStringList& Offered)
{
    // Offered is captured by reference, which holds because ChooseStrategyToOptimize returns only
    // after its dialog has closed. Rows are appended to whatever the list already contains, so
    // callers pass an empty one.
    OnNextDialog([&Offered, Text](QDialog& d) {
        auto& list = Find<QListWidget>(d, "lstStrategies");
        for (int i = 0; i < list.count(); ++i)
            Offered << list.item(i)->text();
        // value(0) gives a null item when no row contains the text, where an index into the empty
        // list would be out of range. With several matches the first one is taken.
        list.setCurrentItem(list.findItems(Text, Qt::MatchContains).value(0));
        Ok(d);
    });
    return ChooseStrategyToOptimize(Owner, Chart);
}

// Serialises the whole chart so that two states can be compared byte by byte. The tests use it in
// a pattern: take the stream, let a dialog change one setting, put that setting back by hand and
// compare. Equal bytes then show that the dialog wrote nothing else. The returned array is a copy
// and outlives the memory stream.
QByteArray StreamOf(TOrvelChart& chart)
{
    TMemoryStream s;
    chart.SaveToStream(s);
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), int(s.GetSize()));
}

// Exceptions shown while a test runs.
struct TShownErrors {
    std::vector<std::string> Messages;
    TExceptionHandler Previous;
    TShownErrors()
    {
        // The handler captures this, so the object has to stay where it is while installed; the
        // tests keep it as a local variable. SetExceptionHandler hands back the handler it
        // replaces, which the destructor puts back.
        Previous = SetExceptionHandler([this](std::exception_ptr e) { Messages.push_back(ExceptionMessage(e)); });
    }
    ~TShownErrors() { SetExceptionHandler(Previous); }
};

// Gives each test a chart window with the daily bars of one symbol, fully loaded. The defaults
// store is shared by the whole process and just its "Indicators" section is cleared here, so a
// test that writes other defaults has to delete them itself.
class ChartDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        RegisterOnce();
        // Cleared before the test as well as after it, so that parameters and alert modes stored
        // earlier cannot turn up in new studies. Several tests count on the built-in values, such
        // as 9 periods for the moving average.
        dtmMain().Defaults().EraseSection("Indicators");
        Window = std::make_unique<TfrmChart>();
        // The unique_ptr owns the window. If closing it also deleted it, TearDown would delete it
        // a second time.
        Window->setAttribute(Qt::WA_DeleteOnClose, false);
        Window->resize(800, 600);
        TLocalFeed& feed = TLocalFeed::Instance();
        Window->OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
        // Loaded data alone is not enough: a notice still queued by the data source could change
        // the chart after a test has taken its first stream. Waiting for an empty queue as well
        // gives the comparisons a steady starting point.
        ASSERT_TRUE(WaitFor([&] { return Chart().HasLoadedData() && Window->MainDataSource()->QueuedNotices() == 0; }));
        Chart().SetModified(false);
    }
    void TearDown() override
    {
        Window.reset();
        dtmMain().Defaults().EraseSection("Indicators");
    }
    TOrvelChart& Chart() { return *Window->Chart(); }
    TMainChart& Series() { return *Window->MainChart(); }
    // A study of the class put on the chart as the insert dialog does, silently.
    template <class T> T* AddStudy()
    {
        EXPECT_TRUE(TdtmMain::CreateIndicator(&Chart(), false, QString(), IndicatorClassOf<T>()));
        // Qt keeps children in the order in which they were added, so the last match is the study
        // just created, also when the chart already holds one of the same class.
        return Chart().findChildren<T*>().last();
    }
    std::unique_ptr<TfrmChart> Window;
};

} // namespace

TEST(ChartDialogKit, AcceleratorsTakeTheFirstUnusedCharacter)
{
    // The string collects the characters handed out so far and is shared by the three calls, so
    // their order matters. "Period" takes P; "Price" finds P used and takes r; "Pr" then has
    // neither left and comes back without a mark.
    QString used;
    EXPECT_EQ(WithAccelerator("Period", used), "&Period");
    EXPECT_EQ(WithAccelerator("Price", used), "P&rice") << "P is taken";
    EXPECT_EQ(WithAccelerator("Pr", used), "Pr") << "every character is used";
}

TEST_F(ChartDialogs, StudyDialogWritesOnlyWhatWasTouched)
{
    auto* study = AddStudy<TMovingAverage>();
    ASSERT_TRUE(study->Window()) << "a new study is applied even untouched";
    EXPECT_EQ(study->GetSource(0), &Series()) << "the price series is the default source";
    // The reference for the rest of the test. Each step below ends by bringing the chart back to
    // this state, so that the next one can be compared with the same bytes.
    const QByteArray before = StreamOf(Chart());

    // Cancel after changes, and OK with nothing changed, leave the stream.
    OnNextDialog([](QDialog& d) {
        // edtParam1 is the editor of "Periods", the second parameter of the moving average. An
        // enabled Apply button proves that the dialog noticed the edits; otherwise the Cancel
        // check could pass because nothing had been changed.
        Find<TQvSpinEdit>(d, "edtParam1").SetValue(30);
        Find<QRadioButton>(d, "rbtAlertIntrabar").click();
        EXPECT_TRUE(Find<QPushButton>(d, "btnApply").isEnabled());
        d.reject();
    });
    EXPECT_FALSE(ExecuteIndicatorProperties(study, true));
    EXPECT_EQ(StreamOf(Chart()), before);
    OnNextDialog([](QDialog& d) {
        EXPECT_FALSE(Find<QPushButton>(d, "btnApply").isEnabled());
        Ok(d);
    });
    EXPECT_TRUE(ExecuteIndicatorProperties(study, true));
    EXPECT_EQ(StreamOf(Chart()), before);

    // One parameter: the stream differs by exactly that value.
    OnNextDialog([](QDialog& d) {
        Find<TQvSpinEdit>(d, "edtParam1").SetValue(20);
        Ok(d);
    });
    EXPECT_TRUE(ExecuteIndicatorProperties(study, true));
    auto* periods = qobject_cast<TIntIndicatorParam*>(study->FindParam("Periods"));
    ASSERT_TRUE(periods);
    EXPECT_EQ(periods->Value(), 20);
    EXPECT_NE(StreamOf(Chart()), before);
    // Puts back the 9 periods the study was created with. If OK had also written a colour, a
    // source or the alert mode, the streams would still differ.
    periods->SetValue(9);
    EXPECT_EQ(StreamOf(Chart()), before) << "nothing else was written";

    // The colour of the element, through Apply: the dialog stays and reloads.
    OnNextDialog([study](QDialog& d) {
        // The colour box belongs to the second page, so that page is opened first, as a user would
        // do it.
        d.findChild<QTabWidget*>("ctlPages")->setCurrentIndex(1);
        Find<TQvColorCombo>(d, "cmbColor").SetValue(clYellow);
        Find<QPushButton>(d, "btnApply").click();
        // Read from the study while the dialog is still open, which shows that Apply writes at
        // once and does not wait for the dialog to close.
        EXPECT_EQ(study->GetLine(0)->Color(), clYellow);
        EXPECT_FALSE(Find<QPushButton>(d, "btnApply").isEnabled()) << "reloaded after Apply";
        d.reject();
    });
    // The result tells how the dialog was closed, not whether something was written: after Apply
    // and then Cancel it is false although the new colour is on the line.
    EXPECT_FALSE(ExecuteIndicatorProperties(study, true));
    EXPECT_EQ(study->GetLine(0)->Color(), clYellow) << "Apply stays applied";
    study->GetLine(0)->SetColor(clRed);
    EXPECT_EQ(StreamOf(Chart()), before);

    // Alerts alone.
    OnNextDialog([](QDialog& d) {
        Find<QRadioButton>(d, "rbtAlertOnClose").click();
        Ok(d);
    });
    ExecuteIndicatorProperties(study, true);
    EXPECT_EQ(study->GetEventsMode(), emOnNewPeriod);
}

TEST_F(ChartDialogs, OnlyAChangedStudyWithAlertsIsTestedForCrossings)
{
    auto* study = AddStudy<TMidpointStudy>();
    int alerts = 0;
    // The handler is a global and the lambda refers to a local counter, so it has to be reset
    // before the test returns. Counting the calls is enough here; which crossing was reported does
    // not matter.
    CrossAlertHandler = [&alerts](const TCrossAlert&, int) { ++alerts; };
    struct TCase {
        const char* Why;
        std::function<void(QDialog&)> Edit;
        TEventsMode Mode;
        int Alerts;
    };
    // The cases run in order on one study, and each starts from the state the previous one left.
    // The second needs the alerts switched on by the first, and the last needs them switched off
    // by the fourth. The periods 5, 6 and 7 differ from each other and from the initial 3, so
    // every such edit is a real change.
    const TCase cases[] = {
        {"the alert condition alone is stored without a test",
         [](QDialog& d) { Find<QRadioButton>(d, "rbtAlertIntrabar").click(); }, emOnEveryTick, 0},
        {"a parameter of a study with alerts is tested once",
         [](QDialog& d) { Find<TQvSpinEdit>(d, "edtParam0").SetValue(5); }, emOnEveryTick, 1},
        {"a parameter and the condition together are not tested",
         [](QDialog& d) {
             // Both edits are made before the one OK. The new period would cause a test by itself,
             // as in the case above, so the expected 0 shows that changing the condition in the
             // same step holds it back.
             Find<TQvSpinEdit>(d, "edtParam0").SetValue(6);
             Find<QRadioButton>(d, "rbtAlertOnClose").click();
         },
         emOnNewPeriod, 0},
        {"switching alerts off is not tested", [](QDialog& d) { Find<QRadioButton>(d, "rbtAlertDisabled").click(); },
         emDisabled, 0},
        {"a parameter of a study without alerts is not tested",
         [](QDialog& d) { Find<TQvSpinEdit>(d, "edtParam0").SetValue(7); }, emDisabled, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        alerts = 0;
        // Capturing the case by reference is sound because ExecuteIndicatorProperties returns
        // within the same turn of the loop, after the dialog has closed.
        OnNextDialog([&c](QDialog& d) {
            c.Edit(d);
            Ok(d);
        });
        EXPECT_TRUE(ExecuteIndicatorProperties(study, true));
        EXPECT_EQ(study->GetEventsMode(), c.Mode);
        EXPECT_EQ(alerts, c.Alerts);
    }
    CrossAlertHandler = nullptr;
}

TEST_F(ChartDialogs, StudyDefaultsReachANewStudy)
{
    auto* study = AddStudy<TMovingAverage>();
    OnNextDialog([](QDialog& d) {
        Find<TQvSpinEdit>(d, "edtParam1").SetValue(33);
        Find<QRadioButton>(d, "rbtAlertIntrabar").click();
        Find<QCheckBox>(d, "cbxUseAsDefaults").setChecked(true);
        Ok(d);
    });
    // The OK writes to two places: the study on the chart, and the defaults store because the box
    // is checked. The checks below read the parameters from a binary value under the class key and
    // the alert mode through its own lookup.
    ExecuteIndicatorProperties(study, true);
    EXPECT_FALSE(dtmMain().Defaults().ReadBinary("Indicators\\MovingAverage").empty());
    EXPECT_EQ(dtmMain().StoredAlertMode(IndicatorClassOf<TMovingAverage>(), study->GetName()), int(emOnEveryTick));

    auto* next = AddStudy<TMovingAverage>();
    ASSERT_NE(next, study);
    // 33 and not the built-in 9 shows that the new study was created from the stored parameters.
    // The first study has the same 33, so the ASSERT_NE above makes sure that it is not the one
    // being read.
    EXPECT_EQ(qobject_cast<TIntIndicatorParam*>(next->FindParam("Periods"))->Value(), 33);

    // The insert dialog shows the stored alert mode in its "Alert" column.
    TfrmIndicator insert;
    // Fill() builds the lists without showing the dialog, so the rows can be read directly and no
    // action has to be armed.
    insert.Fill();
    const auto rows = insert.Indicators()->findItems(study->GetName(), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->text(1), "Yes");
}

TEST_F(ChartDialogs, StudyEditorsSourcesAndValidation)
{
    // Without a handler the error would come up as a message box of its own, and the armed action
    // would run on that box. With this one in place the message is recorded and the next modal
    // dialog is the one for the properties.
    TShownErrors errors;
    // Two slots on a chart that holds only the price series: slot 1 has
    // nothing to take, so the silent run shows the dialog with the error.
    auto* study = new TDialogStudy(&Chart());
    bool shown = false;
    // A silent run normally shows nothing, so reaching this action at all is part of the test; the
    // flag records it. Slot 0 has found the price series, while index -1 in the second box means
    // that nothing is chosen.
    OnNextDialog([&](QDialog& d) {
        shown = true;
        EXPECT_EQ(Find<QComboBox>(d, "cmbSource0").currentText(), Series().GetCaption());
        EXPECT_EQ(Find<QComboBox>(d, "cmbSource1").currentIndex(), -1);
        // Parameter editors: formats of the double digits, accelerators.
        EXPECT_EQ(Find<TQvSpinEdit>(d, "edtParam2").Format(), "#,0.000000");
        EXPECT_EQ(Find<TQvSpinEdit>(d, "edtParam3").Format(), "#,0.####");
        QStringList labels;
        for (QLabel* l : d.findChild<QGroupBox*>("grpParameters")->findChildren<QLabel*>())
            labels << l->text();
        EXPECT_TRUE(labels.contains("&Period:"));
        EXPECT_TRUE(labels.contains("P&rice:"));
        d.reject();
    });
    EXPECT_FALSE(ExecuteIndicatorProperties(study, false));
    EXPECT_TRUE(shown);
    ASSERT_EQ(errors.Messages.size(), 1u);
    EXPECT_EQ(errors.Messages[0], "Source symbol or indicator not defined");
    // Cancelling does not remove the study from the chart that owns it. It is deleted here so that
    // the second part starts with a chart that has no half-configured study on it.
    delete study;

    // With a moving average on the chart slot 1 defaults to it.
    auto* average = AddStudy<TMovingAverage>();
    study = new TDialogStudy(&Chart());
    // No dialog is armed: with both slots filled the silent run has to finish without one. Slot 1
    // accepts indicators too, so it takes the moving average, while slot 0 keeps the price series.
    EXPECT_TRUE(ExecuteIndicatorProperties(study, false));
    EXPECT_EQ(study->GetSource(0), &Series());
    EXPECT_EQ(study->GetSource(1), average);
    ASSERT_TRUE(study->Window());
    EXPECT_EQ(Chart().IndexOfWindow(study->Window()), Chart().GetWindowCount() - 1) << "a new pane at the bottom";
}

// OK on a study whose second source slot is empty names the fault over the
// dialog, also where the program has no exception display, and keeps the
// dialog open with the input.
TEST_F(ChartDialogs, AnEmptySourceSlotIsNamedOnOkAndTheDialogStays)
{
    // The precondition of this test. A handler left installed by another test would swallow the
    // message, and the box expected below would never open.
    ASSERT_FALSE(HasExceptionHandler());
    auto* study = new TDialogStudy(&Chart());
    QString message;
    int shows = 0;
    OnNextDialog([&](QDialog& d) {
        ++shows;
        // Armed inside the action for the first dialog and directly before the click that opens
        // the message box. The order is needed because Ok() blocks in the box's event loop, and it
        // is there that this inner action runs.
        OnNextDialog([&](QDialog& box) {
            if (auto* m = qobject_cast<QMessageBox*>(&box))
                message = m->text();
            // Closes the box first, then the properties beneath it. The inner action holds both,
            // since after the box has gone the outer action has no further step that would close
            // its dialog.
            box.reject();
            d.reject(); // the dialog is back with the input: Cancel now
        });
        Ok(d);
    });
    EXPECT_FALSE(ExecuteIndicatorProperties(study, true));
    EXPECT_EQ(message, "Source symbol or indicator not defined");
    EXPECT_EQ(shows, 1);
    delete study;
}

TEST_F(ChartDialogs, PatternFilterClearsTheUncheckedPattern)
{
    auto* study = AddStudy<TCSPatternIndicator>();
    // Makes sure the pattern is on to begin with; otherwise finding it off at the end would prove
    // nothing.
    ASSERT_TRUE(study->VisiblePatterns().Contains(2));
    OnNextDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Pattern Properties");
        QListWidget& filter = Find<QListWidget>(d, "cbxFilter");
        // A row's index is the pattern's number: unchecking row 2, "Doji", has to remove 2 from
        // the set. Number 0 is checked at the end to show that the rest of the set was not cleared
        // with it.
        ASSERT_EQ(filter.count(), 40);
        EXPECT_EQ(filter.item(2)->text(), "Doji");
        filter.item(2)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(Find<QPushButton>(d, "btnApply").isEnabled());
        Ok(d);
    });
    EXPECT_TRUE(ExecuteIndicatorProperties(study, true));
    EXPECT_FALSE(study->VisiblePatterns().Contains(2));
    EXPECT_TRUE(study->VisiblePatterns().Contains(0));
}

TEST_F(ChartDialogs, ChartPropertiesWriteOnlyWhatWasTouched)
{
    const QByteArray before = StreamOf(Chart());
    std::string templateName;
    OnNextDialog([](QDialog& d) {
        Find<QListWidget>(d, "lbxBarType").setCurrentRow(csLineOnClose);
        Find<TQvColorCombo>(d, "cmbUpColor").SetValue(clAqua);
        d.reject();
    });
    // The two numbers are the position and the count of the series being set up. The pair -1 and 1
    // is used for a single series, while 2 and 3 in a later test give a title that ends in " - 2
    // of 3".
    EXPECT_FALSE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
    EXPECT_EQ(StreamOf(Chart()), before);
    OnNextDialog(Ok);
    EXPECT_TRUE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
    EXPECT_EQ(StreamOf(Chart()), before) << "an untouched OK writes nothing";

    OnNextDialog([](QDialog& d) {
        // A control on a tab page that is not current does not count as visible to the dialog, so
        // the page is opened before the wick colour is checked. isVisibleTo asks about the
        // control's own state within the dialog.
        d.findChild<QTabWidget*>("ctlPages")->setCurrentIndex(1);
        Find<QListWidget>(d, "lbxBarType").setCurrentRow(csCandleSticks);
        EXPECT_TRUE(Find<TQvColorCombo>(d, "cmbWickColor").isVisibleTo(&d)) << "candles have a wick colour";
        Ok(d);
    });
    EXPECT_TRUE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
    EXPECT_EQ(Series().Style(), csCandleSticks);
    // Puts the original bars back. Equal streams after that mean that OK wrote the type but none
    // of the colours or other settings the dialog also shows.
    Series().SetStyle(csBars);
    EXPECT_EQ(StreamOf(Chart()), before) << "only the chart type was written";

    // Restore default settings writes the cleared flags, not the values.
    Series().SetBigPointValue(7);
    Series().SetBigPointValueChanged(true);
    OnNextDialog([](QDialog& d) {
        // The edit comes before the restore on purpose. Restoring has to win over a value already
        // typed: after OK the flag is off and 99 has not reached the series.
        Find<TQvSpinEdit>(d, "edtPointValue").SetValue(99);
        Find<QPushButton>(d, "btnRevertPriceSetting").click();
        Ok(d);
    });
    EXPECT_TRUE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
    EXPECT_FALSE(Series().BigPointValueChanged());
    EXPECT_NE(Series().BigPointValue(), 99);
}

TEST_F(ChartDialogs, ChartPropertiesCaptionAndDefaultsForNewSeries)
{
    std::string templateName;
    OnNextDialog([](QDialog& d) {
        EXPECT_TRUE(d.windowTitle().endsWith(" - 2 of 3")) << d.windowTitle().toStdString();
        Find<QListWidget>(d, "lbxBarType").setCurrentRow(csCandleSticks);
        Find<QCheckBox>(d, "cbxUseAsDefaults").setChecked(true);
        Ok(d);
    });
    EXPECT_TRUE(ExecuteChartProperties(&Series(), 2, 3, true, templateName));
    TChartDefaults stored;
    // Reads the defaults back through the program's own reader rather than by key, which also
    // covers the way they are stored.
    ReadChartDefaults(stored);
    EXPECT_EQ(stored.ChartType, int(csCandleSticks));

    // A new series (no pane yet) opens with the stored defaults, no Apply.
    auto* series = new TMainChart(&Chart());
    OnNextDialog([](QDialog& d) {
        EXPECT_EQ(Find<QListWidget>(d, "lbxBarType").currentRow(), int(csCandleSticks));
        // A series without a pane is not on the chart yet, so there is nothing that Apply could
        // act on; in its place the dialog offers the template group.
        EXPECT_FALSE(Find<QPushButton>(d, "btnApply").isVisibleTo(&d));
        EXPECT_TRUE(Find<QWidget>(d, "grpTemplate").isVisibleTo(&d));
        d.reject();
    });
    EXPECT_FALSE(ExecuteChartProperties(series, -1, 1, true, templateName));
    // Cancel leaves the new series to its creator, so the test deletes it.
    delete series;
    // SetUp and TearDown do not clear this key. Left in the store, it would make the series of
    // later tests open as candles.
    dtmMain().Defaults().DeleteValue("ChartType");
}

TEST_F(ChartDialogs, TheNewestBarsShowARealLastDate)
{
    // The expected date comes from the data source, which knows the newest bar. The end that a
    // series was asked for can lie after it and would be the wrong thing to show.
    const QDate newest = DateTimeToQDateTime(Series().DataSource()->GetLastDate()).date();
    ASSERT_TRUE(newest.isValid());
    // Run once for each way in which the series can have been asked for its newest bars.
    // Cancelling keeps the check from changing the series. A failing ASSERT inside the lambda
    // leaves just the lambda, not the test.
    auto expectNewest = [&](const char* why) {
        SCOPED_TRACE(why);
        ASSERT_TRUE(Series().LastAvailable());
        std::string templateName;
        OnNextDialog([&](QDialog& d) {
            const auto& last = Find<QDateTimeEdit>(d, "edtLastDate");
            EXPECT_FALSE(last.isEnabled());
            EXPECT_EQ(last.date(), newest) << last.date().toString(Qt::ISODate).toStdString();
            d.reject();
        });
        EXPECT_FALSE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
    };
    expectNewest("as opened: asked for up to tomorrow");
    // Asks for the last 200 bars up to the newest one. The series then holds the constant
    // LastAvailableDate as its end instead of a day, and the dialog must not show that constant.
    Series().LoadHistory(false, true, 200, Series().LoadedFirst(), 0, cpDaily, 1, Series().DataSource()->GetSessions());
    ASSERT_TRUE(WaitFor([&] { return Chart().HasLoadedData() && Window->MainDataSource()->QueuedNotices() == 0; }));
    ASSERT_EQ(Series().LoadedLast(), TMainChart::LastAvailableDate);
    expectNewest("reloaded: asked for up to the far date");
}

TEST_F(ChartDialogs, ANewChartTakesItsPeriodicityFromThePropertiesOfItsFirstSymbol)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    TSymbols symbols;
    symbols.Add() = TSymbol{feed.Ident("ORVA|2|0"), feed.Provider()};
    const struct {
        const char* why;
        int stored; // the stored default periodicity; -1 none
        TChartPeriodicity shown;
    } cases[] = {
        {"nothing stored: the finest the daily symbol has", -1, cpDaily},
        {"the stored default", cpWeekly, cpWeekly},
    };
    // With the key deleted the dialog falls back on the symbol's own daily bars. With weekly
    // stored the chart becomes weekly, although the symbol delivers daily data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.stored < 0)
            dtmMain().Defaults().DeleteValue("Periodicity");
        else
            dtmMain().Defaults().WriteInteger("Periodicity", c.stored);
        TfrmChart w;
        // AddSymbols opens the properties for the symbol by itself. OK is pressed without an edit,
        // so the periodicity checked below is the one the dialog proposed.
        OnNextDialog([](QDialog& d) {
            EXPECT_TRUE(Find<QWidget>(d, "grpTemplate").isVisibleTo(&d)) << "the properties of a new series";
            EXPECT_FALSE(Find<QPushButton>(d, "btnApply").isVisibleTo(&d));
            Ok(d);
        });
        w.AddSymbols(symbols, false);
        ASSERT_TRUE(w.MainChart());
        EXPECT_TRUE(w.MainChart()->Window()) << "placed by its properties";
        EXPECT_EQ(int(w.Chart()->Periodicity()), int(c.shown));
        EXPECT_GE(w.Chart()->Interval(), 1);
        EXPECT_TRUE(WaitFor([&] { return w.Chart()->HasLoadedData(); })) << "its history asked for";
    }
    dtmMain().Defaults().DeleteValue("Periodicity");
}

// Runs action on each of the next count modal dialogs.
void OnNextDialogs(int count, std::function<void(QDialog&)> action)
{
    // Each turn arms the next one before it runs the action, with the count going 3, 2, 1. The
    // action has to close its dialog before control returns to the event loop, since the next
    // timer would otherwise find the same dialog again.
    if (count > 0)
        OnNextDialog([count, action](QDialog& d) {
            OnNextDialogs(count - 1, action);
            action(d);
        });
}

TEST_F(ChartDialogs, NewSeriesApplyAllTheirDialogShowsAndAreCountedFromOne)
{
    TSettingsStore& defaults = dtmMain().Defaults();
    // Deletes the keys this test depends on, first to start from a known store and then to clean
    // up. The second call stands before the assertions, so that a failing ASSERT cannot leave the
    // values behind for other tests.
    auto forget = [&] {
        for (const char* key :
             {"ChartType", "ChartWeight", "ChartUpColor", "ChartDownColor", "TimeZone", "Periodicity", "Interval"})
            defaults.DeleteValue(key);
    };
    forget();
    defaults.WriteInteger("ChartType", csCandleSticks);
    defaults.WriteInteger("ChartWeight", 3);
    defaults.WriteInteger("TimeZone", 1000);
    defaults.WriteInteger("Periodicity", cpDaily);
    // A symbol with an exchange zone, so that its zone can be chosen.
    TStampsFeed feed;
    feed.Stamps = {45000, 45001, 45002};
    feed.Info.TimeZone = 45;
    TSymbols symbols;
    for (int i = 0; i < 3; ++i)
        symbols.Add() = TSymbol{"XYZ", GUIDToString(feed.Ident())};
    TfrmChart w;
    // The window is a local variable, so closing it must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The scheme's bar colours and weight, the stored weight over them.
    TChartColorScheme scheme;
    // The current scheme is read first and then changed in three places, so that its other colours
    // stay as they were when it is set again.
    w.GetChartColorScheme(scheme);
    scheme.UpColor = clAqua;
    scheme.DownColor = clFuchsia;
    // Differs from the stored weight of 3 so that the test can tell the two sources apart. The
    // series must end up with weight 3 from the store but aqua and fuchsia from the scheme,
    // because no bar colours are stored.
    scheme.Weight = 2;
    w.SetChartColorScheme(scheme);

    QStringList titles;
    QList<int> zones;
    // One dialog per symbol, confirmed without an edit. Whatever the series have afterwards is
    // therefore what their dialogs showed, including values that the user never touched.
    OnNextDialogs(3, [&](QDialog& d) {
        titles << d.windowTitle();
        zones << Find<QComboBox>(d, "cmbTimeZone").currentIndex();
        Ok(d);
    });
    w.AddSymbols(symbols, false);
    forget();
    ASSERT_EQ(titles.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(titles[i].endsWith(QStringLiteral(" - %1 of 3").arg(i + 1))) << titles[i].toStdString();
    const QList<TMainChart*> series = w.Chart()->findChildren<TMainChart*>();
    ASSERT_EQ(series.size(), 3);
    // Checks the three series alike. The defaults have to reach the second and the third too, not
    // just the first one placed on the chart.
    for (TMainChart* s : series) {
        EXPECT_EQ(s->Style(), csCandleSticks);
        EXPECT_EQ(s->Weight(), 3);
        EXPECT_EQ(s->UpColor(), clAqua);
        EXPECT_EQ(s->DownColor(), clFuchsia);
    }
    // The stored zone 1000 corresponds to entry 1 of the box. The chart's own zone is compared
    // next, to show that OK passed on the value and not just displayed it.
    ASSERT_EQ(zones.first(), 1) << "the stored GMT shown";
    EXPECT_EQ(w.Chart()->TimeZone(), 1000);
}

TEST_F(ChartDialogs, ChartPropertiesShowThePriceSettingsTheFeedReports)
{
    TStampsFeed feed;
    feed.Stamps = {45000, 45001, 45002};
    feed.Info.PriceScale = ps100th;
    feed.Info.MinMove = 0.01;
    TfrmChart w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.OpenSymbol(GUIDToString(feed.Ident()), "XYZ", cpDaily, 0);
    TDataFeedChartDataSource* source = w.MainDataSource();
    ASSERT_TRUE(WaitFor([&] { return w.Chart()->HasLoadedData() && source->QueuedNotices() == 0; }));
    // The chart has taken over the feed's first values, 0.01 among them. Changing the feed after
    // this point gives the dialog something to find that the chart does not know yet.
    ASSERT_EQ(w.MainChart()->MinMovement(), 0.01);
    // The feed's answer arrives through the event loop while the dialog is open, so the controls
    // are polled instead of being read once. The steps 0.25 and 0.125 are exact in binary, which
    // makes the comparison with == reliable.
    auto shows = [](QDialog& d, TPriceScale scale, double move) {
        return WaitFor(
            [&] {
                return Find<QComboBox>(d, "cmbPriceScale").currentIndex() == int(scale) &&
                       Find<TQvSpinEdit>(d, "edtMinMovement").Value() == move;
            },
            5000);
    };
    // What the feed says now is asked for on opening, and what it reports
    // while the dialog is open is shown unless the user typed over it.
    feed.Info.PriceScale = ps4th;
    feed.Info.MinMove = 0.25;
    std::string templateName;
    OnNextDialog([&](QDialog& d) {
        EXPECT_TRUE(shows(d, ps4th, 0.25)) << "asked on opening";
        feed.Info.PriceScale = ps8th;
        feed.Info.MinMove = 0.125;
        // Setting the same symbol again makes the source ask the feed anew, which stands for a
        // report that comes in while the dialog is open.
        source->SetSymbol(w.MainChart()->Provider(), "XYZ");
        EXPECT_TRUE(shows(d, ps8th, 0.125)) << "reported while open";
        Find<TQvSpinEdit>(d, "edtMinMovement").SetValue(7);
        feed.Info.MinMove = 0.5;
        source->SetSymbol(w.MainChart()->Provider(), "XYZ");
        // Waits for the source itself to have the new 0.5 and for its notices to be delivered.
        // Checking the editor earlier would find 7 simply because the report had not arrived yet.
        EXPECT_TRUE(WaitFor([&] { return source->GetMinMovement() == 0.5 && source->QueuedNotices() == 0; }));
        EXPECT_EQ(Find<TQvSpinEdit>(d, "edtMinMovement").Value(), 7) << "the user's own value stays";
        d.reject();
    });
    EXPECT_FALSE(ExecuteChartProperties(w.MainChart(), -1, 1, true, templateName));
}

// A double click on a study's line, as on a tool, opens its properties
// through the main window's "Format Selected Object...".
TEST_F(ChartDialogs, ADoubleClickOnAStudysLineOpensItsProperties)
{
    auto* study = AddStudy<TMovingAverage>();
    Window->show();
    ASSERT_TRUE(WaitFor([&] { return Chart().isVisible() && Chart().width() > 300; }));
    // Takes the place of the main window's menu entry, which does not exist in this test. The
    // object name is what ties it to the double click. Being a local variable it is destroyed
    // before the window, and a QObject removes itself from its parent when it is destroyed.
    QAction format(Window.get());
    format.setObjectName("Format Selected Object...");
    QObject::connect(&format, &QAction::triggered, [&] { FormatSelectedObject(*Window); });
    // The chart is painted into an image before positions are asked for, so the search below works
    // on a chart that has been drawn at its present size without depending on the screen.
    QImage image(Chart().size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        Chart().PaintChart(painter, Chart().rect(), pmScreen);
    }
    // A point of the line well inside the pane.
    const QRect plot = study->Window()->PlotRect();
    QPoint at(-1, -1);
    // Scans from the middle of the pane to the right and leaves out 20 pixels at the top and the
    // bottom. A point counts only if it hits the study and not the price series, as the click
    // could otherwise select the series. The break leaves the inner loop; the outer one ends
    // because at.x() is no longer negative.
    for (int x = plot.left() + plot.width() / 2; x < plot.right() && at.x() < 0; ++x)
        for (int y = plot.top() + 20; y < plot.bottom() - 20; ++y)
            if (study->HitTest(x, y) && !Series().HitTest(x, y)) {
                at = {x, y};
                break;
            }
    ASSERT_GE(at.x(), 0) << "the line is painted";
    // sendEvent delivers the event before it returns, so each of the four steps has been handled
    // when the next one is sent.
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), Chart().mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&Chart(), &e);
    };
    QString opened;
    OnNextDialog([&](QDialog& d) {
        opened = d.windowTitle();
        d.reject();
    });
    // Press, release, double click, release is the sequence Qt delivers for a real double click,
    // where the double click event replaces the second press. The first press selects the study.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(Chart().ActiveChart(), study);
    // The study's caption carries its parameters in parentheses and the title need not, so just
    // the part before the first parenthesis is looked for: from "Name (9)" that is "Name".
    EXPECT_TRUE(opened.endsWith(" Properties") && opened.contains(study->GetCaption().section('(', 0, 0).trimmed()))
        << opened.toStdString() << " for " << study->GetCaption().toStdString();
}

TEST_F(ChartDialogs, ChartTypeSampleShowsTheChartsColours)
{
    Chart().SetColor(clNavy);
    Chart().SetShowVLines(true);
    Chart().SetVLinesColor(clOlive);
    std::string templateName;
    OnNextDialog([this](QDialog& d) {
        auto& types = Find<QListWidget>(d, "lbxBarType");
        Find<TQvColorCombo>(d, "cmbUpColor").SetValue(clLime);
        Find<TQvColorCombo>(d, "cmbDownColor").SetValue(clFuchsia);
        Find<TQvColorCombo>(d, "cmbWickColor").SetValue(clYellow);
        // Collects the distinct colours of the sample's pixels. The conversion to RGB32 makes each
        // pixel opaque, so it can be compared directly with the value of QColor::rgb(). Comparing
        // whole sets also catches a colour that should not be there, such as a blended one.
        const auto colours = [&d] {
            std::set<QRgb> c;
            const QImage image = Find<QLabel>(d, "imgSample").pixmap().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    c.insert(image.pixel(x, y));
            return c;
        };
        // The same colours as set above, written as RGB: navy background, olive grid, lime for
        // rising, fuchsia for falling and yellow for wicks. They all differ, so each one found in
        // the sample belongs to one part of it.
        const QRgb background = QColor(0, 0, 0x80).rgb(), grid = QColor(0x80, 0x80, 0).rgb(),
                   up = QColor(0, 0xFF, 0).rgb(), down = QColor(0xFF, 0, 0xFF).rgb(),
                   wick = QColor(0xFF, 0xFF, 0).rgb();
        ASSERT_EQ(types.count(), 9);
        for (int type = 0; type < types.count(); ++type) {
            SCOPED_TRACE(types.item(type)->text().toStdString());
            // Selecting a row redraws the sample. Four colours are expected as a rule; the line on
            // close drops the falling one and leaves three, and the two candle types add the wick
            // and give five.
            types.setCurrentRow(type);
            const std::set<QRgb> c = colours();
            // Only the line on close has no falling part; only candles have wicks.
            std::set<QRgb> expected = {background, grid, up, down};
            if (type == csLineOnClose)
                expected.erase(down);
            if (type == csCandleSticks || type == csCandleVolume)
                expected.insert(wick);
            EXPECT_EQ(c, expected);
        }
        // Without vertical grid lines the grid takes the background colour.
        Chart().SetShowVLines(false);
        Find<TQvColorCombo>(d, "cmbUpColor").SetValue(clWhite);
        EXPECT_EQ(colours(), (std::set<QRgb>{background, QColor(Qt::white).rgb(), down}));
        d.reject();
    });
    EXPECT_FALSE(ExecuteChartProperties(&Series(), -1, 1, true, templateName));
}

TEST_F(ChartDialogs, WindowPropertiesAxisWidthAndDefaults)
{
    const QByteArray before = StreamOf(Chart());
    // Both widths are kept, since the one edit changes both axes and each has to be put back
    // before the streams are compared.
    const int left = Chart().LeftAxisWidth(), right = Chart().RightAxisWidth();
    OnNextDialog([](QDialog& d) {
        Find<TQvSpinEdit>(d, "edtAxisWidth").SetValue(12);
        Find<QCheckBox>(d, "cbxSwimmingBar").click();
        d.reject();
    });
    // A fresh form is made for each run, so that no edits remain from the one before.
    TfrmWindowProperties cancelled;
    EXPECT_FALSE(cancelled.Execute(&Chart()));
    EXPECT_EQ(StreamOf(Chart()), before);

    OnNextDialog([](QDialog& d) {
        Find<TQvSpinEdit>(d, "edtAxisWidth").SetValue(12);
        Ok(d);
    });
    TfrmWindowProperties dialog;
    EXPECT_TRUE(dialog.Execute(&Chart()));
    EXPECT_EQ(Chart().RightAxisWidth(), 12);
    EXPECT_EQ(Chart().LeftAxisWidth(), 12) << "both axes take the width";
    Chart().SetRightAxisWidth(right);
    Chart().SetLeftAxisWidth(left);
    EXPECT_EQ(StreamOf(Chart()), before) << "only the axis widths were written";

    // OK untouched with "Use As Default" writes the window defaults, which
    // a new chart window reads.
    Chart().SetMargin(17);
    OnNextDialog([](QDialog& d) {
        Find<QCheckBox>(d, "cbxUseAsDefaults").setChecked(true);
        Ok(d);
    });
    TfrmWindowProperties defaults;
    EXPECT_TRUE(defaults.Execute(&Chart()));
    // The fallback of -1 cannot be mistaken for a stored margin, so reading 17 proves that the key
    // was written.
    EXPECT_EQ(dtmMain().Defaults().ReadInteger("WindowMargin", -1), 17);
    TfrmChart fresh;
    EXPECT_EQ(fresh.Chart()->Margin(), 17);
    // This key lies outside the section that the fixture clears, and chart windows opened by later
    // tests would start with a margin of 17.
    dtmMain().Defaults().DeleteValue("WindowMargin");
}

// The chart shows its last bars with the right margin's empty slots after
// them: the last date shown is the last bar's, and a range changed only at
// its start keeps the margin.
TEST_F(ChartDialogs, WindowPropertiesShowTheLastBarsDateForTheMargin)
{
    Chart().ShowWholeRange();
    const TDateTime lastBar = Series().GetDate(Series().GetBarCount() - 1);
    const TDateTime displayedLast = Chart().DisplayedLast();
    ASSERT_GT(displayedLast, lastBar) << "the margin's slots are shown";
    // Taken from the axis at 20 slots before the last one, so that it is a date the chart really
    // has and the displayed range can match it exactly.
    const TDateTime first = Chart().DateAxis()->GetDate(Chart().LastIndex() - 20);
    QDateTime shownLast;
    OnNextDialog([&](QDialog& d) {
        // Read before the first date is edited, so that it is the value the dialog opened with.
        shownLast = Find<QDateTimeEdit>(d, "edtLastDate").dateTime();
        Find<QDateTimeEdit>(d, "edtFirstDate").setDateTime(DateTimeToQDateTime(first));
        Ok(d);
    });
    TfrmWindowProperties dialog;
    EXPECT_TRUE(dialog.Execute(&Chart()));
    EXPECT_EQ(shownLast, DateTimeToQDateTime(lastBar));
    EXPECT_EQ(Chart().DisplayedFirst(), first);
    // The dialog showed the last bar's date, which is earlier than the end of the displayed range.
    // Writing that date back on OK would cut off the empty slots, so an end the user did not touch
    // must stay out of the change.
    EXPECT_EQ(Chart().DisplayedLast(), displayedLast) << "the margin kept";
}

TEST_F(ChartDialogs, WindowPictureFollowsTheStreamRules)
{
    TShownErrors errors;
    QTemporaryDir elsewhere;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString outside = elsewhere.filePath("back.png");
    ASSERT_TRUE(picture.save(outside));
    // DataDir() ends with a separator, which is why the file name can be appended as it is.
    const QString inside = QString::fromStdString(DataDir()) + "dialog-back.png";
    ASSERT_TRUE(picture.save(inside));

    TfrmWindowProperties dialog;
    OnNextDialog([&](QDialog& d) {
        // The dialog that opens is the form executed below, so the cast holds. It is needed to
        // call ChoosePicture directly, without a file dialog.
        auto& form = static_cast<TfrmWindowProperties&>(d);
        EXPECT_EQ(Find<QLabel>(d, "lblFileName").text(), "(none)");
        EXPECT_FALSE(Find<QWidget>(d, "btnClear").isEnabled());
        // The refusal has two sides: the error goes to the handler, and the form stays unmodified
        // with no picture. The count of one message after OK shows that the second, accepted
        // picture raised none.
        EXPECT_FALSE(form.ChoosePicture(outside)) << "not in the data folder";
        EXPECT_EQ(form.Modified(), 0u);
        EXPECT_TRUE(form.ChoosePicture(inside));
        EXPECT_EQ(Find<QLabel>(d, "lblFileName").text(), "dialog-back.png");
        EXPECT_TRUE(Find<QWidget>(d, "btnClear").isEnabled());
        Ok(d);
    });
    EXPECT_TRUE(dialog.Execute(&Chart()));
    EXPECT_EQ(errors.Messages.size(), 1u);
    // What is kept is the name relative to the data folder and not the full path used for choosing
    // it.
    EXPECT_EQ(Chart().BackFileName(), "dialog-back.png");
    EXPECT_FALSE(Chart().BackImage().isNull());

    // A picture that is gone shows "(none)" and disables its controls.
    QFile::remove(inside);
    OnNextDialog([](QDialog& d) {
        EXPECT_EQ(Find<QLabel>(d, "lblFileName").text(), "(none)");
        EXPECT_FALSE(Find<QWidget>(d, "rbtTile").isEnabled());
        d.reject();
    });
    TfrmWindowProperties again;
    again.Execute(&Chart());
}

TEST_F(ChartDialogs, InsertListsEveryStudyAndTheObjectListRemovesIt)
{
    TfrmIndicator insert;
    insert.Fill();
    // Every registered study in the list of its group, once per display name.
    std::set<QString> expected[3];
    // The category is used as an index: 0 for the indicators, 1 for the paint bars and 2 for the
    // show-me studies, in the same order as the three lists below.
    for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(pvIndicator))
        expected[cls->Category(name)].insert(name);
    QTreeWidget* lists[3] = {insert.Indicators(), insert.PaintBars(), insert.ShowMe()};
    for (int c = 0; c < 3; ++c) {
        std::set<QString> shown;
        for (int i = 0; i < lists[c]->topLevelItemCount(); ++i)
            shown.insert(lists[c]->topLevelItem(i)->text(0));
        EXPECT_EQ(shown, expected[c]) << "category " << c;
        // The sets above drop repeated names and would hide a study listed twice. Comparing the
        // number of rows with the size of the set brings such a repeat to light.
        EXPECT_EQ(size_t(lists[c]->topLevelItemCount()), expected[c].size()) << "no name twice";
    }
    EXPECT_FALSE(expected[0].empty());

    // Inserting: the chosen row, without its properties shown, lands with
    // its default parameters; the choice is kept as the default.
    const QString name = TMovingAverage::DisplayName({});
    OnNextDialog([&](QDialog& d) {
        QTreeWidget& list = Find<QTreeWidget>(d, "trvIndicator");
        // The dialog may open with a row already selected, so the selection is cleared to make the
        // moving average the one study inserted.
        list.clearSelection();
        const auto rows = list.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        rows[0]->setSelected(true);
        Find<QCheckBox>(d, "cbxShowProperties").setChecked(false);
        Ok(d);
    });
    TfrmIndicator dialog;
    EXPECT_TRUE(dialog.Execute(&Chart()));
    const auto averages = Chart().findChildren<TMovingAverage*>();
    ASSERT_EQ(averages.size(), 1);
    TMovingAverage* study = averages[0];
    EXPECT_TRUE(study->Window());
    EXPECT_EQ(qobject_cast<TIntIndicatorParam*>(study->FindParam("Periods"))->Value(), 9);
    // Read with true as the fallback, so false can come only from the stored choice.
    EXPECT_FALSE(dtmMain().Defaults().ReadBool("Indicators\\ShowIndicatorProps", true));
    dtmMain().Defaults().DeleteValue("Indicators\\ShowIndicatorProps");
    OnNextDialog([&](QDialog& d) {
        const auto selected = Find<QTreeWidget>(d, "trvIndicator").selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0]->text(0), name) << "the last inserted study is selected";
        d.reject();
    });
    TfrmIndicator reopened;
    EXPECT_FALSE(reopened.Execute(&Chart()));

    // The analysis techniques list shows it and deletes it.
    TfrmIndicatorList list;
    OnNextDialog([&](QDialog& d) {
        QTreeWidget& rows = Find<QTreeWidget>(d, "lstMain");
        ASSERT_EQ(rows.topLevelItemCount(), 1);
        EXPECT_EQ(rows.topLevelItem(0)->text(1), name);
        EXPECT_EQ(rows.topLevelItem(0)->text(3), Series().GetCaption());
        // Deleting acts on the row the list has selected on opening. It works at once and not on
        // OK, so the row is gone and the button disabled while the dialog is still open.
        Find<QPushButton>(d, "btnDelete").click();
        EXPECT_EQ(rows.topLevelItemCount(), 0);
        EXPECT_FALSE(Find<QPushButton>(d, "btnDelete").isEnabled());
        d.accept();
    });
    list.Execute(&Chart());
    EXPECT_TRUE(Chart().findChildren<TMovingAverage*>().isEmpty());
}

// The show-me studies and paint bars have pages of their own; a row chosen
// there lands on the chart like any study.
TEST_F(ChartDialogs, ShowMeAndPaintBarPagesPlaceTheirStudies)
{
    struct TCase {
        const char* Page;
        const char* List;
        uint8_t Category;
    };
    // The category has to match the page, 2 for show-me and 1 for paint bars, as it decides in
    // which list a study appears.
    for (const TCase& c : {TCase{"tsSmartDots", "trvShowMe", 2}, TCase{"tsHighlighter", "trvPaintBar", 1}}) {
        SCOPED_TRACE(c.Page);
        QString chosen;
        OnNextDialog([&](QDialog& d) {
            auto& pages = Find<QTabWidget>(d, "pgcMain");
            QWidget& page = Find<QWidget>(d, c.Page);
            EXPECT_TRUE(pages.isTabVisible(pages.indexOf(&page)));
            EXPECT_EQ(pages.currentIndex(), 0) << "the studies' page comes first";
            pages.setCurrentWidget(&page);
            QTreeWidget& list = Find<QTreeWidget>(d, c.List);
            ASSERT_GT(list.topLevelItemCount(), 0);
            list.clearSelection();
            // With nothing selected there is nothing to insert, so OK has to be disabled until a
            // row is chosen.
            EXPECT_FALSE(Find<QPushButton>(d, "btnOk").isEnabled());
            list.topLevelItem(0)->setSelected(true);
            chosen = list.topLevelItem(0)->text(0);
            Find<QCheckBox>(d, "cbxShowProperties").setChecked(false);
            Ok(d);
        });
        // The children before and after are compared, because the chart keeps the study of the
        // first case while the second one runs.
        const auto before = Chart().findChildren<TChartIndicator*>();
        TfrmIndicator dialog;
        EXPECT_TRUE(dialog.Execute(&Chart()));
        const auto after = Chart().findChildren<TChartIndicator*>();
        ASSERT_EQ(after.size(), before.size() + 1) << chosen.toStdString();
        const TChartIndicatorClass* cls = nullptr;
        for (const auto& [name, each] : TdtmMain::ListIndicatorClasses(pvIndicator))
            if (name == chosen)
                cls = each;
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->Category(chosen), c.Category);
        // Counts the studies that are new and also of the class behind the chosen name. Together
        // with the size check this shows that the right study was added, and just once.
        int placed = 0;
        for (TChartIndicator* study : after)
            placed += !before.contains(study) && study->metaObject() == cls->MetaObject;
        EXPECT_EQ(placed, 1) << chosen.toStdString();
    }
    dtmMain().Defaults().DeleteValue("Indicators\\ShowIndicatorProps");
}

TEST_F(ChartDialogs, InsertListSortsByNameAndByTheAlertColumn)
{
    // The alert mode is stored next to the parameters, under the class key with ".AlertMode"
    // added. It is written before Fill() so that the row can take it up.
    const std::string key = "Indicators\\" + TdtmMain::DefaultsKeyOf(*IndicatorClassOf<TMovingAverage>().MetaObject);
    dtmMain().Defaults().WriteInteger(key + ".AlertMode", int(emOnEveryTick));
    const QString average = TMovingAverage::DisplayName({});
    TfrmIndicator insert;
    insert.Fill();
    QTreeWidget& list = *insert.Indicators();
    const auto column = [&list](int c) {
        QStringList texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts << list.topLevelItem(i)->text(c);
        return texts;
    };
    const auto inNameOrder = [&] {
        const QStringList names = column(0);
        // Looks for a neighbour that is not smaller than the one after it; finding none means
        // strictly ascending order. Because equality counts as a fault, "A, B, B" fails too.
        return std::adjacent_find(names.begin(), names.end(), std::greater_equal<QString>()) == names.end();
    };
    EXPECT_TRUE(inNameOrder()) << column(0).join(", ").toStdString();
    EXPECT_EQ(list.topLevelItem(0)->data(1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    // By the alert column, the one study with a stored mode comes first;
    // back on the name column, the names are in order again.
    list.sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(column(1).count("Yes"), 1);
    EXPECT_EQ(column(1).front().toStdString(), "Yes");
    EXPECT_EQ(column(0).front().toStdString(), average.toStdString());
    list.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_TRUE(inNameOrder());
    dtmMain().Defaults().DeleteValue(key + ".AlertMode");
}

TEST_F(ChartDialogs, StrategiesAreInsertedFromTheStoreAndFormattedFromTheList)
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    // The program creates strategies through this replaceable function. The replacement makes a
    // plain TStrategy owned by the chart, which is what the search among the chart's direct
    // children relies on below.
    const TReplaced newStrategy(TdtmMain::NewStrategy,
                                [](TOrvelChart& chart) -> TAnalisysTool* { return new TStrategy(&chart); });
    // The directory, the storage and the streams build on one another. Being destroyed in reverse
    // order, the storage is finished with its file before the directory is removed.
    QTemporaryDir dir;
    TCompoundStorage storage((dir.path() + "/strategies.cds").toStdString());
    TApplicationStreams store(storage);
    for (const char* name : {"Breakout", "Other"}) {
        // Has no owner and lives for one turn of the loop; the store keeps its written form, not
        // the object.
        TStrategy stored(nullptr);
        stored.SetStrategyName(name);
        stored.AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"))->SetEventTypes(etBuy | etSell);
        store.WriteStrategy(stored);
    }
    // The insert dialog's strategy mode: only the stored strategies, the
    // chosen one placed on the price series.
    OnNextDialog([](QDialog& d) {
        auto& pages = Find<QTabWidget>(d, "pgcMain");
        EXPECT_FALSE(pages.isTabVisible(0)) << "no studies offered";
        EXPECT_EQ(pages.currentWidget()->objectName(), "tsStrategy");
        QTreeWidget& rows = Find<QTreeWidget>(d, "trvStrategy");
        ASSERT_EQ(rows.topLevelItemCount(), 2);
        rows.clearSelection();
        EXPECT_FALSE(Find<QPushButton>(d, "btnOk").isEnabled());
        rows.findItems("Breakout", Qt::MatchExactly)[0]->setSelected(true);
        Ok(d);
    });
    TfrmIndicator insert;
    TShownErrors errors;
    EXPECT_TRUE(insert.ExecuteStrategies(&Chart(), &store));
    EXPECT_EQ(errors.Messages, std::vector<std::string>{});
    // Limited to direct children, as the strategy on the chart belongs to the chart itself.
    const auto placed = Chart().findChildren<TStrategy*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(placed.size(), 1);
    TStrategy* strategy = placed[0];
    EXPECT_EQ(strategy->FStrategyName, "Breakout");
    EXPECT_EQ(strategy->GetSource(0), &Series());
    EXPECT_EQ(strategy->Window(), Series().Window());

    const double commission = strategy->FCommission;
    // If the strategy started with 7, the OK case would pass without anything having been written.
    ASSERT_NE(commission, 7);
    // OK writes the edit into the strategy on the chart; Cancel leaves it.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TfrmIndicatorList list;
        bool opened = false;
        OnNextDialog([&](QDialog& d) {
            QTreeWidget& rows = Find<QTreeWidget>(d, "lstStrategy");
            ASSERT_EQ(rows.topLevelItemCount(), 1);
            EXPECT_EQ(rows.topLevelItem(0)->text(1), "Breakout");
            EXPECT_EQ(rows.topLevelItem(0)->text(2), " " + strategy->GetRule(0)->GetParamsText(pvStrategy))
                << "its signals' settings";
            QPushButton& format = Find<QPushButton>(d, "btnFormatStrategy");
            ASSERT_TRUE(format.isEnabled());
            // Armed just before the click on the format button. That click returns after the inner
            // form has closed, and then the list can be accepted.
            OnNextDialog([&](QDialog& inner) {
                auto* props = qobject_cast<TStratPropForm*>(&inner);
                opened = props != nullptr;
                ASSERT_TRUE(opened);
                props->edCommValue->setValue(7);
                ok ? props->btnOk->click() : props->reject();
            });
            format.click();
            d.accept();
        });
        list.Execute(&Chart(), 1, &store);
        EXPECT_TRUE(opened);
        EXPECT_EQ(strategy->FCommission, ok ? 7 : commission);
        // OK also stores it under its name.
        TMemoryStream data;
        store.ReadStrategy(data, "Breakout");
        // Reading the strategy leaves the stream at the end of the data, so it is set back to the
        // start before the reader parses it.
        data.SetPosition(0);
        TStrategy stored(nullptr);
        TReader(data).ReadRootComponent(&stored);
        EXPECT_EQ(stored.FCommission, ok ? 7 : commission);
    }
}

TEST_F(ChartDialogs, SymbolListOfOneSeriesOpensItsProperties)
{
    bool properties = false;
    OnNextDialog([&](QDialog& d) {
        // With a single series there is nothing to choose from, so the list passes straight on to
        // the chart's properties. The object name tells which of the two dialogs was opened.
        properties = d.objectName() == "frmChartProperties";
        d.reject();
    });
    TfrmSymbolList list;
    list.Execute(&Chart());
    EXPECT_TRUE(properties);
    EXPECT_FALSE(Find<QPushButton>(list, "btnDelete").isEnabled()) << "the main series stays";
}

// The list shows the first and the last date of the loaded bars (a series
// asked for its newest bars has no first date of its own), in full.
TEST_F(ChartDialogs, SymbolListShowsTheLoadedBarsDatesWhole)
{
    // Runs the list once and returns the text of one column of its first row. The dialog that
    // opens is cancelled at once; the form keeps its rows after Execute, so they can still be
    // read. A missing row gives a text that no date equals, because ASSERT cannot be used in a
    // function that returns a value.
    const auto listed = [this](int column) {
        OnNextDialog([](QDialog& d) { d.reject(); });
        TfrmSymbolList list;
        list.Execute(&Chart());
        const QTreeWidget& rows = Find<QTreeWidget>(list, "lstMain");
        const QTreeWidgetItem* row = rows.topLevelItem(0);
        if (!row)
            return std::string("no row");
        // The column has to be wider than the text as drawn in the list's own font, or the date
        // would end in an ellipsis.
        const int needed = rows.fontMetrics().horizontalAdvance(row->text(column));
        EXPECT_GT(rows.columnWidth(column), needed) << "the date is cut: " << row->text(column).toStdString();
        return row->text(column).toStdString();
    };
    const auto dateText = [](TDateTime d) { return BarDateText(d, cpDaily).toStdString(); };
    const std::string newest = dateText(Series().DataSource()->GetLastDate());
    ASSERT_TRUE(Series().LastAvailable());
    EXPECT_EQ(listed(2), newest) << "as opened: asked for up to tomorrow";
    EXPECT_EQ(listed(1), dateText(Series().GetDate(0))) << "as opened: the first bar's";
    Series().LoadHistory(false, true, 200, Series().LoadedFirst(), 0, cpDaily, 1, Series().DataSource()->GetSessions());
    ASSERT_TRUE(WaitFor([&] { return Chart().HasLoadedData() && Window->MainDataSource()->QueuedNotices() == 0; }));
    ASSERT_EQ(Series().LoadedLast(), TMainChart::LastAvailableDate);
    EXPECT_EQ(listed(2), newest) << "reloaded: asked for up to the far date";
    EXPECT_EQ(listed(1), dateText(Series().GetDate(0))) << "the last 200 bars";
    // A fixed range lists the ends that were asked for.
    const TDateTime first = Series().DataSource()->GetLastDate() - 90;
    const TDateTime last = Series().DataSource()->GetLastDate() - 30;
    Series().LoadHistory(false, false, 0, first, last, cpDaily, 1, Series().DataSource()->GetSessions());
    ASSERT_TRUE(WaitFor([&] { return Chart().HasLoadedData() && Window->MainDataSource()->QueuedNotices() == 0; }));
    EXPECT_EQ(listed(2), dateText(last));
    EXPECT_EQ(listed(1), dateText(first));
}

TEST_F(ChartDialogs, StrategyPropertiesRunTheOptimiserWhenAskedAndTheSignalGridTakesInsertAndDelete)
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    auto* strategy = new TStrategy(&Chart());
    strategy->SetSource(0, &Series());
    for (const char* rule : {"TChanBrkOutIntraBar", "TStopLossExit"})
        strategy->AddRule(*FindIndicatorClass(rule));
    // FormatSelectedObject works on the chart's active object, so the strategy has to be made
    // active before the call.
    Chart().SetActiveChart(strategy);
    // Sends the key straight to the widget, so the test does not depend on which control has the
    // focus.
    const auto press = [](QWidget& w, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
    std::string optimiser, added;
    int rowsAfterDelete = -1;
    OnNextDialog([&](QDialog& d) {
        auto* props = qobject_cast<TStratPropForm*>(&d);
        ASSERT_TRUE(props);
        QTreeWidget& signalRows = *props->lvIndicators;
        ASSERT_EQ(signalRows.topLevelItemCount(), 2);
        // The row is made both current and selected, as a click would do, so that Delete finds it
        // whichever of the two it goes by.
        signalRows.setCurrentItem(signalRows.topLevelItem(1));
        signalRows.topLevelItem(1)->setSelected(true);
        press(signalRows, Qt::Key_Delete);
        rowsAfterDelete = signalRows.topLevelItemCount();
        OnNextDialog([&](QDialog& add) {
            added = add.metaObject()->className();
            add.reject();
        });
        press(signalRows, Qt::Key_Insert);
        EXPECT_TRUE(props->cbOptimize->isEnabled());
        props->cbOptimize->setChecked(true);
        // Armed before the OK, since the optimiser opens as a consequence of it. Up to then the
        // properties are the active modal dialog and would be caught by a timer that had time to
        // fire.
        OnNextDialog([&](QDialog& next) {
            optimiser = next.metaObject()->className();
            next.reject();
        });
        props->btnOk->click();
    });
    FormatSelectedObject(*Window);
    EXPECT_EQ(rowsAfterDelete, 1) << "Delete removes the selected signal";
    EXPECT_EQ(added, "TfrmAddIndicators") << "Insert opens the signals to add";
    EXPECT_EQ(optimiser, "TfrmOptimize") << "the optimiser starts after OK";
    // The signal deleted in the grid is gone from the strategy after OK, and cancelling the dialog
    // for adding signals has added none.
    EXPECT_EQ(strategy->GetRuleCount(), 1);
}

#include "ChartDialogsTest.moc"

// Of two strategies on a chart, the selected one is optimised, else the one
// the user picks; the object list's "Optimize" optimises the strategy
// selected in it once the list is closed, and the strategy properties
// opened from the list, which do not act on their "Optimize", do not offer
// it.
TEST_F(ChartDialogs, TheOptimiserTakesTheStrategyChosenAndTheListsOptimizeBoxActs)
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    TStrategy* strategies[2];
    for (int i = 0; i < 2; ++i) {
        strategies[i] = new TStrategy(&Chart());
        strategies[i]->SetStrategyName(i == 0 ? "First" : "Second");
        strategies[i]->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"))->SetEventTypes(etBuy | etSell);
        strategies[i]->SetSource(0, &Series());
        strategies[i]->SetWindow(Series().Window());
    }
    Chart().SetActiveChart(strategies[1]);
    // No action is armed here on purpose: the active strategy must be returned without a dialog,
    // as nothing would close one.
    EXPECT_EQ(ChooseStrategyToOptimize(Window.get(), Chart()), strategies[1]) << "the selected one, without asking";
    // With the price series active no strategy is selected, so the chooser has to ask.
    Chart().SetActiveChart(&Series());
    QStringList offered;
    EXPECT_EQ(PickInChooser(Window.get(), Chart(), "Second", offered), strategies[1]) << "the one picked";
    // The order of the rows is not part of what is tested, so they are sorted before the
    // comparison.
    offered.sort();
    EXPECT_EQ(offered, QStringList({"First", "Second"}));

    QString optimised;
    // Starts as true, so the check at the end also fails if the inner action never runs.
    bool offeredInProperties = true;
    OnNextDialog([&](QDialog& d) {
        auto& rows = Find<QTreeWidget>(d, "lstStrategy");
        ASSERT_EQ(rows.topLevelItemCount(), 2);
        rows.setCurrentItem(rows.findItems("Second", Qt::MatchExactly, 1).value(0));
        OnNextDialog([&](QDialog& inner) {
            auto* props = qobject_cast<TStratPropForm*>(&inner);
            ASSERT_TRUE(props);
            // isHidden tells whether the box was hidden itself, which is the question here; it
            // does not depend on whether the form around it is visible.
            offeredInProperties = !props->cbOptimize->isHidden();
            props->reject();
        });
        Find<QPushButton>(d, "btnFormatStrategy").click();
        Find<QCheckBox>(d, "cbxOptimize").setChecked(true);
        // Armed after the properties have closed and directly before accept(), because the
        // optimiser opens once the list is gone. Had it been armed before the format click, it
        // would have caught the properties instead.
        OnNextDialog([&](QDialog& wizard) {
            optimised = Find<QLabel>(wizard, "lblStrategy").text();
            wizard.reject();
        });
        d.accept();
    });
    FormatAnalysisTools(*Window);
    EXPECT_FALSE(offeredInProperties);
    EXPECT_EQ(optimised, "Second");
}

// Copies of one strategy on a chart are told apart in the chooser: by
// their rules' parameters where these differ, by number where they agree.
TEST_F(ChartDialogs, TheStrategyChooserTellsCopiesOfOneStrategyApart)
{
    RegisterStrategyRules();
    RegisterStrategyClass();
    const struct {
        const char* Name;
        double Periods;
    } made[] = {{"Breakout", 20}, {"Breakout", 30}, {"Breakout", 20}, {"Other", 20}};
    std::vector<TStrategy*> strategies;
    // Makes three copies of "Breakout" with periods 20, 30 and 20, and one "Other". The second
    // copy can be told apart by its period alone; the first and the third agree in everything
    // shown and need a number as well.
    for (const auto& m : made) {
        auto* s = new TStrategy(&Chart());
        s->SetStrategyName(m.Name);
        TChartIndicator* rule = s->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"));
        rule->SetEventTypes(etBuy | etSell);
        rule->ParamByName("Periods")->SetNumber(m.Periods);
        s->SetSource(0, &Series());
        s->SetWindow(Series().Window());
        strategies.push_back(s);
    }
    Chart().SetActiveChart(&Series());
    QStringList offered;
    EXPECT_EQ(PickInChooser(Window.get(), Chart(), "30", offered), strategies[1]) << "the copy of period 30";
    ASSERT_EQ(offered.size(), 4);
    // Putting the rows into a set removes equal ones, so a size of 4 means that no two rows read
    // the same.
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()).size(), 4) << offered.join(" | ").toStdString();
    // The space after the name requires something to follow it: each of the three copies needs an
    // addition. "Other" occurs once and has to appear as its bare name, which the last check
    // confirms.
    EXPECT_EQ(offered.filter(QRegularExpression("^Breakout ")).size(), 3) << offered.join(" | ").toStdString();
    EXPECT_EQ(offered.filter("30").size(), 1) << offered.join(" | ").toStdString();
    EXPECT_TRUE(offered.contains("Other")) << offered.join(" | ").toStdString();
}
