/*
 * Finds the strategy a command should work on. ChooseStrategy takes the chart's active object if
 * that is a strategy, otherwise gathers the strategies of the panes and asks only when there are
 * at least two. The dialog's rows come from StrategyChoiceNames in the order gathered, and the
 * chosen row is used as an index into that same order, so neither the list nor the names may be
 * sorted or filtered.
 */
#include "chartui/ChooseStrategy.h"

#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/ChartIndicator.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

// Builds each name with its rules first, then picks the shortest form that tells the entries
// apart. Three strategies named A with rules X 10, X 20 and X 10 become "A #1 (X 10)", "A (X 20)"
// and "A #2 (X 10)".
QStringList StrategyChoiceNames(const std::vector<TStrategy*>& Strategies)
{
    QStringList names, rules;
    for (const TStrategy* strategy : Strategies) {
        names << strategy->GetName();
        QStringList list;
        for (int r = 0; r < strategy->GetRuleCount(); ++r) {
            const TChartIndicator* rule = strategy->GetRule(r);
            const QString params = rule->GetParamsText(pvStrategy);
            list << (params.isEmpty() ? rule->GetName() : rule->GetName() + QStringLiteral(" ") + params);
        }
        rules << (list.isEmpty() ? QString()
                                 : QStringLiteral(" (") + list.join(QStringLiteral("; ")) + QLatin1Char(')'));
    }
    // A name several strategies share is followed by their rules with their
    // parameters; where even these agree, the copy's number follows the
    // name, where the list shows it first.
    QStringList full;
    for (qsizetype i = 0; i < names.size(); ++i)
        full << names[i] + rules[i];
    QStringList result;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.count(names[i]) < 2)
            result << names[i];
        else if (full.count(full[i]) < 2)
            result << full[i];
        else
            result << names[i] + QStringLiteral(" #%1").arg(std::count(full.begin(), full.begin() + i, full[i]) + 1) +
                          rules[i];
    }
    return result;
}

TStrategy* ChooseStrategy(QWidget* Owner, TOrvelChart& Chart, const QString& Command, const QString& Prompt,
                          const std::function<int(QDialog&)>& Exec)
{
    if (auto* selected = qobject_cast<TStrategy*>(Chart.ActiveChart()))
        return selected;
    std::vector<TStrategy*> strategies;
    for (int w = 0; w < Chart.GetWindowCount(); ++w) {
        TChartWindow* pane = Chart.GetWindow(w);
        for (int i = 0; i < pane->GetGraphicsCount(); ++i)
            if (auto* strategy = qobject_cast<TStrategy*>(pane->GetGraphics(i)))
                strategies.push_back(strategy);
    }
    if (strategies.size() < 2)
        return strategies.empty() ? nullptr : strategies.front();
    QDialog dialog(Owner);
    dialog.setObjectName("ChooseStrategy");
    dialog.setWindowTitle(Command);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Prompt));
    auto* list = new QListWidget;
    list->setObjectName("lstStrategies");
    for (const QString& name : StrategyChoiceNames(strategies))
        list->addItem(name);
    // A row is current from the start, so OK pressed at once picks the first strategy.
    list->setCurrentRow(0);
    // Wide enough for the longest name, within reason.
    list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 4, 900));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // The strategies may go while the dialog waits (a workspace closed).
    std::vector<QPointer<TStrategy>> kept(strategies.begin(), strategies.end());
    const int result = Exec ? Exec(dialog) : dialog.exec();
    // An accepted dialog can still have no current row, and the row is used as an index below.
    if (result != QDialog::Accepted || list->currentRow() < 0)
        return nullptr;
    return kept[static_cast<size_t>(list->currentRow())].data();
}
