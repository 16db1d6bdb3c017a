#pragma once
// Which of a chart's strategies a command acts on: the selected one, else
// the only one, else the one the user picks from a list of the chart's
// strategies in a dialog titled by the command.
#include <QString>

#include <functional>

class QDialog;
class QWidget;
class TOrvelChart;
class TStrategy;

// nullptr when the chart has no strategy, the user cancels, or the picked
// strategy went while the dialog was open. Prompt heads the list; Exec
// runs the dialog (QDialog::exec when empty) and answers its result.
TStrategy* ChooseStrategy(QWidget* Owner, TOrvelChart& Chart, const QString& Command, const QString& Prompt,
                          const std::function<int(QDialog&)>& Exec = {});
