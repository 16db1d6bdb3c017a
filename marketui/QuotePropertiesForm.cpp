/*
 * Lets the user change the time mode of a quotes frame's selected rows through a base form that
 * shows the list. SharedMode picks the list's starting entry, and the OnApply callback writes the
 * choice back to the frame and, if asked, to the stored defaults.
 */
#include "marketui/QuotePropertiesForm.h"

#include "marketui/MarketKit.h"
#include "marketui/QuotesFrame.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <set>

namespace {

// The mode the selected rows share (none when they differ); without a
// selected row, the one new rows take.
int SharedMode(TQuotesFrame& frame)
{
    const std::vector<int> rows = frame.SelectedRows();
    if (rows.empty())
        return TQuotesFrame::DefaultTimeMode();
    std::set<int> modes;
    for (int r : rows)
        modes.insert(frame.CellText(r, frame.ColTimeMode).toInt());
    // Rows with modes 1 and 1 give 1; rows with 0 and 2 give -1.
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
        // An untouched list changes no row, so rows with different modes keep them; index is -1
        // while nothing is chosen.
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
