// The drawing tools' property dialogs driven through their controls (found
// by object name) on a chart of known bars: a dialog writes exactly the
// settings the user touched, Cancel and an untouched OK leave the chart's
// stream as it was, "Use As Default" reaches the next tool placed, and a
// reshaped alert tool is tested for crossings once.
// The controls first: the chart's enumerations share names with theirs.
#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"

#include "../chart/ChartFakes.h"
#include "ModalSteps.h"

#include "tests/TempFolder.h"
#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/PeriodTools.h"
#include "chart/LineTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartDialogs.h"
#include "chartui/ChartForm.h"
#include "chartui/LineToolDialogs.h"
#include "chartui/ToolProperties.h"
#include "chartui/TwoPointToolDialogs.h"
#include "core/Font.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QFontMetrics>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Searches all descendants, so a control on a tab page that is not in front is found too. A
// missing control, or one of another type, throws with its name instead of handing a null pointer
// to the step.
template <class T = QWidget> T& Find(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(name);
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return *w;
}

// The page is looked up by its object name and must be one of the pages of ctlPages, since
// setCurrentWidget needs a widget the tab control already holds.
void ShowPage(QDialog& d, const char* page)
{
    auto& pages = Find<QTabWidget>(d, "ctlPages");
    pages.setCurrentWidget(&Find(d, page));
}

// Clicks the button instead of calling accept, so the dialog's own handling of OK runs. A click on
// a disabled button does nothing, and the dialog would then stay open.
void Ok(QDialog& d)
{
    Find<QPushButton>(d, "btnOk").click();
}

// The chart's saved form serves as a fingerprint of its settings. The QByteArray copies the bytes,
// so the result outlives the local stream.
QByteArray StreamOf(TOrvelChart& chart)
{
    TMemoryStream s;
    chart.SaveToStream(s);
    return QByteArray(reinterpret_cast<const char*>(s.Memory()), int(s.GetSize()));
}

// Where two streams part: empty when equal, else the offset and the bytes
// around it in both (printable characters as they are).
std::string Difference(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return {};
    // Stops at the first differing byte. If one stream is the beginning of the other, i ends at
    // the shorter length and the message shows what the longer one has beyond it.
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto around = [i](const QByteArray& s) {
        std::string out;
        // Up to 24 bytes before the offset and 24 from it on, cut at both ends of the data: with i
        // = 10 the bytes 0 to 33 are shown. Others than printable ones appear as a backslash and
        // their unsigned decimal value, so a byte 0xFF reads \255 and not \-1.
        for (int k = std::max(0, i - 24); k < std::min<int>(s.size(), i + 24); ++k)
            out += (s[k] >= 32 && s[k] < 127) ? std::string(1, s[k]) : "\\" + std::to_string(uint8_t(s[k]));
        return out;
    };
    return "at " + std::to_string(i) + ": [" + around(a) + "] vs [" + around(b) + "]";
}

// A chart of 20 daily bars (open 10 + i, close 10.5 + i); tools are placed
// with node 0 on the open of bar 2 and node 1 on the open of bar 15.
struct ToolChart {
    SeriesChart c;
    // Index i is 1 June 2022 plus i days, so dates[2] is 3 June and dates[15] is 16 June. The date
    // checks and undo steps of the cases below are written with these days.
    std::vector<TDateTime> dates;
    ToolChart()
    {
        c.chart->resize(800, 500);
        c.chart->SetPeriodicity(cpDaily);
        for (int i = 0; i < 20; ++i)
            dates.push_back(EncodeDate(2022, 6, 1) + i);
        c.Load(dates);
    }
    // Puts a new tool on the chart, which is its parent, so callers do not delete it. The default
    // values 12 and 25 are the opens of bars 2 and 15. UpdateNodes comes last, once dates, values
    // and source are set, because derived corners and the period tools' values are worked out from
    // them.
    template <class T> T* Place(double value0 = 12, double value1 = 25)
    {
        auto* tool = new T(c.chart.get());
        tool->SetNodeDate(0, dates[2]);
        tool->SetNodeValue(0, value0);
        // A tool with a single node has no node 1 to set.
        if (tool->NodeCount() > 1) {
            tool->SetNodeDate(1, dates[15]);
            tool->SetNodeValue(1, value1);
        }
        tool->SetSource(c.series);
        tool->UpdateNodes();
        return tool;
    }
};

// One setting changed on one page, and the check that the tool took it,
// which then restores the value of an untouched twin of the tool.
struct TPageEdit {
    // Object name of the tab page; it also labels failures in the trace.
    const char* Page;
    // Must choose a value other than the one the tool starts with, or the stream would not change
    // and the test would fail.
    std::function<void(QDialog&)> Edit;
    // The undo goes through the tool's own setters and must bring the chart's stream back byte for
    // byte. Anything left over would fail this edit and also the ones after it, as they share the
    // same tool.
    std::function<void(TCustomChartTool& tool, const TCustomChartTool& twin)> CheckAndUndo;
};

// One tool class with its dialog. Make is called twice per case, on two charts with equal bars, to
// get the tool and its twin. Edits are applied together once and cancelled, then one at a time,
// each followed by its undo.
struct TToolCase {
    const char* Why;
    std::function<TCustomChartTool*(ToolChart&)> Make;
    QString Title;
    std::vector<TPageEdit> Edits;
};

// Wraps Place<T> with its default values in a function that no longer depends on T, so tools of
// different classes fit in one table.
template <class T> std::function<TCustomChartTool*(ToolChart&)> Maker()
{
    return [](ToolChart& t) -> TCustomChartTool* { return t.Place<T>(); };
}

// The undo writes red because a newly placed tool is red. A class with another starting colour
// could not use this edit, as the stream would then differ after the undo.
TPageEdit ColorEdit(const char* page)
{
    return {page, [](QDialog& d) { Find<TQvColorCombo>(d, "cmbColor").SetValue(clYellow); },
            [](TCustomChartTool& t, const TCustomChartTool&) {
                EXPECT_EQ(t.Color(), clYellow);
                t.SetColor(clRed);
            }};
}

