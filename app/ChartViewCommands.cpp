/*
 * Registers, by name, the main-window commands that act on the active chart: periodicity, zoom,
 * drawing tools, alert modes, symbol stepping, pane and object removal, studies and the chart
 * report. The callbacks keep no chart pointer; they look the chart up through the main form each
 * time they are asked to run, to enable or to check. RegisterChartViewCommands comes first and
 * also hands over SetUpMainWindow, which then finds the commands by their names to build the
 * submenus, the shortcuts and the chart-style box. A name must therefore be the same in the
 * registration, the tables and the setup.
 */
#include "app/ChartViewCommands.h"

#include "app/ConfirmForms.h"
#include "app/MainForm.h"
#include "app/MdiArrange.h"
#include "app/WindowCommands.h"
#include "app/WindowIcons.h"
#include "chart/ChartTool.h"
#include "chart/ChartValuesProvider.h"
#include "chart/ChartWindow.h"
#include "chart/CycleTools.h"
#include "chart/DateAxis.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/LineTools.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PeriodTools.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartReport.h"
#include "chartui/ChartProperties.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/strategy/Strategy.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

using TChartTest = bool (*)(TOrvelChart&);
using TChartRun = void (*)(TOrvelChart&);

// The chart of the active chart window; nullptr without one or while the
// feeds asked the program to end.
TOrvelChart* ActiveChart(TMainForm& m)
{
    TfrmChart* form = m.TerminateRequested() ? nullptr : m.ActiveChartForm();
    return form ? form->Chart() : nullptr;
}

// Default for test in RegisterOnChart, so that its callbacks can call test without a null check.
// The checked argument has no such default and may be null.
bool Always(TOrvelChart&)
{
    return true;
}

// A command on the active chart: enabled while there is one and test holds.
void RegisterOnChart(const QString& name, const QString& caption, TChartRun run, TChartTest test = Always,
                     TChartTest checked = nullptr)
{
    TWindowCommand c{caption,
                     [run, test](TMainForm& m) {
                         // The test is repeated at run time, because the chart may have changed
                         // since the command was last shown as enabled. Actions such as
                         // MoveToNewFrame and CreateParallelLine use pointers that only this test
                         // has checked for null.
                         if (TOrvelChart* chart = ActiveChart(m); chart && test(*chart))
                             run(*chart);
                     },
                     [test](TMainForm& m) {
                         TOrvelChart* chart = ActiveChart(m);
                         return chart && test(*chart);
                     }};
    // Checked stays at its default when no test is given, which sets plain commands apart from
    // toggles.
    if (checked)
        c.Checked = [checked](TMainForm& m) {
            TOrvelChart* chart = ActiveChart(m);
            return chart && checked(*chart);
        };
    RegisterWindowCommand(name, std::move(c));
}

// ---- periodicity

struct TPeriodicityCommand {
    const char* Name;
    const char* Caption;
    TChartPeriodicity Periodicity;
    // Handed to the chart for each row, but compared in the checked test for cpIntraday only.
    int Interval;
    // Enabled while the chart's finest periodicity is above this; -1: always.
    int Above;
};

// The row order is also the order of the Periodicity submenu, and SetUpMainWindow looks the
// commands up by Name, so a new row appears in the menu without further code.
constexpr TPeriodicityCommand PeriodicityCommands[] = {
    {"Ticks", "Ticks", cpTicks, 1, -1},
    {"1 Min", "1 min", cpIntraday, 1, -1},
    {"5 Min", "5 min", cpIntraday, 5, -1},
    {"10 Min", "10 min", cpIntraday, 10, -1},
    {"15 Min", "15 min", cpIntraday, 15, -1},
    {"30 Min", "30 min", cpIntraday, 30, -1},
    {"60 Min", "60 min", cpIntraday, 60, -1},
    {"Daily", "Daily", cpDaily, 1, 4},
    {"Weekly", "Weekly", cpWeekly, 1, 3},
    {"Monthly", "Monthly", cpMonthly, 1, 2},
    {"Quarterly", "Quarterly", cpQuarterly, 1, 1},
    {"Yearly", "Yearly", cpYearly, 1, 0},
};

