#include "marketui/QuotePropertiesForm.h"

#include "marketui/MarketKit.h"
#include "marketui/QuotesFrame.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <set>

namespace {

int SharedMode(TQuotesFrame& frame)
{
    std::set<int> modes;
    for (int r : frame.SelectedRows())
        modes.insert(frame.CellText(r, frame.ColTimeMode).toInt());
    return modes.size() == 1 ? *modes.begin() : -1;
}

} // namespace

TQuotePropertiesForm::TQuotePropertiesForm(TQuotesFrame& frame)
    : TTimeZonePropertiesForm(&frame, "Properties", SharedMode(frame))
{
    setObjectName("QuotePropertiesForm");
    ApplyOnEveryOk = true;
    OnApply = [&frame](TTimeZonePropertiesForm& form) {
        const int index = form.cmbTimeZone()->currentIndex();
        if (form.ListChanged() && index >= 0) {
            const TPaintLock lock(frame.TreeList());
            for (int r : frame.SelectedRows())
                frame.SetRowTimeMode(r, MarketEnums::TQuoteTimeMode(index));
        }
        frame.MarkModified();
        if (form.cbxUseAsDefaults()->isChecked() && index >= 0)
            MarketDefaults()->WriteInteger("Quotes\\TimeZone", index);
    };
}