// T is the concrete tool class, which has the events mode; the reference dynamic_cast throws if
// the case was given the wrong one. Alerts are disabled on a new tool, so that is the mode
// restored. The lambda keeps just the pointer to the button name, which is fine for string
// literals.
template <class T> TPageEdit AlertEdit(const char* button, TEventsMode mode)
{
    return {"tabAlerts", [button](QDialog& d) { Find<QRadioButton>(d, button).click(); },
            [mode](TCustomChartTool& t, const TCustomChartTool&) {
                auto& provider = dynamic_cast<T&>(t);
                EXPECT_EQ(provider.GetEventsMode(), mode);
                provider.SetEventsMode(emDisabled);
            }};
}

// A check box that toggles a setting; the check flips it back.
template <class T, bool (T::*Get)() const, void (T::*Set)(bool)> TPageEdit Toggle(const char* page, const char* box)
{
    // The check states no expected value. The caller first sees that the stream changed, then that
    // flipping this one setting back restores it, which together show that the box drives this
    // setting and nothing else.
    return {page, [box](QDialog& d) { Find<QCheckBox>(d, box).click(); },
            [](TCustomChartTool& t, const TCustomChartTool&) {
                auto& tool = dynamic_cast<T&>(t);
                (tool.*Set)(!(tool.*Get)());
            }};
}

// The weights in the list start at 1, so index 3 gives weight 4, and the undo goes back to the
// starting weight 1.
TPageEdit WeightEdit(const char* page)
{
    return {page, [](QDialog& d) { Find<QComboBox>(d, "cmbWeight").setCurrentIndex(3); },
            [](TCustomChartTool& t, const TCustomChartTool&) {
                EXPECT_EQ(t.Weight(), 4);
                t.SetWeight(1);
            }};
}

// Node 1's date a day later; the period tools compute their values anew.
TPageEdit SecondDateEdit()
{
    return {"tabPosition",
            [](QDialog& d) {
                auto& picker = Find<QDateTimeEdit>(d, "edtDateTime2");
                picker.setDateTime(picker.dateTime().addDays(1));
            },
            [](TCustomChartTool& t, const TCustomChartTool&) {
                // Node 1 was placed on 16 June, so one day later is the 17th. The undo needs
                // UpdateNodes after the date, since the values belong to the range of bars between
                // the two dates.
                EXPECT_EQ(t.GetNodeDate(1), EncodeDate(2022, 6, 17));
                t.SetNodeDate(1, EncodeDate(2022, 6, 16));
                t.UpdateNodes();
            }};
}