void RegisterPeriodicity()
{
    for (const TPeriodicityCommand& p : PeriodicityCommands) {
        RegisterWindowCommand(p.Name, {p.Caption,
                                       [p](TMainForm& m) {
                                           if (TOrvelChart* chart = ActiveChart(m))
                                               chart->SetPeriodicityAndInterval(p.Periodicity, p.Interval);
                                       },
                                       [p](TMainForm& m) {
                                           TOrvelChart* chart = ActiveChart(m);
                                           // Above is compared with the number of the chart's
                                           // GetMaxPeriodicity(). Weekly has 3, so a value of 4
                                           // enables it and a value of 3 does not; Yearly has 0
                                           // and needs at least 1. The rows with -1 need only a
                                           // chart.
                                           return chart && (p.Above < 0 || int(chart->GetMaxPeriodicity()) > p.Above);
                                       },
                                       [p](TMainForm& m) {
                                           TOrvelChart* chart = ActiveChart(m);
                                           // The interval counts only within cpIntraday, where six
                                           // rows share one periodicity: at interval 5 just "5
                                           // Min" is checked. A daily chart checks "Daily"
                                           // whatever its interval is.
                                           return chart && chart->Periodicity() == p.Periodicity &&
                                                  (p.Periodicity != cpIntraday || chart->Interval() == p.Interval);
                                       }});
    }
    // Placed on no bar; they run the Ticks command.
    for (const char* name : {"actTicks1", "actTicks10", "actTicks25"})
        RegisterOnChart(name, "Ticks", [](TOrvelChart& c) { c.SetPeriodicityAndInterval(cpTicks, 1); });
    // The submenu of View and of the bar "Chart".
    RegisterOnChart("Periodicity", "Periodicity", [](TOrvelChart&) {});
}

// ---- zoom, spacing and range

void ShowTail(TOrvelChart& chart)
{
    const TDateAxis& axis = *chart.DateAxis();
    // An axis without dates must leave here, since ShowTailFirstIndex(0, width) would give -1 as
    // an index. The command's enabled test asks for the same condition.
    const int count = axis.GetDateCount();
    if (count == 0)
        return;
    const int first = ShowTailFirstIndex(count, chart.width());
    chart.SetDisplayedDates(axis.GetDate(first), axis.GetDate(count - 1));
}

void RegisterZoom()
{
    // Command names and chart methods do not pair up by name: the chart's ZoomIn and ZoomOut sit
    // behind the two bar spacing commands, while "Zoom In" switches the mouse mode and "Zoom Out"
    // undoes a zoom.
    RegisterOnChart("Increase bar spacing", "Increase bar spacing", [](TOrvelChart& c) { c.ZoomIn(); });
    RegisterOnChart("Decrease bar spacing", "Decrease bar spacing", [](TOrvelChart& c) { c.ZoomOut(); });
    RegisterOnChart("Zoom Reset", "Zoom Reset", [](TOrvelChart& c) { c.ResetZoom(); });
    // A toggle: chosen a second time it puts the mouse back to mmNormal. The check mark reads the
    // mode from the chart, so it also follows a mode changed elsewhere.
    RegisterOnChart(
        "Zoom In", "Zoom In", [](TOrvelChart& c) { c.SetMouseMode(c.GetMouseMode() == mmZoom ? mmNormal : mmZoom); },
        Always, [](TOrvelChart& c) { return c.GetMouseMode() == mmZoom; });
    RegisterOnChart(
        "Zoom Out", "Zoom Out", [](TOrvelChart& c) { c.UndoZoom(); }, [](TOrvelChart& c) { return c.CanUndoZoom(); });
    RegisterOnChart("Show All Bars", "Show All Bars", [](TOrvelChart& c) { c.ShowWholeRange(); });
    RegisterOnChart("Show Tail", "Show Tail", ShowTail,
                    [](TOrvelChart& c) { return c.DateAxis()->GetDateCount() > 0; });
    // Offered only for a chart whose main chart is not in real time and which has loaded data. The
    // main chart is tested first because the next condition dereferences it.
    RegisterOnChart(
        "Refresh", "Refresh", [](TOrvelChart& c) { c.ReloadData(false, true); },
        [](TOrvelChart& c) { return c.MainChart() && !c.MainChart()->RealTime() && c.HasLoadedData(); });
}

