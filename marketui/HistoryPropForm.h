#pragma once
// The times-and-sales request dialog ("Times & Sales Properties"): the
// periodicity (ticks, intraday bars of 1 to 60 minutes, daily .. yearly),
// the last N bars or a date range, and the time display (-1 local, 1000
// GMT, -10 the exchange's zone). "Use As Default" stores the request in
// section "TimesSales" of the chart defaults, where ReadTimeSalesDefaults
// reads it.
#include "base/XvTimeZone.h"
#include "core/contract/DataFeedTypes.h"

#include <QDialog>
#include <QSpinBox>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;

// The time displays of a times-and-sales window: tzLocal, tzUTC (GMT) and
// the exchange's zone.
inline constexpr int32_t tzExchange = -10;

// Reads "TimeZone" (-1), "Periodicity" (0), "Interval" (1), "Method" (1)
// and "BarCount" (500); Sessions becomes 0; the dates are left as given.
void ReadTimeSalesDefaults(THistoryParams& request, int& timeZone);

// Interval steps: 5 below 15, then 15, 30 and 60.
class TIntervalSpin : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;
};

class THistoryPropForm : public QDialog {
    Q_OBJECT
public:
    explicit THistoryPropForm(QWidget* owner = nullptr);

    // Fills the controls from the request and the time display.
    void Load(const THistoryParams& request, int timeZone);
    // The request and time display of the controls (a time display with no
    // selection keeps timeZone); with "Use As Default" they are stored.
    void Store(THistoryParams& request, int& timeZone);
    // Load, show modally, Store on OK.
    bool Execute(THistoryParams& request, int& timeZone);
    void UpdateControls();

    QComboBox* cmbPeriodicity() const { return FPeriodicity; }
    QSpinBox* edtInterval() const { return FInterval; }
    QSpinBox* edtLastBars() const { return FLastBars; }
    QRadioButton* rbtLastAvailable() const { return FLastAvailable; }
    QRadioButton* rbtDateInterval() const { return FDateInterval; }
    QDateEdit* edtFirstDate() const { return FFirstDate; }
    QDateEdit* edtLastDate() const { return FLastDate; }
    QComboBox* cmbTimeZone() const { return FTimeZone; }
    QCheckBox* cbxUseAsDefaults() const { return FUseAsDefaults; }

    // The dialog as the windows run it; tests replace it.
    static std::function<bool(QWidget* owner, THistoryParams& request, int& timeZone)> Run;

private:
    QComboBox* FPeriodicity;
    TIntervalSpin* FInterval;
    QSpinBox* FLastBars;
    QRadioButton* FLastAvailable;
    QRadioButton* FDateInterval;
    QDateEdit* FFirstDate;
    QDateEdit* FLastDate;
    QLabel* FFirstLabel;
    QLabel* FLastLabel;
    QComboBox* FTimeZone;
    QComboBox* FSessions;
    QCheckBox* FUseAsDefaults;
};