// The table behind the first test. The literals in the undo steps are the values a tool has after
// Place, such as 12 and 25 for the nodes, so a changed default in a tool or in Place has to be
// followed here.
std::vector<TToolCase> ToolCases()
{
    return {
        {"trend line",
         Maker<TTrendLine>(),
         "Trendline Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxPreserveAngles").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               // Preserving angles is on for a new trend line, so the click turns it off.
               auto& line = static_cast<TTrendLine&>(t);
               EXPECT_FALSE(line.PreserveAngles());
               line.SetPreserveAngles(true);
           }},
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue2").SetValue(30.5); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_EQ(t.GetNodeValue(1), 30.5);
               t.SetNodeValue(1, 25);
           }},
          ColorEdit("tabStyle"),
          AlertEdit<TTrendLine>("rbtAlertOnClose", emOnNewPeriod)}},
        {"text",
         Maker<TChartText>(),
         "Text Properties",
         {{"tabSettings", [](QDialog& d) { Find<QPlainTextEdit>(d, "edtText").setPlainText("Top\nBottom"); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& text = static_cast<TChartText&>(t);
               // The line break in the edit box separates the text into two strings; a new text
               // has none, hence the empty list in the undo.
               EXPECT_EQ(text.Strings(), (std::vector<std::string>{"Top", "Bottom"}));
               text.SetStrings({});
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbFontStyle").setCurrentIndex(1); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& text = static_cast<TChartText&>(t);
               EXPECT_EQ(text.Font()->Style, TFont::TFontStyles(TFont::fsItalic));
               // The style is cleared on a copy of the tool's font and handed back through
               // SetFont, which leaves the font's other attributes as they were and lets the
               // streams compare equal.
               TFont f;
               f.Assign(*text.Font());
               f.Style = {};
               text.SetFont(f);
           }},
          {"tabAdditional", [](QDialog& d) { Find<QCheckBox>(d, "cbxFrame").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& text = static_cast<TChartText&>(t);
               EXPECT_TRUE(text.Frame());
               text.SetFrame(false);
           }}}},
        {"horizontal line",
         Maker<THorizontalLine>(),
         "Horizontal Line Properties",
         {{"tabSettings", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue1").SetValue(20.75); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_EQ(t.GetNodeValue(0), 20.75);
               t.SetNodeValue(0, 12);
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbWeight").setCurrentIndex(2); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               // Index 2 stands for weight 3, by the same count from 1 as in WeightEdit.
               EXPECT_EQ(t.Weight(), 3);
               t.SetWeight(1);
           }},
          AlertEdit<THorizontalLine>("rbtAlertIntrabar", emOnEveryTick)}},
        {"vertical line, whose alerts page is hidden",
         Maker<TVerticalLine>(),
         "Vertical Line Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxDrawInAllWindows").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& line = static_cast<TVerticalLine&>(t);
               EXPECT_FALSE(line.GetDrawInAllWindows());
               line.SetDrawInAllWindows(true);
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbStyle").setCurrentIndex(1); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_EQ(t.Style(), ctsDash);
               t.SetStyle(ctsSolid);
           }}}},
        {"rectangle: no levels, a fill",
         Maker<TRectTool>(),
         "Rectangle Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxHideLine").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& rect = static_cast<TRectTool&>(t);
               EXPECT_FALSE(rect.HideLine()) << "a rectangle hides its diagonal at first";
               rect.SetHideLine(true);
           }},
          {"tabPosition",
           [](QDialog& d) {
               auto& picker = Find<QDateTimeEdit>(d, "edtDateTime1");
               picker.setDateTime(picker.dateTime().addDays(2));
           },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               // Node 0 was placed on 3 June and the picker was moved two days. Node 2 takes its
               // date from node 0, so the undo has to run UpdateNodes to bring that corner back as
               // well.
               EXPECT_EQ(t.GetNodeDate(0), EncodeDate(2022, 6, 5));
               EXPECT_EQ(t.GetNodeDate(2), EncodeDate(2022, 6, 5)) << "the derived corner follows";
               t.SetNodeDate(0, EncodeDate(2022, 6, 3));
               t.UpdateNodes();
           }},
          {"tabStyle", [](QDialog& d) { Find<TQvColorCombo>(d, "cmbFill").SetValue(clYellow); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& rect = static_cast<TRectTool&>(t);
               EXPECT_EQ(rect.Fill(), clYellow);
               rect.SetFill(clNavy);
           }}}},
        {"ellipse: no hide-line box",
         Maker<TEllipseTool>(),
         "Ellipse Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxSnapToPrice").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_TRUE(t.SnapToPrice());
               EXPECT_EQ(t.GetNodeValue(1), 25) << "the nodes lie on prices already";
               // The value 25 is already the open of bar 15, so snapping moved no node and
               // switching it off is the whole undo.
               t.SetSnapToPrice(false);
           }},
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue1").SetValue(13.5); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_EQ(t.GetNodeValue(0), 13.5);
               EXPECT_EQ(t.GetNodeValue(3), 13.5) << "the derived corner follows";
               // Node 3 shares its value with node 0; after setting 12 again UpdateNodes carries
               // it over to that corner.
               t.SetNodeValue(0, 12);
               t.UpdateNodes();
           }},
          ColorEdit("tabStyle")}},
        {"Gann grid",
         Maker<TGannGrid>(),
         "Gann Grid Properties",
         {{"tabSettings", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtRise").SetValue(15); },
           [](TCustomChartTool& t, const TCustomChartTool& twin) {
               auto& gann = static_cast<TGannGrid&>(t);
               EXPECT_EQ(gann.Rise(), 15);
               // The starting rise is taken from the twin, so no number for the grid's default is
               // repeated here.
               gann.SetRise(static_cast<const TGannGrid&>(twin).Rise());
           }},
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue1").SetValue(13.5); },
           [](TCustomChartTool& t, const TCustomChartTool& twin) {
               EXPECT_EQ(t.GetNodeValue(0), 13.5);
               // As with the rise, the starting value is read from the twin instead of being
               // written as a number.
               t.SetNodeValue(0, twin.GetNodeValue(0));
               t.UpdateNodes();
           }},
          ColorEdit("tabStyle")}},
        {"Gann fan",
         Maker<TGannFan>(),
         "Gann Fan Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxLine1x1").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& fan = static_cast<TGannFan&>(t);
               // The box for the 1x1 line belongs to index 4. No value is expected directly: if
               // the box drove another line, flipping this one would leave two differences in the
               // stream.
               fan.SetLine(4, !fan.GetLine(4));
           }},
          WeightEdit("tabStyle"),
          AlertEdit<TGannFan>("rbtAlertIntrabar", emOnEveryTick)}},
        {"Fibonacci cycle: the vertical line's dialog with alerts",
         Maker<TFibonacciCycle>(),
         "Fibonacci Cycle Properties",
         {Toggle<TCustomVerticalLine, &TCustomVerticalLine::GetDrawInAllWindows,
                 &TCustomVerticalLine::SetDrawInAllWindows>("tabSettings", "cbxDrawInAllWindows"),
          WeightEdit("tabStyle"),
          {"tabAlerts", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtBarsBefore").SetValue(3); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& cycle = static_cast<TFibonacciCycle&>(t);
               // The dialog of the vertical line gains this field for the cycle; a new cycle has 0
               // bars before, which the undo restores.
               EXPECT_EQ(cycle.BarsBefore(), 3);
               cycle.SetBarsBefore(0);
           }}}},
        {"standard cycle",
         Maker<TStandartCycle>(),
         "`",
         {{"tabSettings", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtSpacing").SetValue(4); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& cycle = static_cast<TStandartCycle&>(t);
               EXPECT_EQ(cycle.Spacing(), 4);
               cycle.SetSpacing(1);
           }},
          ColorEdit("tabStyle"),
          AlertEdit<TStandartCycle>("rbtAlertOnClose", emOnNewPeriod)}},
        {"Fibonacci arcs",
         Maker<TFibonacciArcs>(),
         "Fibonacci Arcs Properties",
         {Toggle<TFibonacciArcs, &TFibonacciArcs::FullArc, &TFibonacciArcs::SetFullArc>("tabSettings", "cbxFullArc"),
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue2").SetValue(27.5); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               EXPECT_EQ(t.GetNodeValue(1), 27.5);
               t.SetNodeValue(1, 25);
           }},
          ColorEdit("tabStyle")}},
        {"support and resistance lines",
         Maker<TSupportResistanceLines>(),
         "Support/Resistance Lines Properties",
         {Toggle<TSupportResistanceLines, &TSupportResistanceLines::ExtendLeft,
                 &TSupportResistanceLines::SetExtendLeft>("tabSettings", "cbxExtendLeft"),
          WeightEdit("tabStyle"), AlertEdit<TSupportResistanceLines>("rbtAlertIntrabar", emOnEveryTick)}},
        {"speed and resistance fan",
         Maker<TSpeedResistanceFan>(),
         "Speed/Resistance Properties",
         {Toggle<TSpeedResistanceFan, &TSpeedResistanceFan::ShowSquares, &TSpeedResistanceFan::SetShowSquares>(
              "tabSettings", "cbxShowSquares"),
          ColorEdit("tabStyle")}},
        {"Fibonacci retracement",
         Maker<TFibonacciRetracement>(),
         "Fibonacci Retracement Properties",
         {Toggle<TFibonacciRetracement, &TFibonacciRetracement::ShowLabels, &TFibonacciRetracement::SetShowLabels>(
              "tabSettings", "cbxShowLabels"),
          AlertEdit<TFibonacciRetracement>("rbtAlertOnClose", emOnNewPeriod)}},
        {"Raff channel",
         Maker<TRaffChannel>(),
         "Raff Channel Properties",
         {{"tabSettings", [](QDialog& d) { Find<QComboBox>(d, "cmbPriceField").setCurrentIndex(1); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& channel = static_cast<TRaffChannel&>(t);
               // The second entry of the list is the high; the channel starts on the close.
               EXPECT_EQ(channel.PriceField(), ToolPrices::ptHigh);
               channel.SetPriceField(ToolPrices::ptClose);
           }},
          SecondDateEdit(),
          ColorEdit("tabStyle"),
          AlertEdit<TRaffChannel>("rbtAlertOnClose", emOnNewPeriod)}},
        {"standard deviation channel",
         Maker<TStandardDevChannel>(),
         "Standard Deviation Channel Properties",
         {{"tabSettings", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtUnits").SetValue(3); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& channel = static_cast<TStandardDevChannel&>(t);
               EXPECT_EQ(channel.Units(), 3);
               channel.SetUnits(2);
           }},
          AlertEdit<TStandardDevChannel>("rbtAlertOnClose", emOnNewPeriod)}},
        {"standard error channel",
         Maker<TStandardErrorChannel>(),
         "Standard Error Channel Properties",
         {Toggle<TCustomPeriodTool, &TCustomPeriodTool::ExtendRight, &TCustomPeriodTool::SetExtendRight>(
              "tabSettings", "cbxExtendRight"),
          WeightEdit("tabStyle")}},
        {"quadrant lines",
         Maker<TQuadrantLines>(),
         "Quadrant Lines Properties",
         {Toggle<TCustomPeriodTool, &TCustomPeriodTool::ExtendLeft, &TCustomPeriodTool::SetExtendLeft>("tabSettings",
                                                                                                       "cbxExtendLeft"),
          SecondDateEdit(), ColorEdit("tabStyle")}},
        {"Tirone levels",
         Maker<TTironeLevels>(),
         "Tirone Levels Properties",
         {{"tabSettings", [](QDialog& d) { Find<QRadioButton>(d, "rbtMeanMethod").click(); },
           [](TCustomChartTool& t, const TCustomChartTool&) {
               auto& levels = static_cast<TTironeLevels&>(t);
               EXPECT_TRUE(levels.MeanMethod());
               levels.SetMeanMethod(false);
           }},
          AlertEdit<TTironeLevels>("rbtAlertIntrabar", emOnEveryTick)}},
    };
}

