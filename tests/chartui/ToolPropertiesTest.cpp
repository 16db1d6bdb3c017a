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

#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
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
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

template <class T = QWidget> T& Find(QWidget& parent, const char* name)
{
    T* w = parent.findChild<T*>(name);
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return *w;
}

void ShowPage(QDialog& d, const char* page)
{
    auto& pages = Find<QTabWidget>(d, "ctlPages");
    pages.setCurrentWidget(&Find(d, page));
}

void Ok(QDialog& d)
{
    Find<QPushButton>(d, "btnOk").click();
}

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
    int i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto around = [i](const QByteArray& s) {
        std::string out;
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
    std::vector<TDateTime> dates;
    ToolChart()
    {
        c.chart->resize(800, 500);
        c.chart->SetPeriodicity(cpDaily);
        for (int i = 0; i < 20; ++i)
            dates.push_back(EncodeDate(2022, 6, 1) + i);
        c.Load(dates);
    }
    template <class T> T* Place(double value0 = 12, double value1 = 25)
    {
        auto* tool = new T(c.chart.get());
        tool->SetNodeDate(0, dates[2]);
        tool->SetNodeValue(0, value0);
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
// which then restores the old value.
struct TPageEdit {
    const char* Page;
    std::function<void(QDialog&)> Edit;
    std::function<void(TCustomChartTool&)> CheckAndUndo;
};

struct TToolCase {
    const char* Why;
    std::function<TCustomChartTool*(ToolChart&)> Make;
    QString Title;
    std::vector<TPageEdit> Edits;
};

template <class T> std::function<TCustomChartTool*(ToolChart&)> Maker()
{
    return [](ToolChart& t) -> TCustomChartTool* { return t.Place<T>(); };
}

TPageEdit ColorEdit(const char* page)
{
    return {page, [](QDialog& d) { Find<TQvColorCombo>(d, "cmbColor").SetValue(clYellow); },
            [](TCustomChartTool& t) {
                EXPECT_EQ(t.Color(), clYellow);
                t.SetColor(clRed);
            }};
}

template <class T> TPageEdit AlertEdit(const char* button, TEventsMode mode)
{
    return {"tabAlerts", [button](QDialog& d) { Find<QRadioButton>(d, button).click(); },
            [mode](TCustomChartTool& t) {
                auto& provider = dynamic_cast<T&>(t);
                EXPECT_EQ(provider.GetEventsMode(), mode);
                provider.SetEventsMode(emDisabled);
            }};
}

std::vector<TToolCase> ToolCases()
{
    return {
        {"trend line",
         Maker<TTrendLine>(),
         "Trendline Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxPreserveAngles").click(); },
           [](TCustomChartTool& t) {
               auto& line = static_cast<TTrendLine&>(t);
               EXPECT_FALSE(line.PreserveAngles());
               line.SetPreserveAngles(true);
           }},
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue2").SetValue(30.5); },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.GetNodeValue(1), 30.5);
               t.SetNodeValue(1, 25);
           }},
          ColorEdit("tabStyle"),
          AlertEdit<TTrendLine>("rbtAlertOnClose", emOnNewPeriod)}},
        {"text",
         Maker<TChartText>(),
         "Text Properties",
         {{"tabSettings", [](QDialog& d) { Find<QPlainTextEdit>(d, "edtText").setPlainText("Top\nBottom"); },
           [](TCustomChartTool& t) {
               auto& text = static_cast<TChartText&>(t);
               EXPECT_EQ(text.Strings(), (std::vector<std::string>{"Top", "Bottom"}));
               text.SetStrings({});
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbFontStyle").setCurrentIndex(1); },
           [](TCustomChartTool& t) {
               auto& text = static_cast<TChartText&>(t);
               EXPECT_EQ(text.Font()->Style, TFont::TFontStyles(TFont::fsItalic));
               TFont f;
               f.Assign(*text.Font());
               f.Style = {};
               text.SetFont(f);
           }},
          {"tabAdditional", [](QDialog& d) { Find<QCheckBox>(d, "cbxFrame").click(); },
           [](TCustomChartTool& t) {
               auto& text = static_cast<TChartText&>(t);
               EXPECT_TRUE(text.Frame());
               text.SetFrame(false);
           }}}},
        {"horizontal line",
         Maker<THorizontalLine>(),
         "Horizontal Line Properties",
         {{"tabSettings", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue1").SetValue(20.75); },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.GetNodeValue(0), 20.75);
               t.SetNodeValue(0, 12);
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbWeight").setCurrentIndex(2); },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.Weight(), 3);
               t.SetWeight(1);
           }},
          AlertEdit<THorizontalLine>("rbtAlertIntrabar", emOnEveryTick)}},
        {"vertical line, whose alerts page is hidden",
         Maker<TVerticalLine>(),
         "Vertical Line Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxDrawInAllWindows").click(); },
           [](TCustomChartTool& t) {
               auto& line = static_cast<TVerticalLine&>(t);
               EXPECT_FALSE(line.GetDrawInAllWindows());
               line.SetDrawInAllWindows(true);
           }},
          {"tabStyle", [](QDialog& d) { Find<QComboBox>(d, "cmbStyle").setCurrentIndex(1); },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.Style(), ctsDash);
               t.SetStyle(ctsSolid);
           }}}},
        {"rectangle: no levels, a fill",
         Maker<TRectTool>(),
         "Rectangle Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxHideLine").click(); },
           [](TCustomChartTool& t) {
               auto& rect = static_cast<TRectTool&>(t);
               EXPECT_FALSE(rect.HideLine()) << "a rectangle hides its diagonal at first";
               rect.SetHideLine(true);
           }},
          {"tabPosition",
           [](QDialog& d) {
               auto& picker = Find<QDateTimeEdit>(d, "edtDateTime1");
               picker.setDateTime(picker.dateTime().addDays(2));
           },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.GetNodeDate(0), EncodeDate(2022, 6, 5));
               EXPECT_EQ(t.GetNodeDate(2), EncodeDate(2022, 6, 5)) << "the derived corner follows";
               t.SetNodeDate(0, EncodeDate(2022, 6, 3));
               t.UpdateNodes();
           }},
          {"tabStyle", [](QDialog& d) { Find<TQvColorCombo>(d, "cmbFill").SetValue(clYellow); },
           [](TCustomChartTool& t) {
               auto& rect = static_cast<TRectTool&>(t);
               EXPECT_EQ(rect.Fill(), clYellow);
               rect.SetFill(clNavy);
           }}}},
        {"ellipse: no hide-line box",
         Maker<TEllipseTool>(),
         "Ellipse Properties",
         {{"tabSettings", [](QDialog& d) { Find<QCheckBox>(d, "cbxSnapToPrice").click(); },
           [](TCustomChartTool& t) {
               EXPECT_TRUE(t.SnapToPrice());
               EXPECT_EQ(t.GetNodeValue(1), 25) << "the nodes lie on prices already";
               t.SetSnapToPrice(false);
           }},
          {"tabPosition", [](QDialog& d) { Find<TQvSpinEdit>(d, "edtValue1").SetValue(13.5); },
           [](TCustomChartTool& t) {
               EXPECT_EQ(t.GetNodeValue(0), 13.5);
               EXPECT_EQ(t.GetNodeValue(3), 13.5) << "the derived corner follows";
               t.SetNodeValue(0, 12);
               t.UpdateNodes();
           }},
          ColorEdit("tabStyle")}},
    };
}