// ---- drawing tools

struct TToolCommand {
    const char* Name;
    // Compared with the waiting tool's meta object, which decides both the check mark and whether
    // a second choice ends the placement. It must belong to the same class that Create makes.
    const QMetaObject* Class;
    TCustomChartTool* (*Create)(TOrvelChart* chart);
};

// Gives each tool class a plain function whose address fits TToolCommand::Create, as the address
// of a constructor cannot be taken. The chart is passed to the new tool's constructor.
template <class T> TCustomChartTool* Make(TOrvelChart* chart)
{
    return new T(chart);
}

// The registered callbacks hold references to these rows, so the table must live as long as the
// commands do; a local array would leave them dangling. The row order is also the order of the
// Drawing submenu.
const TToolCommand ToolCommands[] = {
    {"Trendline", &TTrendLine::staticMetaObject, &Make<TTrendLine>},
    {"Text", &TChartText::staticMetaObject, &Make<TChartText>},
    {"Gann Grid", &TGannGrid::staticMetaObject, &Make<TGannGrid>},
    {"Horizontal Line", &THorizontalLine::staticMetaObject, &Make<THorizontalLine>},
    {"Vertical Line", &TVerticalLine::staticMetaObject, &Make<TVerticalLine>},
    {"Fibonacci Cycle", &TFibonacciCycle::staticMetaObject, &Make<TFibonacciCycle>},
    {"Standard Cycle", &TStandartCycle::staticMetaObject, &Make<TStandartCycle>},
    {"Fibonacci Arcs", &TFibonacciArcs::staticMetaObject, &Make<TFibonacciArcs>},
    {"Support/Resistance Lines", &TSupportResistanceLines::staticMetaObject, &Make<TSupportResistanceLines>},
    {"Speed/Resistance Fan", &TSpeedResistanceFan::staticMetaObject, &Make<TSpeedResistanceFan>},
    {"Rectangle", &TRectTool::staticMetaObject, &Make<TRectTool>},
    {"Ellipse", &TEllipseTool::staticMetaObject, &Make<TEllipseTool>},
    {"Raff Channel", &TRaffChannel::staticMetaObject, &Make<TRaffChannel>},
    {"Standard Deviation Channel", &TStandardDevChannel::staticMetaObject, &Make<TStandardDevChannel>},
    {"Standard Error Channel", &TStandardErrorChannel::staticMetaObject, &Make<TStandardErrorChannel>},
    {"Quadrant Lines", &TQuadrantLines::staticMetaObject, &Make<TQuadrantLines>},
    {"Tirone Levels", &TTironeLevels::staticMetaObject, &Make<TTironeLevels>},
    {"Fibonacci Retracement", &TFibonacciRetracement::staticMetaObject, &Make<TFibonacciRetracement>},
    {"Gann Fan", &TGannFan::staticMetaObject, &Make<TGannFan>},
};

bool PendingIs(const TOrvelChart& chart, const QMetaObject& cls)
{
    // The comparison is for the exact class, not for inheritance: a waiting tool of a derived
    // class does not match its base class's command. So one waiting tool does not check two
    // commands, provided that each class has a meta object of its own.
    const TCustomChartTool* pending = chart.PendingTool();
    return pending && pending->metaObject() == &cls;
}

// The second choice of the same tool ends its placement; another tool
// takes the place of the waiting one (the chart frees the old one).
void ToggleToolPlacement(TOrvelChart& chart, const TToolCommand& tool)
{
    // A null tool is how the placement is ended, so the second choice creates nothing.
    if (PendingIs(chart, *tool.Class)) {
        chart.BeginToolPlacement(nullptr);
        return;
    }
    TCustomChartTool* created = tool.Create(&chart);
    chart.BeginToolPlacement(created);
    // The defaults are loaded through the same pointer after the chart has received the tool, so
    // BeginToolPlacement must leave the new tool alive.
    dtmMain().LoadToolDefaults(*created);
}

