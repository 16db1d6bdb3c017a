// The chart defaults store: window defaults written and read back by a new
// chart window under the value names other versions read, and the stored
// defaults of studies and drawing tools.
#include "base/storage/CompoundStorage.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "core/ApplicationStreams.h"
#include "core/StoredStrategy.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "platform/ComponentStream.h"
#include "platform/Persistent.h"
#include "platform/SettingsStore.h"
#include "tests/chartdata/ChartFeeds.h"
#include "tests/studies/CaseStudies.h"
#include "tests/Replaced.h"

#include <QDateTimeEdit>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A study and a drawing tool as the defaults store sees them: components
// with published properties.
class TTestStudy : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Period MEMBER Period)
    Q_PROPERTY(QString Caption MEMBER Caption)
public:
    using TComponent::TComponent;
    // The defaults test tells an untouched study by this 14 and a loaded one by the 21 it stores.
    int Period = 14;
    QString Caption;
};

// The name has no leading T on purpose: the defaults key of TTestStudy is "TestStudy", with the T
// dropped, while this class keeps its whole name as the key.
class PlainTool : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER Width)
public:
    using TComponent::TComponent;
    int Width = 1;
};

// A back-test strategy as inserting one sees it: an analysis object that
// is stored and read as a component stream and recalculated from a bar.
class TTestStrategy : public TAnalisysTool, public IStoredStrategy {
    Q_OBJECT
    Q_PROPERTY(QString StrategyName MEMBER Name)
    Q_PROPERTY(int MaxEntries MEMBER MaxEntries)
public:
    // The owner is the chart when the strategy is inserted, and null for the copy that is only
    // written to the store.
    explicit TTestStrategy(QObject* owner) : TAnalisysTool(owner) { NameAfterClass(); }
    bool IsStrategy() const override { return true; }
    // Records the call instead of calculating anything. It needs a chart, since Chart() is used
    // without a check, and CalculatedWhileReading keeps the state of the latest call only.
    void Calculate(int fromBar) override
    {
        Calculated.push_back(fromBar);
        CalculatedWhileReading = Chart()->IsReading();
    }
    // Serves writing as well as reading, so the filer's type decides: only a TReader sets
    // ReadWhileReading. The check for a null Chart() lets a strategy without a chart be read too.
    void DefineProperties(TFiler& filer) override
    {
        TAnalisysTool::DefineProperties(filer);
        if (dynamic_cast<TReader*>(&filer))
            ReadWhileReading = Chart() && Chart()->IsReading();
    }
    std::string StrategyName() const override { return Name.toStdString(); }
    // Writes the strategy as a root component, so the published StrategyName and MaxEntries travel
    // in the stream; this is how the 3 set in the test gets back into an inserted strategy.
    void WriteToStream(TStream& stream) override { TWriter(stream).WriteRootComponent(this); }
    uint8_t GetRulesEventTypes() const override { return 3; }

    QString Name;
    int MaxEntries = 1;
    // The start bar of every Calculate call, in order. Comparing it with {0} therefore checks two
    // things: that there was a single call, and that it began at bar 0.
    std::vector<int> Calculated;
    bool ReadWhileReading = false, CalculatedWhileReading = false;
};

// A stored strategy whose stream is not a component stream.
struct TDamagedStrategy : IStoredStrategy {
    std::string StrategyName() const override { return "Damaged"; }
    // The 9 counts the four characters of TPF0, the byte 5 and the four of junk, without the
    // literal's closing zero. The escape ends before the j because j is no hexadecimal digit.
    void WriteToStream(TStream& stream) override { stream.WriteBuffer("TPF0\x05junk", 9); }
    uint8_t GetRulesEventTypes() const override { return 0; }
};