class ToolDialogs : public ::testing::Test {
protected:
    void SetUp() override { dtmMain().Defaults().EraseSection("Tools"); }
    void TearDown() override { dtmMain().Defaults().EraseSection("Tools"); }
};

// Runs the dialog of tool's class modally with step acting on it.
bool RunDialog(TCustomChartTool* tool, std::function<void(QDialog*)> step)
{
    WhenShown<QDialog>(std::move(step));
    return ExecuteToolProperties(tool, true);
}

} // namespace

TEST_F(ToolDialogs, EachDialogWritesExactlyTheSettingItsPageChanged)
{
    for (const TToolCase& k : ToolCases()) {
        SCOPED_TRACE(k.Why);
        ToolChart t;
        TCustomChartTool* tool = k.Make(t);
        ASSERT_TRUE(HasToolProperties(*tool));
        const QByteArray before = StreamOf(*t.c.chart);

        // Cancel after a change on every page writes nothing.
        EXPECT_FALSE(RunDialog(tool, [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), k.Title);
            EXPECT_FALSE(Find<QPushButton>(*d, "btnApply").isEnabled());
            for (const TPageEdit& e : k.Edits) {
                ShowPage(*d, e.Page);
                e.Edit(*d);
            }
            EXPECT_TRUE(Find<QPushButton>(*d, "btnApply").isEnabled());
            d->reject();
        }));
        EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "Cancel";
        EXPECT_TRUE(RunDialog(tool, [](QDialog* d) { Ok(*d); }));
        EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "an untouched OK";

        for (const TPageEdit& e : k.Edits) {
            SCOPED_TRACE(e.Page);
            EXPECT_TRUE(RunDialog(tool, [&e](QDialog* d) {
                auto& tabs = Find<QTabWidget>(*d, "ctlPages");
                EXPECT_TRUE(tabs.isTabVisible(tabs.indexOf(&Find(*d, e.Page))));
                ShowPage(*d, e.Page);
                e.Edit(*d);
                Ok(*d);
            }));
            EXPECT_NE(StreamOf(*t.c.chart), before);
            e.CheckAndUndo(*tool);
            EXPECT_EQ(Difference(StreamOf(*t.c.chart), before), "") << "only that setting was written";
        }
    }
}
