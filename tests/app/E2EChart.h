#pragma once
// Steps of the end-to-end cases on a chart window: the studies and hint the
// report lists for a chart, Insert Analysis Tools and the new study's
// properties, the panes and plot area of a chart, and its price labels.
#include "tests/app/EndToEnd.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

// The studies the report lists on the chart of symbol: "class name".
inline QStringList StudiesOf(const QStringList& lines, const QString& symbol)
{
    QStringList studies;
    for (const QString& l : lines) {
        const QString chart = l.section(' ', 1, 1);
        if (l.startsWith("study ") && (chart == symbol || chart.endsWith("|" + symbol)))
            studies << l.section(' ', 2);
    }
    return studies;
}

inline bool ClickControl(TLiveProgramRun& run, TXInput& input, const QString& control)
{
    const QRect r = MainWindowE2EPlace(run.Lines, "control " + control + " ");
    if (r.isEmpty())
        return false;
    MainWindowE2EClick(input, r);
    return true;
}

// Where the report places the first row of a dialog's list.
inline QRect FirstRowOf(const QStringList& lines, const QString& list)
{
    return MainWindowE2EPlace(lines, "item " + list + " ");
}

// Opens Insert Analysis Tools on the chart and clicks the tab of page.
inline bool OpenInsertPage(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& page,
                           const QString& list)
{
    if (!ChartDialogsOpenUntil(run, input, symbol, "Insert Analysis Tools...",
                               [](const QStringList& l) { return ShowsDialog(l, "Insert Analysis Tools"); }))
        return false;
    run.Settle();
    const QRect tab = MainWindowE2EPlace(run.Lines, "tab " + page + " ");
    if (tab.isEmpty())
        return false;
    MainWindowE2EClick(input, tab);
    return run.WaitFor([&](const QStringList& l) { return !FirstRowOf(l, list).isEmpty(); }, E2EStepMs);
}

// Confirms the properties dialog a new study shows, then waits until no
// dialog is left and the chart lists one study more.
inline bool ConfirmNewStudy(TLiveProgramRun& run, TXInput& input, const QString& symbol, qsizetype before)
{
    if (!run.WaitFor([](const QStringList& l) {
            return std::any_of(l.begin(), l.end(),
                               [](const QString& s) { return s.startsWith("dialog ") && s.endsWith(" Properties"); });
        }))
        return false;
    run.Settle();
    input.Key(TXInput::Return);
    return run.WaitFor([&](const QStringList& l) {
        return !HasLineStartingWith(l, "dialog ") && StudiesOf(l, symbol).size() > before;
    });
}

// What the report says of the panes of the chart of symbol: its window's
// state ("normal" or "maximized") and the panes' heights, top first.
struct TPanes {
    QString State;
    QList<int> Heights;
};

inline TPanes PanesOf(const QStringList& lines, const QString& symbol)
{
    for (const QString& l : lines) {
        const QStringList f = l.split(' ');
        if (f.size() < 4 || f[0] != "panes" || (f[1] != symbol && !f[1].endsWith("|" + symbol)))
            continue;
        TPanes p;
        p.State = f[2];
        for (int i = 4; i < f.size(); ++i)
            p.Heights << f[i].toInt();
        return p;
    }
    return {};
}

inline QString ChartColorOf(const QStringList& lines, const QString& symbol)
{
    for (const QString& l : lines)
        if (l.startsWith("chartcolor ") &&
            (l.section(' ', 1, 1) == symbol || l.section(' ', 1, 1).endsWith("|" + symbol)))
            return l.section(' ', 2, 2);
    return {};
}

// Places the study whose name starts with typed (lower-case letters) from
// the Indicators page with the properties it comes with.
inline bool PlaceStudy(TLiveProgramRun& run, TXInput& input, const QString& symbol, const QString& typed,
                       const QString& name)
{
    const qsizetype before = StudiesOf(run.Lines, symbol).size();
    if (!OpenInsertPage(run, input, symbol, "Indicators", "trvIndicator"))
        return false;
    for (const QChar c : typed)
        input.Key(c.unicode());
    if (!run.WaitFor([&](const QStringList& l) { return HasLineStartingWith(l, "item trvIndicator " + name + " "); }))
        return false;
    input.Key(TXInput::Return);
    return ConfirmNewStudy(run, input, symbol, before);
}

// The lines of the hint the chart of symbol shows; empty when it shows none.
inline QStringList HintOf(const QStringList& lines, const QString& symbol)
{
    for (const QString& l : lines) {
        const QString chart = l.section(' ', 1, 1);
        if (l.startsWith("hint ") && (chart == symbol || chart.endsWith("|" + symbol)))
            return l.section(' ', 2).split('|');
    }
    return {};
}

// The middle row of the price pane of the chart of symbol and the columns
// of its plot area, right to left one slot apart, from the report.
struct TPlotWalk {
    int Y = -1;
    QList<int> Xs;
};

inline TPlotWalk PlotWalkOf(const QStringList& lines, const QString& symbol)
{
    TPlotWalk walk;
    QRect window;
    for (const QString& l : lines) {
        if (l.startsWith("windowat "))
            window = MainWindowE2EPlace({l}, "windowat");
        else if (l.startsWith("chart ") && ChartOf({l}, symbol).Bars >= 0)
            break;
    }
    QRect button;
    for (const QString& l : lines)
        if (l.startsWith("button ") && l.section(' ', 2, 2) == "btnPeriodicity" &&
            (l.section(' ', 1, 1) == symbol || l.section(' ', 1, 1).endsWith("|" + symbol)))
            button = MainWindowE2EPlace({l}, "button ");
    const QString shown = ChartOf(lines, symbol).LastBar;
    static const QRegularExpression view(" view (\\d+) (\\d+)");
    const QRegularExpressionMatch m = view.match(shown);
    const TPanes panes = PanesOf(lines, symbol);
    if (window.isEmpty() || button.isEmpty() || !m.hasMatch() || panes.Heights.isEmpty())
        return walk;
    // The panes stand on the date axis, above the window's small tool bar.
    int below = 0;
    for (qsizetype i = 1; i < panes.Heights.size(); ++i)
        below += panes.Heights[i];
    walk.Y = button.top() - 30 - below - panes.Heights[0] / 2;
    const int visible = std::max(1, m.captured(2).toInt() - m.captured(1).toInt() + 1);
    const int right = window.right() - 70, left = window.left() + 20;
    const int step = std::max(2, (right - left) / visible);
    for (int x = right; x > left; x -= step)
        walk.Xs << x;
    return walk;
}

// The labels of the price pane's right axis of the chart of symbol, by
// their values, with the screen rows they stand on.
inline QList<QPair<double, int>> AxisLabelsOf(const QStringList& lines, const QString& symbol)
{
    QList<QPair<double, int>> labels;
    for (const QString& l : lines) {
        const QString chart = l.section(' ', 1, 1);
        bool number = false;
        const double value = l.section(' ', 2, 2).toDouble(&number);
        if (l.startsWith("axislabel ") && (chart == symbol || chart.endsWith("|" + symbol)) && number)
            labels << qMakePair(value, l.section(' ', 3, 3).toInt());
    }
    return labels;
}

#endif
