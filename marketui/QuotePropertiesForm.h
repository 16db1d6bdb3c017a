#pragma once
// The quotes page's settings dialog ("Properties"): the time display of the
// selected rows, and with "Use As Default" the one new rows take (section
// "Quotes" of the chart defaults). The list starts on the selected rows'
// mode when they all share one.
#include "marketui/TimeZonePropertiesForm.h"

class TQuotesFrame;

class TQuotePropertiesForm : public TTimeZonePropertiesForm {
    Q_OBJECT
public:
    explicit TQuotePropertiesForm(TQuotesFrame& frame);
};
