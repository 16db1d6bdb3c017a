#pragma once
// Which of a chart's strategies a command acts on: the selected one, else
// the only one, else the one the user picks from a list of the chart's
// strategies in a dialog titled by the command.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDialog;
class QWidget;
class TOrvelChart;
class TStrategy;

// nullptr when the chart has no strategy, the user cancels, or the picked
// strategy went while the dialog was open. Prompt heads the list; Exec
// runs the dialog (QDialog::exec when empty) and answers its result.
TStrategy* ChooseStrategy(QWidget* Owner, TOrvelChart& Chart, const QString& Command, const QString& Prompt,
                          const std::function<int(QDialog&)>& Exec = {});
// The names the list shows for Strategies, one each: a strategy's name, and
// where several share it, their rules and parameters too, then a copy
// number where even these agree.
QStringList StrategyChoiceNames(const std::vector<TStrategy*>& Strategies);