// Stores one good and one damaged strategy, then inserts by name with the class factory, the list
// and the wizard replaced by lambdas, so no dialog opens and each step leaves a trace in log or in
// the strategy made.
TEST(ChartDefaults, AStoredStrategyIsInsertedIntoTheChart)
{
    TLocalFeed& feed = TLocalFeed::Instance();
    // Declared before the storage whose file it holds, so it is destroyed after it and the folder
    // outlives the file's use.
    QTemporaryDir dir;
    TCompoundStorage storage((dir.path() + "/strategies.cds").toStdString());
    TApplicationStreams store(storage);
    TTestStrategy stored(nullptr);
    stored.Name = "Crossing";
    stored.MaxEntries = 3;
    store.WriteStrategy(stored);
    TDamagedStrategy damaged;
    store.WriteStrategy(damaged);

    TfrmChart w;
    w.OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpDaily, 0);
    TOrvelChart& chart = *w.Chart();
    {
        // The block limits the missing class to this one check; the same hook gets a working
        // factory further down.
        const TReplaced noStrategyClass(TdtmMain::NewStrategy, nullptr);
        EXPECT_THROW(TdtmMain::InsertStrategy(store, chart, false, "Crossing"), Exception) << "no strategy class";
    }

    // The hooks below capture these four variables by reference, so the test steers them by
    // assigning between insertions. They are declared first to outlive the hooks. The chart owns
    // the strategy; made only points to the newest one.
    TTestStrategy* made = nullptr;
    TCustomChartGraphics* comesWithSource = nullptr;
    bool optimize = false;
    std::vector<std::string> log;
    const TReplaced newStrategy(TdtmMain::NewStrategy, [&](TOrvelChart& c) -> TAnalisysTool* {
        made = new TTestStrategy(&c);
        // With comesWithSource null, as in the three table cases, the strategy arrives without a
        // source and InsertStrategy has to give it the main chart.
        made->SetSource(0, comesWithSource);
        return made;
    });
    // The return value stands for the list's Optimize box and decides whether the wizard follows.
    const TReplaced strategyList(TdtmMain::ExecuteStrategyList, [&](TOrvelChart& c) {
        log.push_back(&c == &chart ? "list" : "list of another chart");
        return optimize;
    });
    const TReplaced optimizeWizard(TdtmMain::ExecuteOptimizeWizard, [&](TAnalisysTool& s) {
        log.push_back(&s == made ? "wizard" : "wizard on another strategy");
    });

    // The first case sets optimize although no list is shown: the log must stay empty, which
    // proves that the box counts only when the list was asked.
    const struct {
        const char* why;
        bool showList, optimize;
        std::vector<std::string> log;
    } cases[] = {
        {"no list, no wizard", false, true, {}},
        {"the list without its Optimize box", true, false, {"list"}},
        {"the list, then the wizard", true, true, {"list", "wizard"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        optimize = c.optimize;
        ASSERT_TRUE(TdtmMain::InsertStrategy(store, chart, c.showList, "Crossing"));
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(made->MaxEntries, 3) << "read from the store";
        // Together with the checks below this fixes the order: the chart is in its reading state
        // while the stream is read, and has left it before the strategy is calculated.
        EXPECT_TRUE(made->ReadWhileReading);
        EXPECT_EQ(made->GetSource(0), w.MainChart());
        EXPECT_EQ(made->Window(), w.MainChart()->Window());
        EXPECT_EQ(made->Calculated, std::vector<int>{0});
        EXPECT_FALSE(made->CalculatedWhileReading);
        EXPECT_FALSE(chart.IsReading());
    }

    // A strategy that comes with its source goes into the source's pane as
    // it is.
    comesWithSource = w.MainChart();
    // The main chart is now the source from the start. The strategy made here is a new object, so
    // its empty Calculated means that InsertStrategy did not calculate it at all.
    ASSERT_TRUE(TdtmMain::InsertStrategy(store, chart, false, "Crossing"));
    EXPECT_EQ(made->Window(), w.MainChart()->Window());
    EXPECT_TRUE(made->Calculated.empty());

    // Missing or damaged: an error, and nothing is left on the chart.
    const int strategies = int(chart.findChildren<TTestStrategy*>().size());
    EXPECT_THROW(TdtmMain::InsertStrategy(store, chart, false, "Missing"), Exception);
    // Here the entry exists and the failure comes from its contents, so a strategy may already
    // have been created and the reading state entered; the two checks below require both to be
    // undone. As made may then point to a freed object, they go through the chart instead.
    EXPECT_THROW(TdtmMain::InsertStrategy(store, chart, false, "Damaged"), Exception);
    EXPECT_FALSE(chart.IsReading());
    EXPECT_EQ(int(chart.findChildren<TTestStrategy*>().size()), strategies);
}

TEST(ChartDefaults, ChartKeysWrittenAndReadBack)
{
    // Fetched before any defaults are read, because creating the feed points HALVERN_HOME at a
    // temporary folder.
    TLocalFeed& feed = TLocalFeed::Instance();
    TChartDefaults kept;
    kept.LastBars = 77;
    // Has to run before WriteChartDefaults below, which stores values in the same place. The 77
    // shows that a missing value leaves the caller's own in the structure.
    ReadChartDefaults(kept);
    EXPECT_EQ(kept, [] {
        TChartDefaults d;
        d.LastBars = 77;
        return d;
    }()) << "nothing stored: every value kept";

    TfrmChart w;
    w.OpenSymbol(feed.Provider(), feed.Ident("ORVA|2|0"), cpWeekly, 0);
    TMainChart& series = *w.MainChart();
    series.SetStyle(csLineOnClose);
    series.SetWeight(3);
    // 2.5 has an exact binary form, so the stored value can be compared with EXPECT_EQ further
    // down.
    series.SetRenkoBox(2.5);
    series.SetLastAvailable(true);
    series.SetLastBars(300);
    const TChartDefaults d = ChartDefaultsOf(series);
    EXPECT_EQ(d.Periodicity, cpWeekly);
    EXPECT_EQ(d.ChartType, csLineOnClose);
    WriteChartDefaults(d);

    // The value names and types as the store keeps them.
    const TSettingsStore raw(HKEY_CURRENT_USER, ChartDefaultsKey);
    EXPECT_EQ(raw.ReadInteger("Defaults\\Periodicity"), cpWeekly);
    EXPECT_EQ(raw.ReadInteger("Defaults\\ChartType"), csLineOnClose);
    EXPECT_EQ(raw.ReadInteger("Defaults\\ChartWeight"), 3);
    EXPECT_EQ(raw.ReadFloat("Defaults\\RenkoBox"), 2.5);
    EXPECT_TRUE(raw.ReadBool("Defaults\\LastAvailable"));
    EXPECT_EQ(raw.ReadInteger("Defaults\\LastBars"), 300);
    EXPECT_EQ(raw.ReadInteger("Defaults\\ChartUpColor"), int(series.UpColor()));

    // Starts from a fresh structure, so it equals d only if the changed values really came from
    // the store.
    TChartDefaults back;
    ReadChartDefaults(back);
    EXPECT_EQ(back, d);
}

TEST(ChartDefaults, WindowDefaultsAreWrittenAndReadByNewChartWindows)
{
    TLocalFeed::Instance(); // the key store of the test home
    // Must be created before WriteWindowDefaults runs below, and lives to the end of the test,
    // where its untouched values are written back.
    TfrmChart design;       // nothing stored yet: the design values
    EXPECT_EQ(design.Chart()->Color(), clBlack);
    EXPECT_EQ(design.Chart()->FontColor(), clLime);
    EXPECT_EQ(design.Chart()->Margin(), 10);

    TfrmChart edited;
    TOrvelChart& c = *edited.Chart();
    // The three bytes differ, so a swap of colour channels on the way to the store or back would
    // show.
    c.SetColor(MakeColor(0x203040));
    c.SetMargin(4);
    QFont f = c.font();
    f.setFamily("DejaVu Sans");
    f.setPointSize(11);
    f.setBold(true);
    c.setFont(f);
    c.SetShowVLines(false);
    c.SetHLinesStyle(psSolid);
    // The set is stored as one boolean per field: with these two bits WindowCaptionTime reads true
    // and WindowCaptionOpen reads false.
    c.SetCaptionFields(CaptionBit(cfSymbol) | CaptionBit(cfTime));
    c.SetViewOptions(ViewBit(voShowSplitters));
    c.SetSessionBreaksMode(sbEndOfDay);
    c.SetBackMode(bmTile);
    WriteWindowDefaults(c);

    // The value names and types as the store keeps them.
    const TSettingsStore raw(HKEY_CURRENT_USER, ChartDefaultsKey);
    EXPECT_EQ(raw.ReadInteger("Defaults\\WindowColor"), 0x203040);
    EXPECT_EQ(raw.ReadInteger("Defaults\\WindowMargin"), 4);
    EXPECT_EQ(raw.ReadString("Defaults\\WindowFontName"), "DejaVu Sans");
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowFontBold"));
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowCaptionTime"));
    // The fallback is true, so false can only come from a value that was stored; a field left out
    // when writing would fail here.
    EXPECT_FALSE(raw.ReadBool("Defaults\\WindowCaptionOpen", true));
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowViewShowSplitters"));
    // The names are matched letter for letter, this one and WindowBackImageTail included, since
    // stored settings are found by them. The mode is kept as a number, sbEndOfDay as 1.
    EXPECT_EQ(raw.ReadInteger("Defaults\\WindowSessionBracksMode"), 1);
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowBackImageTail"));

    // Nothing is loaded explicitly: constructing the window is what reads the defaults, so it has
    // to come after the write.
    TfrmChart next;
    const TOrvelChart& n = *next.Chart();
    EXPECT_EQ(n.Color(), MakeColor(0x203040));
    EXPECT_EQ(n.Margin(), 4);
    EXPECT_EQ(n.font().family(), "DejaVu Sans");
    EXPECT_EQ(n.font().pointSize(), 11);
    EXPECT_TRUE(n.font().bold());
    EXPECT_FALSE(n.ShowVLines());
    EXPECT_EQ(n.HLinesStyle(), psSolid);
    EXPECT_EQ(n.CaptionFields(), CaptionBit(cfSymbol) | CaptionBit(cfTime));
    EXPECT_EQ(n.ViewOptions(), ViewBit(voShowSplitters));
    EXPECT_EQ(n.SessionBreaksMode(), sbEndOfDay);
    EXPECT_EQ(n.BackMode(), bmTile);
    EXPECT_FALSE(next.IsModified()) << "a new window with defaults is not modified";

    // Overwrites the edited values instead of erasing them. The checks above are all EXPECT, which
    // do not leave the test, so a failed one does not keep this line from running.
    WriteWindowDefaults(*design.Chart()); // the other tests see the design values
}

// Studies and tools share the way of storing but differ in the name after loading: a study keeps
// the one it has, a tool gets a new one.
TEST(ChartDefaults, StudyAndToolDefaults)
{
    TLocalFeed::Instance();
    TdtmMain& m = dtmMain();
    EXPECT_EQ(TdtmMain::DefaultsKeyOf(TTestStudy()), "TestStudy");
    EXPECT_EQ(TdtmMain::DefaultsKeyOf(PlainTool()), "PlainTool") << "no leading T: the whole class name";

    QObject owner;
    TTestStudy study(&owner);
    // The numbers 7 and 8 set the two studies apart: the defaults go by class, so what one saved
    // the other loads, without taking over its name.
    study.setObjectName("TestStudy7");
    EXPECT_FALSE(m.LoadIndicatorDefaults(study)) << "nothing stored yet";
    EXPECT_EQ(study.Period, 14);
    study.Period = 21;
    study.Caption = "Slow";
    m.SaveIndicatorDefaults(study);
    EXPECT_EQ(study.objectName(), "TestStudy7") << "saving keeps the name";

    TTestStudy fresh(&owner);
    fresh.setObjectName("TestStudy8");
    ASSERT_TRUE(m.LoadIndicatorDefaults(fresh));
    EXPECT_EQ(fresh.Period, 21);
    EXPECT_EQ(fresh.Caption, "Slow");
    EXPECT_EQ(fresh.objectName(), "TestStudy8") << "a study keeps its own name";

    PlainTool tool(&owner);
    tool.setObjectName("Mine");
    EXPECT_FALSE(m.LoadToolDefaults(tool));
    EXPECT_EQ(tool.objectName(), "Mine") << "no stored value leaves the tool untouched";
    tool.Width = 3;
    m.SaveToolDefaults(tool);
    // Only there to occupy PlainTool1 in the owner, so the tool loaded next has to move on to
    // PlainTool2. All tools share one owner because the name must be unique within it.
    PlainTool other(&owner);
    other.setObjectName("PlainTool1");
    PlainTool next(&owner);
    ASSERT_TRUE(m.LoadToolDefaults(next));
    EXPECT_EQ(next.Width, 3);
    EXPECT_EQ(next.objectName(), "PlainTool2") << "a new unique name in the owner";

    m.Defaults().EraseSection("Indicators");
    m.Defaults().EraseSection("Tools");
}

TEST(ChartDefaults, DateTimePickerFormat)
{
    TestApplication();
    QDateTimeEdit edit;
    // The expected formats come from the same default locale, so the test does not depend on the
    // machine's language.
    const QLocale locale;
    SetDateTimePickerFormat(&edit, false);
    EXPECT_EQ(edit.displayFormat(), locale.dateFormat(QLocale::ShortFormat));
    SetDateTimePickerFormat(&edit, true);
    EXPECT_EQ(edit.displayFormat(),
              locale.dateFormat(QLocale::ShortFormat) + " " + locale.timeFormat(QLocale::LongFormat));
}

// Two study classes of the registry: an indicator and a strategy signal.
class TTestAverage : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TTestAverage)
public:
    explicit TTestAverage(QObject* Owner) : TChartIndicator(Owner) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return "Test Average"; }

