// The drawing tools of a chart window: placed from the window's own
// drawing-tools command, and written with the workspace stream and read
// back onto their objects with their settings and nodes.
#include "../chart/ChartFakes.h"

#include "chart/LineTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartStream.h"
#include "platform/Stream.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

// Takes drawing tools through a chart's stream and through the window's menu. The first test puts
// three tools on a chart, writes it to memory, reads it into a second chart and compares nodes and
// settings. The second triggers the placing commands of the drawing menu in turn and checks the
// class of the pending tool and the mouse mode. There the menu's aboutToShow signal is emitted by
// hand, before and after a pane exists, since the menu is not really opened.
TEST(ChartStreamTools, ToolsAreWrittenWithTheWorkspaceAndPlacedAgain)
{
    SeriesChart written;
    written.chart->SetPeriodicity(cpDaily);
    std::vector<TDateTime> dates;
    // Twenty days in a row, so an index is a day offset: dates[2] is 3 June and dates[15] is 16
    // June.
    for (int i = 0; i < 20; ++i)
        dates.push_back(EncodeDate(2022, 6, 1) + i);
    written.Load(dates);
    auto* line = new TTrendLine(written.chart.get());
    line->SetNodeDate(0, dates[2]);
    // 12.25 and 26.5 are exact in binary, so the equality checks further down are not upset by
    // rounding.
    line->SetNodeValue(0, 12.25);
    line->SetNodeDate(1, dates[15]);
    line->SetNodeValue(1, 26.5);
    line->SetMethod(tlmFreeStyle);
    line->SetExtendLeft(true);
    line->SetColor(clBlue);
    line->SetSource(written.series);
    auto* vertical = new TVerticalLine(written.chart.get());
    // A vertical line is given a date alone; no value is set for it.
    vertical->SetNodeDate(0, dates[8]);
    vertical->SetSource(written.series);
    auto* rect = new TRectTool(written.chart.get());
    // Two opposite corners are set here, (dates[3], 20) and (dates[6], 15); the loop at the end of
    // the test compares four nodes.
    rect->SetNodeDate(0, dates[3]);
    rect->SetNodeValue(0, 20);
    rect->SetNodeDate(1, dates[6]);
    rect->SetNodeValue(1, 15);
    rect->SetFill(clNone);
    rect->SetSource(written.series);
    TMemoryStream stream;
    WriteChartStream(stream, *written.chart, {});

    // The bars come after the stream, as they do when a workspace opens.
    SeriesChart read;
    // The stream stands at its end after writing and must be rewound before it is read.
    stream.SetPosition(0);
    TChartStreamExtras extras;
    // The reader gets its main series from this callback, which creates it for the chart being
    // read, not for the written one.
    ReadChartStream(stream, *read.chart, extras, [&] { return new TMainChart(read.chart.get()); });
    auto* readLine = read.chart->findChild<TTrendLine*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(readLine, nullptr);
    // The link to the series must lead to the new chart's own series; the written chart's pointer
    // would be wrong here.
    EXPECT_EQ(readLine->Source(), read.chart->MainChart());
    EXPECT_EQ(readLine->objectName(), line->objectName());
    EXPECT_EQ(readLine->Color(), clBlue);
    EXPECT_TRUE(readLine->ExtendLeft());
    // Compared with the written line's nodes rather than with the literals, so an adjustment the
    // tool makes when a node is set counts on both sides.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(readLine->GetNodeDate(i), line->GetNodeDate(i)) << i;
        EXPECT_EQ(readLine->GetNodeValue(i), line->GetNodeValue(i)) << i;
    }
    auto* readVertical = read.chart->findChild<TVerticalLine*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(readVertical, nullptr);
    // No bars are loaded in this chart, so the node's date has to survive without a bar to match
    // it.
    EXPECT_EQ(readVertical->GetNodeDate(0), dates[8]);
    EXPECT_TRUE(readVertical->GetDrawInAllWindows()) << "drawn in every pane as before";
    auto* readRect = read.chart->findChild<TRectTool*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(readRect, nullptr);
    EXPECT_EQ(readRect->Fill(), clNone);
    // Nodes 2 and 3 were not set by the test, so this also checks that the remaining corners come
    // out the same.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readRect->GetNodeDate(i), rect->GetNodeDate(i)) << i;
        EXPECT_EQ(readRect->GetNodeValue(i), rect->GetNodeValue(i)) << i;
    }
}