void RegisterDrawingTools()
{
    for (const TToolCommand& t : ToolCommands) {
        // Registered directly and not through RegisterOnChart, whose plain function pointers
        // cannot carry the table row that these lambdas capture.
        RegisterWindowCommand(t.Name, {t.Name,
                                       [&t](TMainForm& m) {
                                           if (TOrvelChart* chart = ActiveChart(m))
                                               ToggleToolPlacement(*chart, t);
                                       },
                                       [](TMainForm& m) { return ActiveChart(m) != nullptr; },
                                       [&t](TMainForm& m) {
                                           TOrvelChart* chart = ActiveChart(m);
                                           return chart && PendingIs(*chart, *t.Class);
                                       }});
    }
    // The action is empty because the command only carries the submenu that SetUpMainWindow
    // attaches to it under this name. "Periodicity" is made the same way.
    RegisterOnChart("Drawing", "Drawing", [](TOrvelChart&) {});
    // The commands' names are the keys tool bars are stored by; only their texts are mended.
    for (const char* name : {"Paralel Line", "Create Paralel"})
        RegisterOnChart(
            name, name == QString("Paralel Line") ? "&Parallel Line" : "Create &Parallel",
            [](TOrvelChart& c) { c.SelectedTool()->CreateParallelLine(false); },
            [](TOrvelChart& c) { return c.SelectedTool() && c.SelectedTool()->IsStraightLine(); });
}

// ---- alert modes of the selected object

IChartValuesProvider* SelectedValuesProvider(TOrvelChart& chart)
{
    // The active chart object comes before the selected drawing tool, so with both present the
    // alert mode is read from and written to the active object. The tool serves only when the
    // active object is missing or does not provide the interface.
    if (auto* p = dynamic_cast<IChartValuesProvider*>(chart.ActiveChart()))
        return p;
    return dynamic_cast<IChartValuesProvider*>(chart.SelectedTool());
}

void RegisterAlertModes()
{
    struct TMode {
        const char* Name;
        TEventsMode Mode;
    };
    for (const TMode& mode : {TMode{"Alert Disabled", emDisabled}, TMode{"Alert Intrabar", emOnEveryTick},
                              TMode{"Alert On Close", emOnNewPeriod}}) {
        // Copied for the lambdas, which run long after the loop: mode refers to an element of a
        // temporary list that is gone by then.
        const TEventsMode value = mode.Mode;
        RegisterWindowCommand(mode.Name,
                              {mode.Name,
                               [value](TMainForm& m) {
                                   TOrvelChart* chart = ActiveChart(m);
                                   if (IChartValuesProvider* p = chart ? SelectedValuesProvider(*chart) : nullptr)
                                       p->SetEventsMode(value);
                               },
                               [](TMainForm& m) {
                                   TOrvelChart* chart = ActiveChart(m);
                                   return chart && SelectedValuesProvider(*chart);
                               },
                               [value](TMainForm& m) {
                                   TOrvelChart* chart = ActiveChart(m);
                                   IChartValuesProvider* p = chart ? SelectedValuesProvider(*chart) : nullptr;
                                   return p && p->GetEventsMode() == value;
                               }});
    }
}

// ---- symbol stepping

// The group the chart window's symbols came from: by the main chart's list
// name, else the window's; matched by caption or identity.
TSymbolGroup* SymbolGroupOf(TMainForm& m, TfrmChart& form)
{
    // A result other than null thus guarantees that the form has a main chart, and StepSymbol
    // relies on this when it dereferences MainChart().
    if (!form.MainChart())
        return nullptr;
    QString name = form.MainChart()->SymbolListName();
    if (name.isEmpty())
        name = QString::fromStdString(form.SymbolListName());
    // Without this exit an empty name would match the first group whose caption or identity is
    // empty.
    if (name.isEmpty())
        return nullptr;
    TSymbolGroups* groups = m.Module().ApplicationData().SymbolList();
    for (int i = 0; i < groups->Count(); ++i) {
        TSymbolGroup* g = groups->GetItem(i);
        // The first match in list order wins. A group whose caption equals the name hides a later
        // one whose identity equals it.
        if (g->Caption == name || QString::fromStdString(g->Ident) == name)
            return g;
    }
    return nullptr;
}

bool CanStepSymbol(TMainForm& m)
{
    // The same lookup as in StepSymbol, so the command is offered only when a step has a group
    // with items to move in.
    TfrmChart* form = m.TerminateRequested() ? nullptr : m.ActiveChartForm();
    TSymbolGroup* group = form ? SymbolGroupOf(m, *form) : nullptr;
    return group && group->Items()->Count() > 0;
}