// Keeps stored tool defaults from leaking between tests. They are erased before and after each
// one, because a default left by "Use As Default" would change the look of tools a later test
// expects to find plain.
class ToolDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A defaults store of this process's own: tests running side by side
        // write and erase the same tool defaults.
        static const TTempHome home("hv-tooldialogs");
        // The static home above is created on the first SetUp and lives to the end of the process,
        // so it is in place before the defaults store is used here.
        ChartApp();
        dtmMain().Defaults().EraseSection("Tools");
    }
    void TearDown() override { dtmMain().Defaults().EraseSection("Tools"); }
};

// Runs the dialog of tool's class modally with step acting on it.
bool RunDialog(TCustomChartTool* tool, std::function<void(QDialog*)> step)
{
    // The step is armed first because the next call runs the dialog modally and returns once it is
    // closed. The step therefore has to end in OK or reject, or the test would hang. The result is
    // true after OK and false after a cancel.
    WhenShown<QDialog>(std::move(step));
    return ExecuteToolProperties(tool, true);
}

} // namespace

// For each tool the chart's stream is taken once as a reference. Cancel and an untouched OK must
// leave it equal; each single edit must change it, and undoing that one setting must make it equal
// again, so a second setting written by mistake shows up.
TEST_F(ToolDialogs, EachDialogWritesExactlyTheSettingItsPageChanged)
{
    for (const TToolCase& k : ToolCases()) {
        SCOPED_TRACE(k.Why);
        ToolChart t;
        TCustomChartTool* tool = k.Make(t);
        // The twin lives on a chart of its own, so it adds nothing to the stream being compared.
        ToolChart other;
        const TCustomChartTool* twin = k.Make(other);
        ASSERT_TRUE(HasToolProperties(*tool));
        const QByteArray before = StreamOf(*t.c.chart);

        // Cancel after a change on every page writes nothing.
        EXPECT_FALSE(RunDialog(tool, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), k.Title);
            // Apply is off until something is edited and must be on after the edits below, so the
            // dialog tells loading its controls from a user's change.
            EXPECT_FALSE(Find<QPushButton>(*d, "btnApply").isEnabled());
            for (const TPageEdit& e : k.Edits) {
                ShowPage(*d, e.Page);
                e.Edit(*d);
            }
            EXPECT_TRUE(Find<QPushButton>(*d, "btnApply").isEnabled());
            d->reject();
        }));
        EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "Cancel";
        // OK reports success although nothing changed. A control that rounds or reformats the
        // value it shows would betray itself here if the dialog wrote it back.
        EXPECT_TRUE(RunDialog(tool, [](QDialog* d) { Ok(*d); }));
        EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "an untouched OK";

        for (const TPageEdit& e : k.Edits) {
            SCOPED_TRACE(e.Page);
            EXPECT_TRUE(RunDialog(tool, [&e](QDialog* d) {
                auto& tabs = Find<QTabWidget>(*d, "ctlPages");
                // Edits are made through code and would also work on a hidden page, so the test
                // first makes sure that a user could reach it.
                EXPECT_TRUE(tabs.isTabVisible(tabs.indexOf(&Find(*d, e.Page))));
                ShowPage(*d, e.Page);
                e.Edit(*d);
                Ok(*d);
            }));
            // Every page's setting is written, the alert condition of every class included.
            EXPECT_NE(StreamOf(*t.c.chart), before);
            e.CheckAndUndo(*tool, *twin);
            // Compared after each undo, so the next edit also starts from the reference state.
            EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "only that setting was written";
        }
    }
}

