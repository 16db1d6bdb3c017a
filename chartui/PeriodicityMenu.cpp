/*
 * A table of periodicities drives both functions: filling makes one checkable action per row and
 * stores the row's index in it, and updating reads that index back to set the enabled and checked
 * states from the chart. A click goes to the chart first and the states are then read back from
 * it.
 */
#include "chartui/PeriodicityMenu.h"

#include "chart/OrvelChart.h"

#include <QAction>

namespace {

struct TPeriodicityItem {
    const char* Name;
    const char* Caption;
    TChartPeriodicity Periodicity;
    int Interval;
    // Enabled while the chart's finest periodicity is above this (-1: always,
    // minutes while it is intraday).
    int Above;
};

// The stored actions refer to these rows by position. Above is compared with a strict
// greater-than: a finest periodicity of 3 enables Monthly (2), Quarterly (1) and Yearly (0) but
// not Weekly, since 3 > 3 is false.
constexpr TPeriodicityItem Items[] = {
    {"actTicks", "Ticks", cpTicks, 1, -1},
    {"actIntraday1", "1 min", cpIntraday, 1, -1},
    {"actIntraday5", "5 min", cpIntraday, 5, -1},
    {"actIntraday10", "10 min", cpIntraday, 10, -1},
    {"actIntraday15", "15 min", cpIntraday, 15, -1},
    {"actIntraday30", "30 min", cpIntraday, 30, -1},
    {"actIntraday60", "60 min", cpIntraday, 60, -1},
    {"actDaily", "Daily", cpDaily, 1, 4},
    {"actWeekly", "Weekly", cpWeekly, 1, 3},
    {"actMonthly", "Monthly", cpMonthly, 1, 2},
    {"actQuarterly", "Quarterly", cpQuarterly, 1, 1},
    {"actYearly", "Yearly", cpYearly, 1, 0},
};

} // namespace

void FillPeriodicityMenu(QMenu* menu, std::function<TOrvelChart*()> chart)
{
    for (size_t i = 0; i < std::size(Items); ++i) {
        const TPeriodicityItem& item = Items[i];
        QAction* a = menu->addAction(QString::fromLatin1(item.Caption));
        a->setObjectName(QString::fromLatin1(item.Name));
        a->setCheckable(true);
        a->setData(int(i));
        // chart() is called at each click, so the action works on the chart that is current then;
        // with the menu as context, the connection ends when the menu goes.
        QObject::connect(a, &QAction::triggered, menu, [menu, chart, i] {
            TOrvelChart* c = chart();
            if (c)
                c->SetPeriodicityAndInterval(Items[i].Periodicity, Items[i].Interval);
            // The marks follow what the chart took, not the click.
            UpdatePeriodicityMenu(menu, c);
        });
        if (i == 0 || i == 6)
            menu->addSeparator();
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, chart] { UpdatePeriodicityMenu(menu, chart()); });
}

void UpdatePeriodicityMenu(QMenu* menu, TOrvelChart* chart)
{
    const int max = chart ? chart->GetMaxPeriodicity() : 0;
    for (QAction* a : menu->actions()) {
        // A separator carries no data and would read as index 0, the row of Ticks.
        if (a->isSeparator())
            continue;
        const TPeriodicityItem& item = Items[a->data().toInt()];
        // Minutes only where the data has them (the chart refuses them
        // otherwise); ticks always, the chart says when there are none.
        const bool offered = item.Periodicity == cpIntraday ? max == cpIntraday : item.Above < 0 || max > item.Above;
        a->setEnabled(chart && offered);
        bool checked = chart && chart->Periodicity() == item.Periodicity;
        // The minute rows share one periodicity, so the interval has to tell them apart.
        if (checked && item.Periodicity == cpIntraday)
            checked = chart->Interval() == item.Interval;
        a->setChecked(checked);
    }
}