void StepSymbol(TMainForm& m, bool forward)
{
    TfrmChart* form = m.ActiveChartForm();
    TSymbolGroup* group = form ? SymbolGroupOf(m, *form) : nullptr;
    // An empty group has no valid index: SteppedSymbolIndex would return 0 or -1 for a count of 0.
    // A missing form or main chart ends here too, as a null group.
    if (!group || group->Items()->Count() == 0)
        return;
    TMainChart& main = *form->MainChart();
    const TSymbolGroupItems& items = *group->Items();
    // Symbol and provider are looked up together, since the symbol alone need not tell two items
    // from different feeds apart.
    const int index = items.IndexOf(QString::fromStdString(main.Symbol()), QString::fromStdString(main.Provider()));
    const TSymbolGroupItem* item = items.GetItem(SteppedSymbolIndex(index, items.Count(), forward));
    // The item's feed goes along with its symbol, so a step may also move the chart to another
    // provider.
    main.SelectSymbol(item->DataFeed.toStdString(), item->Ident.toStdString(), true);
}

// ---- panes and removal

bool ActiveObjectShares(TOrvelChart& chart)
{
    TCustomChartGraphics* obj = chart.ActiveChart();
    // More than one graphic in the pane is required, so that moving the active one out does not
    // leave its old pane empty.
    return obj && obj->Window() && obj->Window()->GetGraphicsCount() > 1;
}

void MoveToNewFrame(TOrvelChart& chart)
{
    // There is no null check here: the function relies on ActiveObjectShares, which
    // RegisterOnChart evaluates just before running it.
    TCustomChartGraphics* obj = chart.ActiveChart();
    obj->SetWindow(chart.AddWindow(false));
    chart.Changed();
}