TEST(ChartStreamTools, TheChartWindowPlacesEachToolFromItsCommand)
{
    ChartApp();
    TfrmChart w;
    // The window lives on the stack; deleting itself on close would free memory that was not
    // allocated with new.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* menu = w.findChild<QMenu*>("popDrawingTools");
    ASSERT_NE(menu, nullptr);
    // Paired by position with the class names below: a new tool needs an entry at the same index
    // in both lists.
    const char* const names[] = {"actPlaceTrendLine",
                                 "actPlaceHorizontalLine",
                                 "actPlaceVerticalLine",
                                 "actPlaceText",
                                 "actPlaceRectangle",
                                 "actPlaceEllipse",
                                 "actPlaceGannGrid",
                                 "actPlaceGannFan",
                                 "actPlaceFibonacciCycle",
                                 "actPlaceStandartCycle",
                                 "actPlaceSupportResistanceLines",
                                 "actPlaceSpeedResistanceFan",
                                 "actPlaceFibonacciArcs",
                                 "actPlaceFibonacciRetracement",
                                 "actPlaceRaffChannel",
                                 "actPlaceStandardDevChannel",
                                 "actPlaceStandardErrorChannel",
                                 "actPlaceQuadrantLines",
                                 "actPlaceTironeLevels"};
    // Compared as text with the Qt class name, so the spelling must match the class exactly, as in
    // TStandartCycle.
    const char* const classes[] = {"TTrendLine",
                                   "THorizontalLine",
                                   "TVerticalLine",
                                   "TChartText",
                                   "TRectTool",
                                   "TEllipseTool",
                                   "TGannGrid",
                                   "TGannFan",
                                   "TFibonacciCycle",
                                   "TStandartCycle",
                                   "TSupportResistanceLines",
                                   "TSpeedResistanceFan",
                                   "TFibonacciArcs",
                                   "TFibonacciRetracement",
                                   "TRaffChannel",
                                   "TStandardDevChannel",
                                   "TStandardErrorChannel",
                                   "TQuadrantLines",
                                   "TTironeLevels"};
    // Catches a missing entry at compile time, but not two entries in the wrong order; that shows
    // up in the loop at the end.
    static_assert(std::size(names) == std::size(classes));
    // Looks through the menu's own actions; one inside a submenu would not be found and gives
    // null.
    auto action = [menu](const char* name) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    };
    emit menu->aboutToShow();
    for (const char* name : names) {
        ASSERT_NE(action(name), nullptr) << name;
        EXPECT_FALSE(action(name)->isEnabled()) << name << ": no pane to place it in yet";
    }
    // No data is needed: a plain graphics object in a newly added pane is enough for the commands
    // to become enabled.
    auto* obj = new TCustomChartGraphics(w.Chart());
    obj->SetWindow(w.Chart()->AddWindow(false));
    // Sent again because the pane was added after the first signal, when the commands were found
    // disabled.
    emit menu->aboutToShow();
    for (size_t i = 0; i < std::size(names); ++i) {
        ASSERT_TRUE(action(names[i])->isEnabled()) << names[i];
        // Triggering starts a placement without finishing it, so from the second command on, the
        // new tool has to take the place of one still pending.
        action(names[i])->trigger();
        ASSERT_NE(w.Chart()->PendingTool(), nullptr) << names[i];
        EXPECT_STREQ(w.Chart()->PendingTool()->metaObject()->className(), classes[i]);
        EXPECT_EQ(w.Chart()->GetMouseMode(), mmPlaceTool);
    }
    // Passing null ends the placement left over from the last command and returns the mouse to
    // normal.
    w.Chart()->BeginToolPlacement(nullptr);
    EXPECT_EQ(w.Chart()->GetMouseMode(), mmNormal);
}
