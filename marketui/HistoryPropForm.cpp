/*
 * Edits a times-and-sales request in a modal dialog and keeps its defaults in the settings store.
 * Execute fills the controls with Load, runs the dialog and, on OK, writes them back with Store; a
 * cancelled dialog leaves the caller's request and time zone untouched. UpdateControls enables the
 * fields that fit the chosen periodicity and range kind, and runs on each change of those as well
 * as at the end of Load. Ticks and intraday bars share periodicity 0 and are told apart by the
 * interval, which is 0 for ticks.
 */
#include "marketui/HistoryPropForm.h"

#include "marketui/MarketKit.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

std::function<bool(QWidget*, THistoryParams&, int&)> THistoryPropForm::Run = [](QWidget* owner, THistoryParams& request,
                                                                                int& timeZone) {
    THistoryPropForm form(owner);
    return form.Execute(request, timeZone);
};

void ReadTimeSalesDefaults(THistoryParams& request, int& timeZone)
{
    auto store = MarketDefaults();
    timeZone = store->ReadInteger("TimesSales\\TimeZone", tzLocal);
    // Clamped because the stored number may be anything: 9 becomes 5, -1 becomes 0.
    request.Periodicity = uint8_t(std::clamp(store->ReadInteger("TimesSales\\Periodicity", 0), 0, 5));
    // With periodicity 0 this decides between ticks and minutes. Nothing stored gives 1, thus
    // one-minute bars, while Store writes 0 for ticks.
    request.Interval = store->ReadInteger("TimesSales\\Interval", 1);
    request.RangeKind = uint8_t(store->ReadInteger("TimesSales\\Method", 1) == 0 ? 0 : 1);
    request.CountUnit = 0;
    // For a date range the caller's Count is left as it was.
    if (request.RangeKind == rkLastCount)
        request.Count = store->ReadInteger("TimesSales\\BarCount", 500);
}

// Moves along the stops 5, 10, 15, 30, 60 one step at a time, choosing the step size afresh from
// the value reached. Going up compares with "<" and going down with "<=", so both directions meet
// the same stops: 10, 15, 30, 60 and back 60, 30, 15, 10. Overshoot is left to setValue, which
// holds the result in the spin box's range: up from 60 gives 120 and stays 60, down from 1 gives
// -4 and stays 1.
void TIntervalSpin::stepBy(int steps)
{
    int v = value();
    for (; steps > 0; --steps)
        v += v < 15 ? 5 : v < 30 ? 15 : v < 60 ? 30 : 60;
    for (; steps < 0; ++steps)
        v -= v <= 15 ? 5 : v <= 30 ? 15 : v <= 60 ? 30 : 60;
    setValue(v);
}

THistoryPropForm::THistoryPropForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("HistoryPropForm");
    setWindowTitle("Times & Sales Properties");
    resize(310, 334);
    auto* pages = new QTabWidget(this);
    auto* page = new QWidget(pages);
    pages->addTab(page, "Settings");
    auto* pageLayout = new QVBoxLayout(page);

    auto* periodicity = new QGroupBox(" Periodicity ", page);
    auto* pl = new QFormLayout(periodicity);
    FPeriodicity = new QComboBox(periodicity);
    FPeriodicity->setObjectName("cmbPeriodicity");
    FPeriodicity->addItems({"Ticks", "Intraday", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly"});
    FInterval = new TIntervalSpin(periodicity);
    FInterval->setObjectName("edtInterval");
    FInterval->setRange(1, 60);
    pl->addRow("&Periodicity:", FPeriodicity);
    pl->addRow("&Interval (minutes):", FInterval);
    pageLayout->addWidget(periodicity);

    auto* info = new QGroupBox(" Information ", page);
    auto* il = new QFormLayout(info);
    FLastAvailable = new QRadioButton("&Last Available Bars", info);
    FLastAvailable->setObjectName("rbtLastAvailable");
    FLastBars = new QSpinBox(info);
    FLastBars->setObjectName("edtLastBars");
    FLastBars->setRange(1, 10000000);
    FLastBars->setSingleStep(100);
    FLastBars->setGroupSeparatorShown(true);
    il->addRow(FLastAvailable, FLastBars);
    FDateInterval = new QRadioButton("&Date Range", info);
    FDateInterval->setObjectName("rbtDateInterval");
    il->addRow(FDateInterval);
    FFirstDate = new QDateEdit(info);
    FFirstDate->setObjectName("edtFirstDate");
    FFirstDate->setCalendarPopup(true);
    FLastDate = new QDateEdit(info);
    FLastDate->setObjectName("edtLastDate");
    FLastDate->setCalendarPopup(true);
    FFirstLabel = new QLabel("&First Date:", info);
    FFirstLabel->setBuddy(FFirstDate);
    FLastLabel = new QLabel("Las&t Date:", info);
    FLastLabel->setBuddy(FLastDate);
    il->addRow(FFirstLabel, FFirstDate);
    il->addRow(FLastLabel, FLastDate);
    FTimeZone = new QComboBox(info);
    FTimeZone->setObjectName("cmbTimeZone");
    FTimeZone->addItems({"Local Time", "GMT Time", "Exchange Time"});
    il->addRow("&Use TimeZone:", FTimeZone);
    // The session choice is kept but not offered.
    FSessions = new QComboBox(info);
    FSessions->setObjectName("cmbSessions");
    FSessions->addItems({"All Sessions", "First Session", "Second Session "});
    FSessions->hide();
    pageLayout->addWidget(info);
    FUseAsDefaults = new QCheckBox("Use As Default", page);
    FUseAsDefaults->setObjectName("cbxUseAsDefaults");
    pageLayout->addWidget(FUseAsDefaults);
    pageLayout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);

    // Connected last: adding the first combo item already changes the current index, and
    // UpdateControls uses controls that are created after the combo.
    connect(FPeriodicity, &QComboBox::currentIndexChanged, this, &THistoryPropForm::UpdateControls);
    connect(FLastAvailable, &QRadioButton::toggled, this, &THistoryPropForm::UpdateControls);
    connect(FDateInterval, &QRadioButton::toggled, this, &THistoryPropForm::UpdateControls);
}