// Frees each listed object the chart still owns under its name: freeing one
// object may free others of the list with it.
void FreeByName(TOrvelChart& chart, const std::vector<QObject*>& objects)
{
    // All names are copied before the first delete, because afterwards the pointers in objects may
    // be dangling. The second loop works with names only; an object already freed along with
    // another is simply not found and is skipped.
    std::vector<QString> names;
    for (QObject* o : objects)
        names.push_back(o->objectName());
    for (const QString& name : names)
        if (QObject* o = chart.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            delete o;
    chart.Changed();
    chart.Invalidate();
}

std::vector<QObject*> ChartObjects(TOrvelChart& chart, bool studies)
{
    // The objects are collected first and freed later by FreeByName, as deleting a child while
    // walking children() would change the list under the loop.
    std::vector<QObject*> list;
    for (QObject* o : chart.children()) {
        // Left out before the class tests below, so the main chart survives with either value of
        // studies.
        if (qobject_cast<TMainChart*>(o))
            continue;
        // With studies false only drawing tools are listed; with true the other chart graphics,
        // such as indicators, are added.
        if (qobject_cast<TCustomChartTool*>(o) || (studies && qobject_cast<TCustomChartGraphics*>(o)))
            list.push_back(o);
    }
    // Objects without a name get one, so each can be found again.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->objectName().isEmpty())
            list[i]->setObjectName(QStringLiteral("fdlkgjdfklg%1").arg(i));
    return list;
}

void RemoveAllAnalysisTools(TMainForm& m)
{
    TfrmChart* form = m.ActiveChartForm();
    if (!form)
        return;
    TSettingsStore& env = m.Environment();
    // A missing setting counts as true, so the question is asked until the user turns it off.
    if (env.ReadBool("Ask remove analysis tools", true)) {
        TConfirmForm confirm(&m);
        confirm.lblMessage->setText("This operation deletes all analysis tools from the window and leaves only the "
                                    "main chart. Are you sure?");
        if (m.ExecDialog(confirm) != QDialog::Accepted)
            return;
        // Reached only after the dialog was accepted: a cancelled dialog changes neither the chart
        // nor the setting. A ticked box stores false, and the next call then removes without
        // asking.
        env.WriteBool("Ask remove analysis tools", !confirm.cbxAskNextTime->isChecked());
    }
    TOrvelChart& chart = *form->Chart();
    FreeByName(chart, ChartObjects(chart, true));
}

// ---- studies and strategies

TCSPatternIndicator* PatternIndicator(TOrvelChart& chart)
{
    // A null name matches any object name, so the search goes by class alone. It covers only
    // direct children of the chart.
    return chart.findChild<TCSPatternIndicator*>(QString(), Qt::FindDirectChildrenOnly);
}

void ToggleCandlestickPatterns(TOrvelChart& chart)
{
    if (TCSPatternIndicator* pattern = PatternIndicator(chart)) {
        delete pattern;
        chart.Invalidate();
        return;
    }
    TdtmMain::CreateIndicator(&chart, false, QString(), IndicatorClassOf<TCSPatternIndicator>());
    // Only switching the patterns on sets the candlestick style. Switching them off above returns
    // early and leaves the style as it is.
    if (chart.MainChart())
        chart.MainChart()->SetStyle(csCandleSticks);
}

void ToggleMervanCycle(TOrvelChart& chart)
{
    // The strategy is recognised by its object name, which must stay equal to the name set below;
    // otherwise a second choice would add another strategy instead of removing the first.
    if (QObject* cycle = chart.findChild<QObject*>("MervanCycle", Qt::FindDirectChildrenOnly)) {
        delete cycle;
        chart.Invalidate();
        return;
    }
    auto* strategy = new TStrategy(&chart);
    try {
        strategy->setProperty("MervanCycle", true);
        strategy->setObjectName("MervanCycle");
        strategy->setProperty("StrategyName", QStringLiteral("Mervan cycle"));
        TMainChart* main = chart.MainChart();
        // The exception passes through the handler below, so a chart without a main chart is left
        // with no strategy.
        if (!main)
            throw Exception("The chart has no price series for the Mervan cycle");
        strategy->SetSource(0, main);
        strategy->SetWindow(main->Window());
        strategy->Calculate(0);
    } catch (...) {
        // The strategy is created as the chart's child before it is complete. If it stayed after a
        // failure, the next choice would find it by name and take it for a working one. The
        // exception goes on to the caller.
        delete strategy;
        throw;
    }
    chart.Changed();
}

// ---- the chart-style box of the bar "Chart"

const char* const StyleNames[] = {"OHLC Bar",         "Candlestick", "Line On Close",    "Candlevolume", "Equivolume",
                                  "Point and Figure", "Kagi",        "Three Line Break", "Renko"};

// The main chart when it is the active object or the chart has one.
TMainChart* StyleTarget(TOrvelChart* chart)
{
    // The callers pass the result of ActiveChart straight in, so a null chart is a normal case
    // here and means that there is no target.
    if (!chart)
        return nullptr;
    if (auto* active = qobject_cast<TMainChart*>(chart->ActiveChart()); active && active == chart->MainChart())
        return active;
    return chart->MainChart();
}

void UpdateChartStyleBox(TMainForm& m)
{
    auto* box = m.findChild<QComboBox*>("cbxChartStyle");
    if (!box)
        return;
    TMainChart* target = StyleTarget(ActiveChart(m));
    box->setEnabled(target != nullptr);
    // The index set here only mirrors the chart, so the box's signals are held back until the
    // function returns. Without a target the index is -1, which clears the selection.
    QSignalBlocker block(box);
    box->setCurrentIndex(target ? int(target->Style()) : -1);
}

void ChartStyleChosen(TMainForm& m, int index)
{
    TMainChart* target = StyleTarget(ActiveChart(m));
    // Choosing the style already in use ends here, so it does not bring up the parameter dialog
    // either.
    if (!target || index < 0 || index == int(target->Style()))
        return;
    // The styles that need a box size or a reversal ask for them first.
    if (index > int(csEquiVolume)) {
        TfrmChartProperties dialog(&m);
        dialog.EditStyleParameters(target, uint8_t(index));
    }
    // The row number is converted directly to the style, as UpdateChartStyleBox converts the style
    // to a row. StyleNames must therefore keep the order and the numbering of TChartStyle.
    target->SetStyle(TChartStyle(index));
    target->Chart()->Invalidate();
}

void SetUpMainWindow(TMainForm& m)
{
    // Builds a menu from command names, where "/" stands for a separator, and hangs it on the
    // named command. The menu is a child of the main window, which frees it.
    auto submenu = [&m](const char* command, const char* objectName, std::vector<const char*> items) {
        auto* menu = new QMenu(&m);
        menu->setObjectName(objectName);
        for (const char* item : items)
            if (QString(item) == "/")
                menu->addSeparator();
            else
                menu->addAction(m.Command(item));
        m.Command(command)->setMenu(menu);
    };
    std::vector<const char*> periodicity;
    for (const TPeriodicityCommand& p : PeriodicityCommands) {
        periodicity.push_back(p.Name);
        // Separators follow "Ticks" and "60 Min", which gives three groups: ticks, the minute
        // intervals, and daily to yearly.
        if (p.Periodicity == cpTicks || p.Interval == 60)
            periodicity.push_back("/");
    }
    submenu("Periodicity", "mnuPeriodicity", periodicity);
    std::vector<const char*> tools;
    for (const TToolCommand& t : ToolCommands)
        tools.push_back(t.Name);
    submenu("Drawing", "mnuDrawing", tools);
    // Some of these commands are registered outside the functions above, for example "Insert
    // Strategy...". They too must be registered before this setup looks them up.
    const struct {
        const char* Name;
        QKeySequence Key;
    } shortcuts[] = {
        {"Increase bar spacing", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
        {"Decrease bar spacing",
         QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
        {"Zoom Reset", QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Asterisk))},
        {"Zoom In", QKeySequence("Ctrl+I")},
        {"Zoom Out", QKeySequence("Ctrl+U")},
        {"Show All Bars", QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Clear))},
        {"Show Tail", QKeySequence("Ctrl+T")},
        {"Refresh", QKeySequence("F5")},
        {"Paralel Line", QKeySequence("Ctrl+L")},
        {"Alert Disabled", QKeySequence("Ctrl+Shift+F5")},
        {"Alert Intrabar", QKeySequence("Ctrl+Shift+F6")},
        {"Alert On Close", QKeySequence("Ctrl+Shift+F7")},
        {"Move To New Frame", QKeySequence("Ctrl+M")},
        {"Remove All Analysis Tools", QKeySequence("Ctrl+R")},
        {"actChartReport", QKeySequence("Ctrl+Shift+F2")},
        {"Insert Analysis Tools...", QKeySequence("F7")},
        {"Insert Strategy...", QKeySequence("Ctrl+F7")},
        {"Optimize Strategy", QKeySequence("Ctrl+Shift+O")},
    };
    // The main window holds every keyed command, so that a key works
    // wherever its command is enabled, also one only a chart's context menu
    // shows (the chart report, Optimize Strategy).
    for (const auto& s : shortcuts) {
        QAction* command = m.Command(s.Name);
        command->setShortcut(s.Key);
        m.addAction(command);
    }
    // Ctrl+F4 closes the active window of the window area, a chart window
    // or a report alike, as a window area's child closes by its key.
    auto* closeWindow = new QAction(&m);
    closeWindow->setObjectName("actCloseActiveWindow");
    closeWindow->setShortcut(QKeySequence("Ctrl+F4"));
    QObject::connect(closeWindow, &QAction::triggered, &m, [&m] {
        if (QMdiSubWindow* active = m.MdiArea()->activeSubWindow(); active && m.ActiveMdiChild())
            active->close();
    });
    m.addAction(closeWindow);
    // The box is optional: a main window without it gets neither the connections nor the timer.
    if (auto* box = m.findChild<QComboBox*>("cbxChartStyle")) {
        // Equal to the number of entries in StyleNames, so the open list shows them all without
        // scrolling.
        box->setMaxVisibleItems(9);
        for (const char* name : StyleNames)
            box->addItem(name);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so the
        // regular updates of the box do not come back as style changes.
        QObject::connect(box, qOverload<int>(&QComboBox::activated), &m,
                         [&m](int index) { ChartStyleChosen(m, index); });
        QObject::connect(m.MdiArea(), &QMdiArea::subWindowActivated, box, [&m] { UpdateChartStyleBox(m); });
        // The selection inside a chart changes without a window change.
        auto* timer = new QTimer(box);
        // The box may lag behind a change inside the chart by about half a second. The timer is
        // the box's child and ends with it.
        timer->setInterval(500);
        QObject::connect(timer, &QTimer::timeout, box, [&m] { UpdateChartStyleBox(m); });
        timer->start();
    }
}

} // namespace