protected:
    void DoCalculate(int) override {}
};

// Differs from TTestAverage in declaring its Visibility: that moves it to the pvStrategy list,
// while the class that declares none is listed under pvIndicator.
class TTestSignal : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TTestSignal)
public:
    explicit TTestSignal(QObject* Owner) : TChartIndicator(Owner) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return "Test Signal"; }
    static TVisibilities Visibility(const QString&) { return pvStrategy; }

protected:
    void DoCalculate(int) override {}
};

TEST(ChartDefaults, StudiesListedCreatedAndTheirAlertModeStored)
{
    TLocalFeed::Instance();
    // Declared before the chart, so the chart and the studies on it are destroyed while this
    // object still lives.
    const TCaseStudies registered{&IndicatorClassOf<TTestAverage>(), &IndicatorClassOf<TTestSignal>()};
    auto names = [](TVisibility kind) {
        std::vector<QString> out;
        // The registry may list other classes as well; only those whose display name starts with
        // "Test " are compared.
        for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(kind))
            if (name.startsWith("Test "))
                out.push_back(name);
        return out;
    };
    EXPECT_EQ(names(pvIndicator), std::vector<QString>{"Test Average"});
    EXPECT_EQ(names(pvStrategy), std::vector<QString>{"Test Signal"});

    TOrvelChart chart;
    bool answer = false, shownAsked = false;
    // Stands in for the properties dialog: answer is what the user chose, and shownAsked keeps the
    // flag CreateIndicator passed on. The parent check shows that the study is already on the
    // chart when the dialog opens, which is why a cancelled one has to be removed again.
    const TReplaced dialog(TdtmMain::ExecuteIndicatorProperties, [&](TChartIndicator* study, bool shown) {
        EXPECT_EQ(study->parent(), &chart);
        shownAsked = shown;
        return answer;
    });
    EXPECT_FALSE(TdtmMain::CreateIndicator(&chart, true, QString(), IndicatorClassOf<TTestAverage>()));
    EXPECT_TRUE(shownAsked);
    EXPECT_TRUE(chart.findChildren<TTestAverage*>().isEmpty()) << "a cancelled dialog frees the study";
    answer = true;
    EXPECT_TRUE(TdtmMain::CreateIndicator(&chart, false, QString(), IndicatorClassOf<TTestAverage>()));
    EXPECT_FALSE(shownAsked);
    // An ASSERT, because the next line takes the first element of the list. The single study is
    // the accepted one, as the cancelled one is gone.
    ASSERT_EQ(chart.findChildren<TTestAverage*>().size(), 1);

    TTestAverage* study = chart.findChildren<TTestAverage*>()[0];
    study->SetEventsMode(emOnEveryTick);
    // Stores two values for the class: the component stream under TestAverage and the alert mode
    // as a number under TestAverage.AlertMode.
    dtmMain().SaveIndicatorDefaults(*study);
    const TSettingsStore raw(HKEY_CURRENT_USER, ChartDefaultsKey);
    // Under the class key: a translation changes the display name.
    EXPECT_EQ(raw.ReadInteger("Defaults\\Indicators\\TestAverage.AlertMode", -1), int(emOnEveryTick));
    EXPECT_FALSE(raw.ValueExists("Defaults\\Indicators\\Test Average.AlertMode"));
    EXPECT_FALSE(raw.ReadBinary("Defaults\\Indicators\\TestAverage").empty());
    const TChartIndicatorClass& cls = IndicatorClassOf<TTestAverage>();
    EXPECT_EQ(dtmMain().StoredAlertMode(cls, "Test Average"), int(emOnEveryTick));
    // A value stored by earlier versions under the display name is still read.
    dtmMain().Defaults().EraseSection("Indicators");
    // The section was erased first so that no value under the class key hides this one, and the
    // mode differs from the one saved above, so a leftover would be noticed. Paths given to
    // Defaults() leave out the "Defaults" part that raw has to spell out.
    dtmMain().Defaults().WriteInteger("Indicators\\Test Average.AlertMode", int(emOnNewPeriod));
    EXPECT_EQ(dtmMain().StoredAlertMode(cls, "Test Average"), int(emOnNewPeriod));
    dtmMain().Defaults().EraseSection("Indicators");
}

#include "ChartDefaultsTest.moc"