// Drives the level list through append, a repeated append, replace and delete, checking the
// dialog's levels after each step and the tool's after OK.
TEST_F(ToolDialogs, LevelsStayInOrderAndRoundTripUnchanged)
{
    ToolChart t;
    auto* tool = t.Place<TRectTool>();
    // The count comes first, as the values are then set by index from 0 to 2.
    tool->SetPercentCount(3);
    tool->SetPercentValue(0, 23.6);
    tool->SetPercentValue(1, 50);
    tool->SetPercentValue(2, 100);
    tool->SetPercentColor(0, clRed);
    // Reads the dialog's working list, which is edited while the tool still keeps its old levels.
    const auto percents = [](const TfrmTwoPointsProperties& d) {
        std::vector<double> v;
        for (const auto& l : d.Levels())
            v.push_back(l.Percent);
        return v;
    };
    // The base dialog is run directly because the rectangle's own dialog does not offer levels. It
    // must outlive the step, which reads it by reference.
    TfrmTwoPointsProperties dialog;
    WhenShown<QDialog>([&](QDialog* d) {
        EXPECT_FALSE(Find<QGroupBox>(*d, "grpPercents").isHidden()) << "the base dialog shows its levels";
        auto& list = Find<QListWidget>(*d, "lstPercents");
        auto& percent = Find<TQvSpinEdit>(*d, "edtPercent");
        EXPECT_EQ(list.count(), 3);
        EXPECT_EQ(percent.Value(), 23.6) << "the first level is shown";
        // 61.8 belongs between 50 and 100, so the new level lands in row 2 and becomes the current
        // one.
        percent.SetValue(61.8);
        Find<QPushButton>(*d, "btnAppend").click();
        EXPECT_EQ(percents(dialog), (std::vector<double>{23.6, 50, 61.8, 100})) << "inserted in order";
        EXPECT_EQ(list.currentRow(), 2);
        // The edit still holds 61.8, so the second click offers a level that is already there.
        Find<QPushButton>(*d, "btnAppend").click();
        EXPECT_EQ(percents(dialog), (std::vector<double>{23.6, 50, 61.8, 100}))
            << "an equal level is not entered twice";

        // Replace 50 by 55 with a new colour.
        list.setCurrentRow(1);
        EXPECT_EQ(percent.Value(), 50) << "a selected level is shown";
        percent.SetValue(55);
        Find<TQvColorCombo>(*d, "cbxColor").SetValue(clYellow);
        // Replace acts on the selected row: 50 in row 1 becomes 55, and 55 still lies between 23.6
        // and 61.8, so the row stays the same.
        Find<QPushButton>(*d, "btnReplace").click();
        EXPECT_EQ(percents(dialog), (std::vector<double>{23.6, 55, 61.8, 100}));
        EXPECT_EQ(dialog.Levels()[1].Color, clYellow);

        // Delete the last: nothing after it to select.
        list.setCurrentRow(3);
        Find<QPushButton>(*d, "btnDelete").click();
        EXPECT_EQ(percents(dialog), (std::vector<double>{23.6, 55, 61.8}));
        EXPECT_EQ(list.currentRow(), -1);
        Ok(*d);
    });
    ASSERT_TRUE(dialog.Execute(tool, true));
    ASSERT_EQ(tool->PercentCount(), 3);
    // Compared exactly, not within a tolerance, so a level that came back rounded from the dialog
    // would fail.
    EXPECT_EQ(tool->GetPercentValue(0), 23.6) << "a level kept exactly as the tool had it";
    EXPECT_EQ(tool->GetPercentValue(1), 55);
    EXPECT_EQ(tool->GetPercentValue(2), 61.8);
    // The colour of level 0 was never edited and has to come through the inserting and deleting of
    // its neighbours.
    EXPECT_EQ(tool->GetPercentColor(0), clRed);
    EXPECT_EQ(tool->GetPercentColor(1), clYellow);
}

// Follows one trend line from Apply to a stored default and on to a new tool in another chart
// window, then checks that a tool of a different class is not affected.
TEST_F(ToolDialogs, ApplyStaysAndUseAsDefaultReachesTheNextToolPlaced)
{
    ToolChart t;
    auto* line = t.Place<TTrendLine>();
    // Apply writes at once and reloads; a Cancel after it keeps what Apply
    // wrote.
    EXPECT_FALSE(RunDialog(line, [line](QDialog* d) {
        ShowPage(*d, "tabStyle");
        Find<TQvColorCombo>(*d, "cmbColor").SetValue(clBlue);
        Find<QCheckBox>(*d, "cbxExtendRight").click();
        Find<QPushButton>(*d, "btnApply").click();
        // Read while the dialog is still open, so it is Apply and not the closing that wrote the
        // colour.
        EXPECT_EQ(line->Color(), clBlue);
        EXPECT_TRUE(line->ExtendRight());
        EXPECT_FALSE(Find<QPushButton>(*d, "btnApply").isEnabled()) << "reloaded after Apply";
        // The dialog counts as cancelled, hence the false result, although the line keeps its new
        // settings.
        d->reject();
    }));
    EXPECT_EQ(line->Color(), clBlue);

    // An untouched OK with "Use As Default" stores the tool as its class's
    // default, without its nodes and source.
    EXPECT_TRUE(RunDialog(line, [](QDialog* d) {
        Find<QCheckBox>(*d, "cbxUseAsDefaults").setChecked(true);
        Ok(*d);
    }));
    // The key is made from the tool's class, under the same "Tools" section that the fixture
    // erases.
    const std::string stored = dtmMain().Defaults().ReadBinary("Tools\\" + TdtmMain::DefaultsKeyOf(*line));
    ASSERT_FALSE(stored.empty());
    // Property names stand as text in the stored bytes, so a plain search shows that neither the
    // nodes nor a reference to the source was saved. With them, a new tool would start out at the
    // old place.
    EXPECT_EQ(stored.find("Nodes"), std::string::npos);
    EXPECT_EQ(stored.find("MainChart"), std::string::npos);

    // The chart window's drawing-tools command places a trend line with it.
    TfrmChart w;
    // The window is a local variable, so closing it must not make Qt delete it. The same holds for
    // the other chart windows in these tests.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* obj = new TCustomChartGraphics(w.Chart());
    obj->SetWindow(w.Chart()->AddWindow(false));
    auto* menu = w.findChild<QMenu*>("popDrawingTools");
    ASSERT_NE(menu, nullptr);
    // Qt sends this signal just before a menu opens. Emitting it runs the window's preparation of
    // the menu without popping it up, which is why the actions are looked at only afterwards.
    emit menu->aboutToShow();
    // actions() returns a list by value, so the loop runs over its own copy even if a triggered
    // command changes the menu.
    for (QAction* a : menu->actions())
        if (a->objectName() == "actPlaceTrendLine")
            a->trigger();
    // The command leaves the new tool pending for placement, where its look can be checked before
    // it has been put on the chart. The cast gives null for any other class.
    auto* placed = qobject_cast<TTrendLine*>(w.Chart()->PendingTool());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Color(), clBlue);
    EXPECT_TRUE(placed->ExtendRight());
    EXPECT_EQ(placed->Source(), nullptr) << "placement gives the source";
    // Another class keeps its own look.
    for (QAction* a : menu->actions())
        if (a->objectName() == "actPlaceHorizontalLine")
            a->trigger();
    ASSERT_NE(w.Chart()->PendingTool(), nullptr);
    // Red is the plain starting colour, so the blue stored for trend lines did not reach this
    // class.
    EXPECT_EQ(w.Chart()->PendingTool()->Color(), clRed);
    w.Chart()->BeginToolPlacement(nullptr);
}