// Allows one date for each 12 units of width and returns where the tail starts. With 500 dates and
// a width of 1200 it is 500 - 100 = 400; with 50 dates the difference is -50 and becomes 0, so all
// are shown. A width below 12 would give count itself and is held at count - 1, the last date. The
// count must be at least 1.
int ShowTailFirstIndex(int count, int width)
{
    return std::min(std::max(0, count - width / 12), count - 1);
}

// Steps by one and wraps at both ends: with 5 items, 4 goes forward to 0 and 0 goes back to 4. An
// index of -1, for a symbol not in the group, leads forward to the first item and back to the
// last. The count must not be 0, which StepSymbol rules out.
int SteppedSymbolIndex(int index, int count, bool forward)
{
    if (forward)
        return index + 1 >= count ? 0 : index + 1;
    return index - 1 < 0 ? count - 1 : index - 1;
}

// The active chart's report window: brought up when open, else made and
// shown in the window area.
void ShowChartReport(TMainForm& m)
{
    TOrvelChart* chart = ActiveChart(m);
    if (!chart)
        return;
    TChartReportForm* report = TChartReportForm::ShowReport(chart);
    // The parent tells whether the report already sits in the window area. If it does, the whole
    // block is skipped and the window is only activated.
    auto* sub = qobject_cast<QMdiSubWindow*>(report->parentWidget());
    if (!sub) {
        // Read before addSubWindow, which puts the report into a frame and may resize it. The
        // margins are added back below so that the report keeps its own size: 600 by 400 with
        // margins of 4 at the sides and bottom and 30 on top gives 608 by 434.
        const QSize size = report->size(); // the size the report asked for
        sub = m.MdiArea()->addSubWindow(report);
        const QMargins frame = sub->contentsMargins();
        sub->resize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
        // Closing frees the sub window instead of hiding it, and the report inside goes with it as
        // its child.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(GetNewWindowIcon(ChartReportIconKind));
        sub->show();
        PlaceNewWindow(*m.MdiArea(), *sub);
    }
    m.MdiArea()->setActiveSubWindow(sub);
}

