// The chart defaults store: window defaults written and read back by a new
// chart window under the value names other versions read, and the stored
// defaults of studies and drawing tools.
#include "chart/OrvelChart.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "platform/Persistent.h"
#include "platform/SettingsStore.h"
#include "tests/chartui/ChartFeeds.h"

#include <QDateTimeEdit>
#include <QFont>

#include <gtest/gtest.h>

// A study and a drawing tool as the defaults store sees them: components
// with published properties.
class TTestStudy : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Period MEMBER Period)
    Q_PROPERTY(QString Caption MEMBER Caption)
public:
    using TComponent::TComponent;
    int Period = 14;
    QString Caption;
};

class PlainTool : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER Width)
public:
    using TComponent::TComponent;
    int Width = 1;
};

TEST(ChartDefaults, WindowDefaultsAreWrittenAndReadByNewChartWindows)
{
    TLocalFeed::Instance(); // the key store of the test home
    TfrmChart design;       // nothing stored yet: the design values
    EXPECT_EQ(design.Chart()->Color(), clBlack);
    EXPECT_EQ(design.Chart()->FontColor(), clLime);
    EXPECT_EQ(design.Chart()->Margin(), 10);

    TfrmChart edited;
    TOrvelChart& c = *edited.Chart();
    c.SetColor(MakeColor(0x203040));
    c.SetMargin(4);
    QFont f = c.font();
    f.setFamily("DejaVu Sans");
    f.setPointSize(11);
    f.setBold(true);
    c.setFont(f);
    c.SetShowVLines(false);
    c.SetHLinesStyle(psSolid);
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
    EXPECT_FALSE(raw.ReadBool("Defaults\\WindowCaptionOpen", true));
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowViewShowSplitters"));
    EXPECT_EQ(raw.ReadInteger("Defaults\\WindowSessionBracksMode"), 1);
    EXPECT_TRUE(raw.ReadBool("Defaults\\WindowBackImageTail"));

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

    WriteWindowDefaults(*design.Chart()); // the other tests see the design values
}

TEST(ChartDefaults, StudyAndToolDefaults)
{
    TLocalFeed::Instance();
    TdtmMain& m = dtmMain();
    EXPECT_EQ(TdtmMain::DefaultsKeyOf(TTestStudy()), "TestStudy");
    EXPECT_EQ(TdtmMain::DefaultsKeyOf(PlainTool()), "PlainTool") << "no leading T: the whole class name";

    QObject owner;
    TTestStudy study(&owner);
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
    RegisterIndicators("Test", {&IndicatorClassOf<TTestAverage>(), &IndicatorClassOf<TTestSignal>()});
    auto names = [](TVisibility kind) {
        std::vector<QString> out;
        for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(kind))
            if (name.startsWith("Test "))
                out.push_back(name);
        return out;
    };
    EXPECT_EQ(names(pvIndicator), std::vector<QString>{"Test Average"});
    EXPECT_EQ(names(pvStrategy), std::vector<QString>{"Test Signal"});

    TOrvelChart chart;
    bool answer = false, shownAsked = false;
    TdtmMain::ExecuteIndicatorProperties = [&](TChartIndicator* study, bool shown) {
        EXPECT_EQ(study->parent(), &chart);
        shownAsked = shown;
        return answer;
    };
    EXPECT_FALSE(TdtmMain::CreateIndicator(&chart, true, QString(), IndicatorClassOf<TTestAverage>()));
    EXPECT_TRUE(shownAsked);
    EXPECT_TRUE(chart.findChildren<TTestAverage*>().isEmpty()) << "a cancelled dialog frees the study";
    answer = true;
    EXPECT_TRUE(TdtmMain::CreateIndicator(&chart, false, QString(), IndicatorClassOf<TTestAverage>()));
    EXPECT_FALSE(shownAsked);
    ASSERT_EQ(chart.findChildren<TTestAverage*>().size(), 1);
    TdtmMain::ExecuteIndicatorProperties = nullptr;

    TTestAverage* study = chart.findChildren<TTestAverage*>()[0];
    study->SetEventsMode(emOnEveryTick);
    dtmMain().SaveIndicatorDefaults(*study);
    const TSettingsStore raw(HKEY_CURRENT_USER, ChartDefaultsKey);
    EXPECT_EQ(raw.ReadInteger("Defaults\\Indicators\\Test Average.AlertMode", -1), int(emOnEveryTick));
    EXPECT_FALSE(raw.ReadBinary("Defaults\\Indicators\\TestAverage").empty());
    dtmMain().Defaults().EraseSection("Indicators");
}

#include "ChartDefaultsTest.moc"