// Changes a tool's first value through its dialog and counts the alerts: one if the tool has
// alerts on, none if they are disabled. Two would mean that both the dialog and the tool had
// tested the same change.
TEST_F(ToolDialogs, AReshapedAlertToolIsTestedForCrossingsOnce)
{
    // The last two closes are 28.5 and 29.5: a level between them is crossed.
    struct TCase {
        const char* Why;
        bool Trend;
        TEventsMode Mode;
        // Number of alerts expected from the one edit of the value.
        int Alerts;
    };
    const TCase cases[] = {
        {"horizontal line, intrabar alerts", false, emOnEveryTick, 1},
        {"horizontal line, on-close alerts", false, emOnNewPeriod, 1},
        {"horizontal line, alerts disabled", false, emDisabled, 0},
        {"trend line, intrabar alerts", true, emOnEveryTick, 1},
        {"trend line, alerts disabled", true, emDisabled, 0},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Why);
        ToolChart t;
        int alerts = 0;
        // The handler is global and refers to the local counter, so it is cleared at the end of
        // each pass, before the counter goes out of scope.
        CrossAlertHandler = [&alerts](const TCrossAlert&, int) { ++alerts; };
        TCustomChartTool* tool =
            k.Trend ? static_cast<TCustomChartTool*>(t.Place<TTrendLine>(12, 29)) : t.Place<THorizontalLine>(29);
        if (k.Trend) {
            // Moves the trend line onto the last bars, where the crossing is looked for; Place had
            // put it on bars 2 and 15.
            tool->SetNodeDate(0, t.dates[17]);
            tool->SetNodeDate(1, t.dates[19]);
        }
        dynamic_cast<IChartValuesProvider*>(tool)->SetEventsMode(k.Mode);
        // Placing the tool and switching its mode may already have called the handler, so the
        // counting starts here.
        alerts = 0;
        EXPECT_TRUE(RunDialog(tool, [&](QDialog* d) {
            ShowPage(*d, k.Trend ? "tabPosition" : "tabSettings");
            // The horizontal line moves from 29 to 29.25, still between the closes 28.5 and 29.5.
            // The trend line now runs from 29.25 on bar 17 to 29 on bar 19, which is 29.125 on bar
            // 18: above that bar's close of 28.5 and below the last close of 29.5. With 12 as its
            // first value it passed bar 18 at 20.5, below both closes.
            Find<TQvSpinEdit>(*d, "edtValue1").SetValue(29.25);
            Ok(*d);
        }));
        EXPECT_EQ(alerts, k.Alerts);

        // A change of the alert condition alone is tested by the tool itself.
        alerts = 0;
        EXPECT_TRUE(RunDialog(tool, [](QDialog* d) {
            ShowPage(*d, "tabAlerts");
            Find<QRadioButton>(*d, "rbtAlertDisabled").click();
            Ok(*d);
        }));
        // Switching alerts off, or leaving them off, must not raise one.
        EXPECT_EQ(alerts, 0);
        CrossAlertHandler = nullptr;
    }
}

TEST_F(ToolDialogs, DatePickersShowATimeOnlyWhenANodeHasOne)
{
    ToolChart t;
    auto* line = t.Place<TTrendLine>();
    // Opens the dialog, notes the display format of both pickers and cancels, so the line is the
    // same for the next call.
    const auto formats = [line] {
        std::vector<QString> f;
        EXPECT_FALSE(RunDialog(line, [&f](QDialog* d) {
            for (const char* name : {"edtDateTime1", "edtDateTime2"})
                f.push_back(Find<QDateTimeEdit>(*d, name).displayFormat());
            d->reject();
        }));
        return f;
    };
    // The expected format comes from the current locale, so the test does not depend on the
    // machine's language settings.
    const QString dateOnly = QLocale().dateFormat(QLocale::ShortFormat);
    EXPECT_EQ(formats(), (std::vector<QString>{dateOnly, dateOnly})) << "whole days";
    // Dates count in days, so 10.5 / 24 adds 0.4375 of a day, which is 10:30.
    line->SetNodeDate(1, t.dates[15] + 10.5 / 24);
    const std::vector<QString> timed = formats();
    EXPECT_NE(timed[0], dateOnly) << "node 1 at 10:30 gives both pickers a time";
    EXPECT_EQ(timed[0], timed[1]);
    EXPECT_TRUE(timed[0].startsWith(dateOnly + " "));
}

