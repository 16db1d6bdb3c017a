#pragma once
// The colour combos of the strategy editors, kept in their own unit: the
// combo's header and the chart's both name a border style bsNone.
#include "platform/Colors.h"

#include <functional>

class QObject;
class QWidget;
class TQvColorCombo;

// A combo showing "Automatic" for the default colour and offering
// "More colors...".
TQvColorCombo* NewStrategyColorCombo();
TColor ComboColor(const TQvColorCombo* combo);
void SetComboColor(TQvColorCombo* combo, TColor value);
void OnComboColorChanged(TQvColorCombo* combo, QObject* context, std::function<void()> changed);
QWidget* AsWidget(TQvColorCombo* combo);