void THistoryPropForm::UpdateControls()
{
    const bool ticks = FPeriodicity->currentIndex() == 0;
    FDateInterval->setEnabled(!ticks);
    // Ticks cannot be asked for by date, so the choice falls back to the last bars. Checking the
    // button unchecks its neighbour and calls this method again through toggled; the nested call
    // finds it checked and goes no further. The range is read afterwards, so it sees the corrected
    // choice.
    if (ticks)
        FLastAvailable->setChecked(true);
    FInterval->setEnabled(FPeriodicity->currentIndex() == 1);
    const bool range = FDateInterval->isChecked();
    FLastBars->setEnabled(!range);
    for (QWidget* w : {static_cast<QWidget*>(FFirstDate), static_cast<QWidget*>(FLastDate),
                       static_cast<QWidget*>(FFirstLabel), static_cast<QWidget*>(FLastLabel)})
        w->setEnabled(range);
}

void THistoryPropForm::Load(const THistoryParams& request, int timeZone)
{
    // The combo has one entry more than the periodicities because 0 covers both ticks and
    // intraday. Periodicity 0 with interval 0 selects entry 0, with interval 5 entry 1;
    // periodicity 1 selects entry 2 (Daily) and 5 selects entry 6 (Yearly).
    if (request.Periodicity != 0)
        FPeriodicity->setCurrentIndex(std::min<int>(request.Periodicity, 5) + 1);
    else
        FPeriodicity->setCurrentIndex(request.Interval != 0 ? 1 : 0);
    FInterval->setValue(request.Interval != 0 ? request.Interval : 1);
    const QDate today = QDate::currentDate();
    if (request.RangeKind == rkLastCount) {
        FLastAvailable->setChecked(true);
        FLastBars->setValue(request.Count);
        FFirstDate->setDate(today);
        FLastDate->setDate(today);
    } else {
        // If the request is for ticks, UpdateControls turns this back into the last bars, with the
        // count of 500 set below.
        FDateInterval->setChecked(true);
        FLastBars->setValue(500);
        // Defaults hold no dates: the range then ends today.
        const bool dated = request.Range.FromDate > 0 && request.Range.ToDate > 0;
        FFirstDate->setDate(dated ? DateTimeToQDateTime(request.Range.FromDate).date() : today);
        FLastDate->setDate(dated ? DateTimeToQDateTime(request.Range.ToDate).date() : today);
    }
    FSessions->setCurrentIndex(std::min<int>(request.CountUnit, 2));
    // An unknown zone leaves the combo without a selection, and Store then keeps the caller's
    // value.
    FTimeZone->setCurrentIndex(timeZone == tzLocal ? 0 : timeZone == tzUTC ? 1 : timeZone == tzExchange ? 2 : -1);
    // Called directly because the controls send no signal when the loaded values equal those they
    // already show.
    UpdateControls();
}

void THistoryPropForm::Store(THistoryParams& request, int& timeZone)
{
    const int p = FPeriodicity->currentIndex();
    // The reverse of the mapping in Load: entry 1 gives periodicity 0 with the minutes, entry 3
    // (Weekly) gives 2. No selection counts as ticks.
    if (p <= 0) {
        request.Periodicity = 0;
        request.Interval = 0;
    } else {
        request.Periodicity = uint8_t(p - 1);
        request.Interval = FInterval->value();
    }
    if (FLastAvailable->isChecked()) {
        request.RangeKind = rkLastCount;
        request.Count = FLastBars->value();
    } else {
        request.RangeKind = 0;
        // Both days are taken whole, from 00:00:00 on the first to 23:59:59 on the last.
        request.Range.FromDate = QDateTimeToDateTime(QDateTime(FFirstDate->date(), QTime(0, 0)));
        request.Range.ToDate = QDateTimeToDateTime(QDateTime(FLastDate->date(), QTime(23, 59, 59)));
    }
    request.CountUnit = uint8_t(std::max(0, FSessions->currentIndex()));
    const int zones[] = {tzLocal, tzUTC, tzExchange};
    if (FTimeZone->currentIndex() >= 0)
        timeZone = zones[FTimeZone->currentIndex()];
    if (FUseAsDefaults->isChecked()) {
        auto store = MarketDefaults();
        store->WriteInteger("TimesSales\\TimeZone", timeZone);
        store->WriteInteger("TimesSales\\Periodicity", request.Periodicity);
        store->WriteInteger("TimesSales\\Interval", request.Interval);
        store->WriteInteger("TimesSales\\Method", request.RangeKind == rkLastCount ? 1 : 0);
        // A date range keeps the bar count the dialog showed.
        store->WriteInteger("TimesSales\\BarCount", FLastBars->value());
    }
}

bool THistoryPropForm::Execute(THistoryParams& request, int& timeZone)
{
    Load(request, timeZone);
    if (exec() != QDialog::Accepted)
        return false;
    Store(request, timeZone);
    return true;
}