TEST_F(ToolDialogs, ControlsFollowTheirSwitches)
{
    ToolChart t;
    auto* line = t.Place<TTrendLine>();
    EXPECT_TRUE(RunDialog(line, [](QDialog* d) {
        // isEnabled is also false when a parent is disabled, so the checks hold whether the dialog
        // switches the single control or the group around it.
        const auto enabled = [d](const char* name) { return Find(*d, name).isEnabled(); };
        EXPECT_FALSE(enabled("edtRise")) << "free style";
        EXPECT_TRUE(enabled("edtValue1"));
        Find<QRadioButton>(*d, "rbtGannAngle").click();
        EXPECT_TRUE(enabled("edtRise"));
        EXPECT_TRUE(enabled("edtRun"));
        EXPECT_FALSE(enabled("edtAngle"));
        EXPECT_FALSE(enabled("cmbFixedPrice"));
        EXPECT_FALSE(enabled("cmbRegressionField"));
        Find<TQvSpinEdit>(*d, "edtRise").SetValue(20);
        Find<QCheckBox>(*d, "cbxSnapToPrice").click();
        EXPECT_FALSE(enabled("edtValue1")) << "snapped values are not typed";
        EXPECT_FALSE(enabled("edtValue2"));
        // Snapping is switched off again before OK, so the values stay as placed and the Gann
        // settings are what the dialog has to write.
        Find<QCheckBox>(*d, "cbxSnapToPrice").click();
        Ok(*d);
    }));
    // Choosing the radio button alone sets the method; the rise is the typed 20, while the run
    // keeps the tool's own 10.
    EXPECT_EQ(line->Method(), tlmGannAngle);
    EXPECT_EQ(line->GannRise(), 20);
    EXPECT_EQ(line->GannRun(), 10) << "the run was not edited";

    auto* text = t.Place<TChartText>();
    EXPECT_TRUE(RunDialog(text, [](QDialog* d) {
                    EXPECT_FALSE(Find(*d, "lstSymbols").isEnabled());
                    EXPECT_FALSE(Find(*d, "cmbColor").isEnabled()) << "no frame";
                    // Switching the symbol on is what enables the character list and the position.
                    // The dialog is then cancelled, so RunDialog gives false and the text is not
                    // changed.
                    Find<QCheckBox>(*d, "cbxSymbol").click();
                    EXPECT_TRUE(Find(*d, "lstSymbols").isEnabled());
                    EXPECT_TRUE(Find(*d, "cmbPosition").isEnabled());
                    d->reject();
                }) == false);
}

// Three dialogs on the same text: font and sizes first, then choosing a symbol, then a look
// through the symbol table.
TEST_F(ToolDialogs, TextFontStyleAndSizes)
{
    ToolChart t;
    auto* text = t.Place<TChartText>();
    // Bold is set on a copy of the font, so the dialog opens with a style other than plain and the
    // change to italic has something to replace.
    TFont bold;
    bold.Assign(*text->Font());
    bold.Style = TFont::fsBold;
    text->SetFont(bold);
    const int size = text->Font()->Size();
    EXPECT_TRUE(RunDialog(text, [](QDialog* d) {
        auto& style = Find<QComboBox>(*d, "cmbFontStyle");
        EXPECT_EQ(style.currentIndex(), 2) << "bold";
        style.setCurrentIndex(1);
        // Typed text that is no number must be ignored for this field, while the other changes of
        // the same OK are still written.
        Find<QComboBox>(*d, "cmbSize").setCurrentText("abc");
        Find<TQvColorCombo>(*d, "cmbFontColor").SetValue(clGreen);
        Find<QComboBox>(*d, "cmbSymbolSize").setCurrentText("20");
        Ok(*d);
    }));
    EXPECT_EQ(text->Font()->Style, TFont::TFontStyles(TFont::fsItalic)) << "italic, not bold";
    EXPECT_EQ(text->Font()->Size(), size) << "a size that is no number leaves it";
    EXPECT_EQ(text->Font()->Color, clGreen);
    EXPECT_EQ(text->SymbolSize(), 20);

    // The symbol: the check box and the chosen character.
    EXPECT_TRUE(RunDialog(text, [](QDialog* d) {
        Find<QCheckBox>(*d, "cbxSymbol").click();
        // The table has six columns, so row 1, column 2 is cell 1 * 6 + 2 = 8, and counting from
        // code 33 gives symbol 41.
        Find<QTableWidget>(*d, "lstSymbols").setCurrentCell(1, 2); // code 33 + 8
        Find<QComboBox>(*d, "cmbPosition").setCurrentIndex(1);
        Ok(*d);
    }));
    EXPECT_TRUE(text->PaintSymbol());
    EXPECT_EQ(text->Symbol(), 41);
    EXPECT_TRUE(text->SymbolBelow());

    // The symbol picker shows no empty boxes: every picture it offers is one
    // its font draws; the others are blank cells that cannot be picked.
    EXPECT_TRUE(RunDialog(text, [](QDialog* d) {
        auto& symbols = Find<QTableWidget>(*d, "lstSymbols");
        // Counts the filled cells, because a table of blanks would pass the loop below without
        // testing a single font.
        int offered = 0;
        for (int r = 0; r < symbols.rowCount(); ++r)
            for (int c = 0; c < symbols.columnCount(); ++c) {
                const QTableWidgetItem* item = symbols.item(r, c);
                // A cell may have no item at all or an item without text; both count as blank, and
                // an item that exists must not be selectable.
                if (!item || item->text().isEmpty()) {
                    EXPECT_FALSE(item && (item->flags() & Qt::ItemIsSelectable)) << r << "," << c;
                    continue;
                }
                ++offered;
                // Asks by whole code point, since a picture symbol may take two UTF-16 units. The
                // item's own font is asked because that is the one the cell is drawn with.
                EXPECT_TRUE(QFontMetrics(item->font()).inFontUcs4(item->text().toUcs4().value(0)))
                    << r << "," << c << " shows a box";
            }
        EXPECT_GT(offered, 100);
        Ok(*d);
    }));
}

// Goes the way of the window's format command: from the selected tool to the dialog for its class,
// and from there back into the tool.
TEST_F(ToolDialogs, FormatSelectedObjectOpensTheSelectedToolsDialog)
{
    TfrmChart w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* obj = new TCustomChartGraphics(w.Chart());
    obj->SetWindow(w.Chart()->AddWindow(false));
    // Adding a graphic does not select it, so this shows that the later true comes from
    // SetSelectedTool.
    EXPECT_FALSE(HasSelectedObject(w));
    auto* level = new THorizontalLine(w.Chart());
    level->SetSource(obj);
    w.Chart()->SetSelectedTool(level);
    EXPECT_TRUE(HasSelectedObject(w));
    QString shown;
    WhenShown<QDialog>([&shown](QDialog* d) {
        shown = d->windowTitle();
        Find<TQvSpinEdit>(*d, "edtValue1").SetValue(42);
        Ok(*d);
    });
    // Runs modally and returns after the step armed above has pressed OK, so the title and the
    // value can be read right away.
    FormatSelectedObject(w);
    EXPECT_EQ(shown, "Horizontal Line Properties");
    EXPECT_EQ(level->GetNodeValue(0), 42);
}