void RegisterChartViewCommands()
{
    RegisterPeriodicity();
    RegisterZoom();
    RegisterDrawingTools();
    RegisterAlertModes();
    // Stepping needs the main form for the symbol groups and the chart window for the list name,
    // so it cannot go through RegisterOnChart, which passes only the chart.
    RegisterWindowCommand("Next Symbol", {"Next Symbol", [](TMainForm& m) { StepSymbol(m, true); }, CanStepSymbol});
    RegisterWindowCommand("Previous Symbol",
                          {"Previous Symbol", [](TMainForm& m) { StepSymbol(m, false); }, CanStepSymbol});
    RegisterOnChart("Move To New Frame", "Move To New Frame", MoveToNewFrame, ActiveObjectShares);
    RegisterWindowCommand("Remove All Analysis Tools", {"Remove All Analysis Tools", RemoveAllAnalysisTools,
                                                        [](TMainForm& m) { return ActiveChart(m) != nullptr; }});
    // Unlike "Remove All Analysis Tools" this passes false, so indicators and strategies stay, and
    // it asks for no confirmation.
    RegisterOnChart("Remove All Drawing Tools", "Remove All Drawing Tools",
                    [](TOrvelChart& c) { FreeByName(c, ChartObjects(c, false)); });
    RegisterOnChart(
        "CandleStick Patterns", "CandleStick Patterns", ToggleCandlestickPatterns,
        [](TOrvelChart& c) { return c.Periodicity() != cpTicks; },
        [](TOrvelChart& c) { return PatternIndicator(c) != nullptr; });
    RegisterOnChart("Mervan Cycle", "Mervan Cycle", ToggleMervanCycle);
    RegisterWindowCommand("actChartReport",
                          {"Chart Report", ShowChartReport, [](TMainForm& m) { return ActiveChart(m) != nullptr; }});
    // Only hands the function over. It must run after the commands are registered and with an
    // existing main window, as it fetches the actions from that window.
    RegisterMainWindowSetup("ChartViewCommands", SetUpMainWindow);
}
