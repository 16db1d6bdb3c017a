/*
 * Forwards each call to TQvColorCombo, so that callers can make, read, set and watch a combo while
 * knowing its class by a forward declaration alone.
 */
#include "chartui/StrategyColors.h"

#include "base/controls/QvColorCombo.h"

TQvColorCombo* NewStrategyColorCombo()
{
    auto* c = new TQvColorCombo;
    c->SetDefaultCaption(QStringLiteral("Automatic"));
    c->SetCustomCaption(QStringLiteral("More colors..."));
    c->SetDefaultHint(QStringLiteral("Default color"));
    c->SetCustomHint(QStringLiteral("More colors"));
    return c;
}

TColor ComboColor(const TQvColorCombo* combo)
{
    return combo->Value();
}

void SetComboColor(TQvColorCombo* combo, TColor value)
{
    combo->SetValue(value);
}

// The connection lasts until combo or context is destroyed; a further call adds a second one.
void OnComboColorChanged(TQvColorCombo* combo, QObject* context, std::function<void()> changed)
{
    QObject::connect(combo, &TQvColorCombo::OnChanged, context, std::move(changed));
}

// The conversion to the base class needs the full class definition, which is included here.
QWidget* AsWidget(TQvColorCombo* combo)
{
    return combo;
}