// Writes pictures of the dialogs for a person to look at. What is tested is that each page opens
// and that its picture can be saved, not how it looks.
TEST_F(ToolDialogs, Screenshots)
{
    ToolChart t;
    auto* line = t.Place<TTrendLine>();
    auto* text = t.Place<TChartText>();
    text->SetStrings({"Breakout"});
    auto* rect = t.Place<TRectTool>();
    // The pictures go to the folder above the one that holds the test program.
    const QDir out(QCoreApplication::applicationDirPath() + "/..");
    const auto shoot = [&](TCustomChartTool* tool, const char* page, const char* file) {
        EXPECT_FALSE(RunDialog(tool, [&](QDialog* d) {
            ShowPage(*d, page);
            d->adjustSize();
            // Lets the layout and paint events caused by the resize run before the grab, so the
            // picture shows the dialog at its final size.
            QApplication::processEvents();
            EXPECT_TRUE(d->grab().save(out.filePath(file)));
            d->reject();
        }));
    };
    shoot(line, "tabSettings", "tool_trendline_settings.png");
    shoot(text, "tabSettings", "tool_text_settings.png");
    shoot(rect, "tabStyle", "tool_rectangle_style.png");
    shoot(t.Place<TGannFan>(), "tabSettings", "tool_gannfan_settings.png");
    shoot(t.Place<TTironeLevels>(), "tabSettings", "tool_tirone_settings.png");
    shoot(t.Place<TStandartCycle>(), "tabSettings", "tool_cycle_settings.png");
    // The level controls are shown by the base dialog, so this picture is taken from one made
    // here; shoot would open the rectangle's own dialog instead.
    TfrmTwoPointsProperties levels;
    rect->SetPercentCount(2);
    rect->SetPercentValue(0, 38.2);
    rect->SetPercentValue(1, 61.8);
    WhenShown<QDialog>([&](QDialog* d) {
        d->adjustSize();
        QApplication::processEvents();
        EXPECT_TRUE(d->grab().save(out.filePath("tool_levels_settings.png")));
        d->reject();
    });
    levels.Execute(rect, true);
}

TEST_F(ToolDialogs, GannCycleLevelAndPeriodControls)
{
    ToolChart t;
    // The Gann run skips 0 both ways; a typed 0 becomes 1.
    EXPECT_FALSE(RunDialog(t.Place<TGannGrid>(), [](QDialog* d) {
        // Stepping down from 1 lands on -1 and stepping up from there on 1 again.
        auto& run = Find<TQvSpinEdit>(*d, "edtRun");
        run.SetValue(1);
        run.Step(false);
        EXPECT_EQ(run.Value(), -1);
        run.Step(true);
        EXPECT_EQ(run.Value(), 1);
        run.SetValue(0);
        EXPECT_EQ(run.Value(), 1);
        d->reject();
    }));
    EXPECT_FALSE(RunDialog(t.Place<TGannFan>(), [](QDialog* d) {
        // isHidden looks at the control's own state, so it does not matter which tab page is in
        // front.
        EXPECT_TRUE(Find(*d, "cbxPreserveAngle").isHidden());
        d->reject();
    }));

    // Arcs stay in their pane: checking them clears and locks "all subgraphs".
    auto* cycle = t.Place<TStandartCycle>();
    // Drawing in all windows has to be on at first, or the check that the arcs clear it would
    // prove nothing.
    ASSERT_TRUE(cycle->GetDrawInAllWindows());
    EXPECT_TRUE(RunDialog(cycle, [](QDialog* d) {
        Find<QCheckBox>(*d, "cbxArcs").click();
        auto& all = Find<QCheckBox>(*d, "cbxDrawInAllWindows");
        EXPECT_FALSE(all.isChecked());
        EXPECT_FALSE(all.isEnabled());
        Ok(*d);
    }));
    EXPECT_TRUE(cycle->Arcs());
    // The box was cleared by the dialog and not by a click, yet its new state is written to the
    // tool along with the arcs.
    EXPECT_FALSE(cycle->GetDrawInAllWindows());

    // The speed fan hides a division only while it divides.
    EXPECT_FALSE(RunDialog(t.Place<TSpeedResistanceFan>(), [](QDialog* d) {
        auto& divideTime = Find<QCheckBox>(*d, "cbxDivideTime");
        // Compared with the box itself and not with a fixed value, before and after a click, so
        // both states are covered whichever one the fan starts in.
        EXPECT_EQ(Find(*d, "cbxHideTime").isEnabled(), divideTime.isChecked());
        divideTime.click();
        EXPECT_EQ(Find(*d, "cbxHideTime").isEnabled(), divideTime.isChecked());
        EXPECT_EQ(Find(*d, "cbxHidePrice").isEnabled(), Find<QCheckBox>(*d, "cbxDividePrice").isChecked());
        d->reject();
    }));

    // What each period tool does not use is hidden.
    struct TCase {
        const char* Why;
        TCustomChartTool* Tool;
        // Whether the dialog should show the price field list and the units edit for this tool.
        bool PriceField, Units;
    };
    // The four tools share one chart. Each dialog is given its own tool and cancelled, so they do
    // not influence each other.
    const TCase cases[] = {
        {"Raff channel: no units", t.Place<TRaffChannel>(), true, false},
        {"deviation channel: both", t.Place<TStandardDevChannel>(), true, true},
        {"quadrant lines: no calculation", t.Place<TQuadrantLines>(), false, false},
        {"Tirone levels: a method instead", t.Place<TTironeLevels>(), false, false},
    };
    for (const TCase& k : cases)
        EXPECT_FALSE(RunDialog(k.Tool, [&k](QDialog* d) {
            // isVisibleTo asks whether the control would show if the dialog does, and a tab page
            // in the background counts as hidden. The expected true values therefore rely on the
            // settings page being in front when the dialog opens.
            EXPECT_EQ(Find(*d, "cmbPriceField").isVisibleTo(d), k.PriceField) << k.Why;
            EXPECT_EQ(Find(*d, "edtUnits").isVisibleTo(d), k.Units) << k.Why;
            d->reject();
        }));
}
