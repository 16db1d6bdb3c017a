/*
 * Edits the settings of one price series in a tabbed dialog, with a small second dialog for the
 * parameters of the styles from Point and Figure to Renko. LoadFromObject copies the series, its
 * data source and its chart into the controls, and user edits then set bits in FMask. ApplyChanges
 * reads that mask and writes back the marked groups, requesting history again when a request bit
 * is set. FLoading is raised while code fills the controls, so their signals set no bits. FObject
 * must hold the series before the loading, filling and applying methods run.
 */
#include "chartui/ChartProperties.h"

#include "base/VdfTypes.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartTypeSample.h"
#include "chartui/PropertyDialogKit.h"
#include "core/ApplicationStreams.h"
#include "core/MainDataModule.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The chart window that shows series, if any.
TfrmChart* ChartFormOf(const TMainChart* series)
{
    // Walks up the QObject parents from the chart. A series without a chart never enters the loop
    // and gives nullptr, as does a chart that sits in no such window.
    for (QObject* o = series->Chart(); o; o = o->parent())
        if (auto* form = qobject_cast<TfrmChart*>(o))
            return form;
    return nullptr;
}

const char* const Context = "TfrmChartProperties";

QString Tr(const char* text)
{
    return DialogText(Context, text);
}

// Bits of the chart dialog's own mask.
enum : uint32_t {
    cmRange = 0x2,
    // A user's date edit sets both bits of the pair, 0x4 and 0x8 here, 0x10 and 0x20 for the last
    // date. The single User bit is the one cmRequest contains and the one RefreshInformation tests
    // before it overwrites the date.
    cmFirstDate = 0xC,
    cmFirstDateUser = 0x4,
    cmLastDate = 0x30,
    cmLastDateUser = 0x10,
    cmPeriodicity = 0x40,
    cmInterval = 0x80,
    cmTimeZone = 0x100,
    cmSessions = 0x200,
    cmColors = 0x400,
    cmChartType = 0x800,
    cmUpColor = 0x1000,
    cmWeight = 0x2000,
    cmKagiReversal = 0x4000,
    cmKagiMethod = 0x8000,
    cmPFBox = 0x10000,
    cmPFReversal = 0x20000,
    cmLines = 0x40000,
    cmRenkoBox = 0x80000,
    // The six parameter bits from cmKagiReversal to cmRenkoBox: 0x4000 + 0x8000 + 0x10000 +
    // 0x20000 + 0x40000 + 0x80000 = 0xFC000. An accepted parameters dialog marks them together,
    // without tracking which editor changed.
    cmAllParameters = 0xFC000,
    // Each price setting has a value bit, which writes the number, and a Flag bit, which writes
    // whether the user changed it. They are separate so that the restore button can clear the
    // changed state without writing a value.
    cmPointValue = 0x100000,
    cmPointValueFlag = 0x200000,
    cmMinMovement = 0x400000,
    cmMinMovementFlag = 0x800000,
    cmPriceScale = 0x1000000,
    cmPriceScaleFlag = 0x2000000,
    // One of these bits is enough for ApplyChanges to send a complete history request. Bit 0x1
    // belongs to no control: LoadFromObject sets it so that a new series is loaded even if the
    // user changes nothing. The time zone bit is absent, so a zone change alone requests no
    // history here.
    cmRequest = 0x1 | 0x2 | 0x4 | 0x10 | 0x40 | 0x80 | 0x200,
};

// The environment values of the program.
TSettingsStore EnvironmentStore()
{
    // Lives under the current user's registry key. The constructor reads the default template name
    // from it and ApplyChanges writes it back.
    return TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
}

// Number format and spin step for one price scale. ApplyPriceScaleFormat uses the scale's ordinal
// as the row index, so the rows must stay in the order of TPriceScale; row 6, for example, gives
// two decimals and a step of 0.01.
struct TScaleFormat {
    const char* Format;
    double Increment;
};
// One row per TPriceScale.
constexpr TScaleFormat ScaleFormats[PriceScaleCount] = {
    {"#,0", 1},
    {"#,0", 10000},
    {"#,0", 1000},
    {"#,0", 100},
    {"#,0", 10},
    {"#,0.0", 0.1},
    {"#,0.00", 0.01},
    {"#,0.000", 0.001},
    {"#,0.0000", 0.0001},
    {"#,0.00000", 0.00001},
    {"#,0.0", 0.5},
    {"#,0.00", 0.25},
    {"#,0.000", 0.125},
    {"#,0.0000", 0.0625},
    {"#,0.00000", 0.03125},
    {"#,0.00000", 0.015625},
    {"#,0.00000", 0.0078125},
    {"#,0.00000", 0.00390625},
    {"#,0.0", 0.1},
    {"#,0.00000", 0.03125},
    {"#,0.00000", 0.03125},
    {"#,0.00000", 0.03125},
    {"#,0.00000", 0.015625},
    {"#,0.00000", 0.015625},
    {"#,0.000000", 0.000001},
    {"#,0.0000000", 0.0000001},
    {"#,0.00000000", 0.00000001},
};

// The price-scale list offers the first 24 scales.
constexpr int PriceScaleItemCount = 24;

QTime QTimeOfDay(double fraction)
{
    // Keeps the time part of a day count: 0.75 gives 64800000 ms, 18:00, and so does -0.25,
    // because floor rounds down. A fraction just under 1 can round up to 86400000, which is no
    // valid time of day; the remainder turns it into 00:00.
    const int ms = int(std::lround((fraction - std::floor(fraction)) * 86400000.0)) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(ms);
}

double FractionOf(const QTime& t)
{
    // The inverse of QTimeOfDay, exact to the millisecond: 18:00 is 64800000 / 86400000 = 0.75.
    return t.msecsSinceStartOfDay() / 86400000.0;
}

TQvSpinEdit* Spin(QWidget* parent, const char* name, const char* format, double min, double max, double increment)
{
    auto* e = new TQvSpinEdit(parent);
    e->setObjectName(name);
    e->SetFormat(format);
    e->SetMin(min);
    e->SetMax(max);
    e->SetIncrement(increment);
    return e;
}

TQvColorCombo* ColorCombo(QWidget* parent, const char* name)
{
    auto* c = new TQvColorCombo(parent);
    c->setObjectName(name);
    c->SetCustomCaption(Tr("Custom color..."));
    return c;
}

} // namespace

// ---- parameters dialog

TfrmChartParameters::TfrmChartParameters(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmChartParameters");
    setWindowTitle(Tr("Parameters"));
    auto* layout = new QVBoxLayout(this);
    const char* const titles[] = {" Point and Figure ", " Kagi ", " Tree Line Break ", " Renko "};
    const char* const names[] = {"grpPointAndFigure", "grpKagi", "grpThreeLineBreak", "grpRenko"};
    QGridLayout* grids[4];
    // The groups share one layout and start hidden. Their order has to match the styles from
    // csPointAndFigure to csRenko, since ShowFor picks a group by its distance from the first of
    // them.
    for (int i = 0; i < 4; ++i) {
        FGroups[i] = new QGroupBox(Tr(titles[i]), this);
        FGroups[i]->setObjectName(names[i]);
        grids[i] = new QGridLayout(FGroups[i]);
        FGroups[i]->hide();
        layout->addWidget(FGroups[i]);
    }
    edtPFBoxSize = Spin(FGroups[0], "edtPFBoxSize", "#,0.00####", 0, 1e9, 1);
    edtPFReversalAmount = Spin(FGroups[0], "edtPFReversalAmount", "#,0", 1, 1000, 1);
    edtPFReversalAmount->SetValue(1);
    AddRow(grids[0], 0, Tr("&Box Size:"), edtPFBoxSize);
    AddRow(grids[0], 1, Tr("&Reversal Amount:"), edtPFReversalAmount);
    edtKagiReversalAmount = Spin(FGroups[1], "edtKagiReversalAmount", "#,0.00####", 0, 1e9, 1);
    cmbKagiMethod = new QComboBox(FGroups[1]);
    cmbKagiMethod->setObjectName("cmbKagiMethod");
    cmbKagiMethod->addItems({Tr("Percent"), Tr("Points")});
    AddRow(grids[1], 0, Tr("Re&versal Amount:"), edtKagiReversalAmount);
    AddRow(grids[1], 1, Tr("&Method:"), cmbKagiMethod);
    edtLinesCount = Spin(FGroups[2], "edtLinesCount", "#,0", 1, 1000, 1);
    edtLinesCount->SetValue(1);
    AddRow(grids[2], 0, Tr("&Lines count:"), edtLinesCount);
    edtRenkoBoxSize = Spin(FGroups[3], "edtRenkoBoxSize", "#,0.00####", 0, 1e9, 1);
    AddRow(grids[3], 0, Tr("Box &Size:"), edtRenkoBoxSize);
    const TDialogButtons b = MakeDialogButtons(this, Context);
    // Accepted values simply stay in the editors, where ApplyChanges of the properties dialog
    // reads them later, so there is nothing to apply while this dialog is open.
    b.Apply->hide();
    layout->addLayout(b.Row);
}

// Runs modally for one style and returns true on OK. A style without parameters gives false with
// nothing shown, which callers cannot tell from Cancel.
bool TfrmChartParameters::ShowFor(int style)
{
    if (style < csPointAndFigure || style > csRenko)
        return false;
    // In the order of the style list, Three Line Break is 7 and Point and Figure is 5, so 7 - 5 =
    // 2 shows grpThreeLineBreak and hides the other three.
    for (int i = 0; i < 4; ++i)
        FGroups[i]->setVisible(i == style - csPointAndFigure);
    // Hidden groups take no room in the layout, so the dialog is fitted again after the visible
    // group changes.
    adjustSize();
    return exec() == QDialog::Accepted;
}

// ---- chart properties

TfrmChartProperties::TfrmChartProperties(QWidget* owner) : TfrmBaseProperties(owner, Context)
{
    setObjectName("frmChartProperties");
    FParameters = new TfrmChartParameters(this);
    // Makes a slot that records bits as a user change. FLoading is tested when the signal arrives,
    // not when the slot is made, so one connection serves both loading and editing. The lambdas
    // below capture mark by value because it is a local that ends with the constructor.
    const auto mark = [this](uint32_t bits) {
        return [this, bits] {
            if (!FLoading)
                MarkChart(bits);
        };
    };

    // Settings.
    tabSettings = AddPage(0, "tabSettings", "Settings");
    auto* settings = new QGridLayout(tabSettings);
    auto* info = new QGroupBox(Tr(" Information "), tabSettings);
    info->setObjectName("grpInformation");
    auto* infoGrid = new QGridLayout(info);
    rbtLastAvailable = new QRadioButton(Tr("&Last Available Bars"), info);
    rbtLastAvailable->setObjectName("rbtLastAvailable");
    edtLastBars = Spin(info, "edtLastBars", "#,0", 0, 10000000, 100);
    rbtDateInterval = new QRadioButton(Tr("&Date Range"), info);
    rbtDateInterval->setObjectName("rbtDateInterval");
    edtFirstDate = new QDateTimeEdit(info);
    edtFirstDate->setObjectName("edtFirstDate");
    edtFirstDate->setCalendarPopup(true);
    edtLastDate = new QDateTimeEdit(info);
    edtLastDate->setObjectName("edtLastDate");
    edtLastDate->setCalendarPopup(true);
    SetDateTimePickerFormat(edtFirstDate, false);
    SetDateTimePickerFormat(edtLastDate, false);
    cmbTimeZone = new QComboBox(info);
    cmbTimeZone->setObjectName("cmbTimeZone");
    cmbSessions = new QComboBox(info);
    cmbSessions->setObjectName("cmbSessions");
    infoGrid->addWidget(rbtLastAvailable, 0, 0);
    infoGrid->addWidget(edtLastBars, 0, 1);
    infoGrid->addWidget(rbtDateInterval, 1, 0);
    AddRow(infoGrid, 2, Tr("&First Date:"), edtFirstDate);
    AddRow(infoGrid, 3, Tr("Las&t Date:"), edtLastDate);
    AddRow(infoGrid, 4, Tr("&Use TimeZone:"), cmbTimeZone);
    AddRow(infoGrid, 5, Tr("&Sessions:"), cmbSessions);
    settings->addWidget(info, 0, 0, 2, 1);
    auto* periodicity = new QGroupBox(Tr(" Periodicity "), tabSettings);
    periodicity->setObjectName("grpPeriodicity");
    auto* periodicityGrid = new QGridLayout(periodicity);
    cmbPeriodicity = new QComboBox(periodicity);
    cmbPeriodicity->setObjectName("cmbPeriodicity");
    edtInterval = Spin(periodicity, "edtInterval", "#,0", 1, 1440, 5);
    periodicityGrid->addWidget(cmbPeriodicity, 0, 0, 1, 2);
    AddRow(periodicityGrid, 1, Tr("&Interval (minutes):"), edtInterval);
    settings->addWidget(periodicity, 0, 1);
    grpTemplate = new QGroupBox(Tr("Template"), tabSettings);
    grpTemplate->setObjectName("grpTemplate");
    auto* templateGrid = new QGridLayout(grpTemplate);
    cbxDefaultTemple = new QComboBox(grpTemplate);
    cbxDefaultTemple->setObjectName("cbxDefaultTemple");
    AddRow(templateGrid, 0, Tr("Default:"), cbxDefaultTemple);
    // ExecuteChartProperties reveals the group for a series that is not in a pane yet.
    // TemplateName reads the list whether or not the group is visible.
    grpTemplate->hide();
    settings->addWidget(grpTemplate, 1, 1);
    settings->setRowStretch(2, 1);
    // The clicked signal comes from the user and not from setChecked, so LoadFromObject and
    // UpdateControls can set the radio buttons without marking the range.
    connect(rbtLastAvailable, &QRadioButton::clicked, this, [this, mark] {
        UpdateControls();
        mark(cmRange)();
    });
    connect(rbtDateInterval, &QRadioButton::clicked, this, [this, mark] {
        UpdateControls();
        mark(cmRange)();
    });
    connect(edtLastBars, &TQvSpinEdit::OnChanged, this, mark(cmRange));
    connect(edtFirstDate, &QDateTimeEdit::dateTimeChanged, this, mark(cmFirstDate));
    connect(edtLastDate, &QDateTimeEdit::dateTimeChanged, this, mark(cmLastDate));
    connect(cmbPeriodicity, &QComboBox::currentIndexChanged, this, [this, mark] {
        // Clearing the list during a refill gives index -1, which SelectedPeriodicity turns into
        // cpTicks; without this return it would be stored over the periodicity FillPeriodicity is
        // about to show.
        if (FLoading)
            return;
        // Stored before UpdateControls runs, because that method decides from FPeriodicity whether
        // the interval and the date range are open.
        FPeriodicity = SelectedPeriodicity();
        UpdateControls();
        mark(cmPeriodicity)();
    });
    connect(edtInterval, &TQvSpinEdit::OnChanged, this, mark(cmInterval));
    // The interval steps by 5 below 15, 10 below 40, 20 below 60, then 30.
    edtInterval->OnGetIncrement = [](TQvSpinEdit*, double value, const QString&, bool up, double& increment) {
        // Going down, the limits are inclusive so that a step up to a limit can be undone: 40 goes
        // up by 20 to 60, and 60 goes down by 20 to 40. With a plain < there, 60 would drop by 30
        // to 30.
        const double step = up ? (value < 15   ? 5
                                  : value < 40 ? 10
                                  : value < 60 ? 20
                                               : 30)
                               : (value <= 15   ? 5
                                  : value <= 40 ? 10
                                  : value <= 60 ? 20
                                                : 30);
        // The step carries its own sign, so a downward step is returned as a negative increment.
        increment = up ? step : -step;
    };
    connect(cmbTimeZone, &QComboBox::currentIndexChanged, this, [this, mark] {
        if (FLoading)
            return;
        FTimeZone = SelectedTimeZone();
        mark(cmTimeZone)();
    });
    connect(cmbSessions, &QComboBox::currentIndexChanged, this, [this, mark] {
        // Refills, a list with the single entry "All Sessions" and a choice equal to the stored
        // one all stop here, so none of them marks a new history request.
        if (FLoading || cmbSessions->count() < 2 || cmbSessions->currentIndex() == FSessions)
            return;
        FSessions = cmbSessions->currentIndex();
        mark(cmSessions)();
    });

    // Style.
    tabStyle = AddPage(1, "tabStyle", "Style");
    auto* style = new QHBoxLayout(tabStyle);
    auto* type = new QGroupBox(Tr(" Chart Type "), tabStyle);
    type->setObjectName("grpChartType");
    auto* typeLayout = new QVBoxLayout(type);
    lbxBarType = new QListWidget(type);
    lbxBarType->setObjectName("lbxBarType");
    imgSample = new QLabel(type);
    imgSample->setObjectName("imgSample");
    imgSample->setAlignment(Qt::AlignCenter);
    btnParameters = new QPushButton(Tr("Parameters..."), type);
    btnParameters->setObjectName("btnParameters");
    typeLayout->addWidget(lbxBarType);
    typeLayout->addWidget(imgSample);
    typeLayout->addWidget(btnParameters);
    style->addWidget(type);
    auto* colors = new QGroupBox(Tr(" Parameters "), tabStyle);
    colors->setObjectName("grpStyleParameters");
    auto* colorsGrid = new QGridLayout(colors);
    cmbUpColor = ColorCombo(colors, "cmbUpColor");
    cmbDownColor = ColorCombo(colors, "cmbDownColor");
    cmbWeight = new TDrawnCombo(colors, "cmbWeight", dlPenWidth, 5);
    cmbWickColor = ColorCombo(colors, "cmbWickColor");
    cmbUnchangedColor = ColorCombo(colors, "cmbUnchangedColor");
    AddRow(colorsGrid, 0, Tr("&Up Color:"), cmbUpColor);
    AddRow(colorsGrid, 1, Tr("&Down Color:"), cmbDownColor);
    AddRow(colorsGrid, 2, Tr("&Weight:"), cmbWeight);
    AddRow(colorsGrid, 3, Tr("Wick Color:"), cmbWickColor);
    AddRow(colorsGrid, 4, Tr("Unchanged Color:"), cmbUnchangedColor);
    colorsGrid->setRowStretch(5, 1);
    style->addWidget(colors);
    connect(lbxBarType, &QListWidget::currentRowChanged, this, [this, mark] {
        // Runs during loading too, so that the Parameters button, the candle colours and the
        // sample follow the selected row; only the marking after it depends on FLoading.
        UpdateControls();
        mark(cmChartType)();
    });
    connect(btnParameters, &QPushButton::clicked, this, [this] {
        // The parameters dialog lives as long as this one and keeps what was typed into it. After
        // Cancel the editors are therefore refilled from the series, or the discarded numbers
        // would be written with the next parameter change.
        if (FParameters->ShowFor(lbxBarType->currentRow()))
            MarkChart(cmAllParameters);
        else if (TMainChart* s = Series()) {
            FParameters->edtKagiReversalAmount->SetValue(s->KagiReversalAmount());
            FParameters->cmbKagiMethod->setCurrentIndex(int(s->KagiMethod()));
            FParameters->edtPFBoxSize->SetValue(s->PointAndFigureBox());
            FParameters->edtPFReversalAmount->SetValue(s->PointAndFigureReversalAmount());
            FParameters->edtLinesCount->SetValue(s->ThreeLineBreakLines());
            FParameters->edtRenkoBoxSize->SetValue(s->RenkoBox());
        }
    });
    // The up colour has its own bit, while the down, wick and unchanged colours share cmColors and
    // are written together.
    connect(cmbUpColor, &TQvColorCombo::OnChanged, this, mark(cmUpColor));
    for (TQvColorCombo* c : {cmbDownColor, cmbWickColor, cmbUnchangedColor})
        connect(c, &TQvColorCombo::OnChanged, this, mark(cmColors));
    // These are the three bar colours handed to ChartTypeSample; the unchanged colour has no part
    // in the sample, so it needs no redraw.
    for (TQvColorCombo* c : {cmbUpColor, cmbDownColor, cmbWickColor})
        connect(c, &TQvColorCombo::OnChanged, this, &TfrmChartProperties::UpdateSample);
    connect(cmbWeight, &QComboBox::currentIndexChanged, this, mark(cmWeight));

    // Additional.
    tabAdditional = AddPage(2, "tabAdditional", "Additional");
    auto* additional = new QVBoxLayout(tabAdditional);
    auto* price = new QGroupBox(Tr(" Price Settings "), tabAdditional);
    price->setObjectName("grpPriceSettings");
    auto* priceGrid = new QGridLayout(price);
    cmbPriceScale = new QComboBox(price);
    cmbPriceScale->setObjectName("cmbPriceScale");
    // Filled before the handler is connected: the first item added to an empty combo box becomes
    // current and emits a change, which would otherwise count as an edit.
    for (int i = 0; i < PriceScaleItemCount; ++i)
        cmbPriceScale->addItem(DialogText(Context, PriceScaleName(i).c_str()));
    edtPointValue = Spin(price, "edtPointValue", "#,0", 0, 1e12, 1);
    edtMinMovement = Spin(price, "edtMinMovement", "#,0", 0, 1e12, 1);
    btnRevertPriceSetting = new QPushButton(Tr("Restore default settings"), price);
    btnRevertPriceSetting->setObjectName("btnRevertPriceSetting");
    AddRow(priceGrid, 0, Tr("&Price Scale:"), cmbPriceScale);
    AddRow(priceGrid, 1, Tr("&Big Point Value:"), edtPointValue);
    AddRow(priceGrid, 2, Tr("&Min. Movement:"), edtMinMovement);
    priceGrid->addWidget(btnRevertPriceSetting, 3, 1);
    additional->addWidget(price);
    auto* session = new QGroupBox(Tr("Session Settings"), tabAdditional);
    session->setObjectName("grpSessionSettings");
    auto* sessionGrid = new QGridLayout(session);
    rbtServerDefault = new QRadioButton(Tr("Server Default"), session);
    rbtServerDefault->setObjectName("rbtServerDefault");
    rbtUserDefinedSession = new QRadioButton(Tr("User Defined (Exchange Time Zone)"), session);
    rbtUserDefinedSession->setObjectName("rbtUserDefinedSession");
    edtSessionStart = new QTimeEdit(session);
    edtSessionStart->setObjectName("edtSessionStart");
    edtSessionFinish = new QTimeEdit(session);
    edtSessionFinish->setObjectName("edtSessionFinish");
    edtSessionStart->setEnabled(false);
    edtSessionFinish->setEnabled(false);
    sessionGrid->addWidget(rbtServerDefault, 0, 0, 1, 2);
    sessionGrid->addWidget(rbtUserDefinedSession, 1, 0, 1, 2);
    AddRow(sessionGrid, 2, Tr("Start:"), edtSessionStart);
    AddRow(sessionGrid, 3, Tr("End:"), edtSessionFinish);
    additional->addWidget(session);
    additional->addStretch(1);
    connect(cmbPriceScale, &QComboBox::currentIndexChanged, this, [this] {
        // The format follows the scale while loading as well; the changed flag and the mask bits
        // below are for user edits.
        ApplyPriceScaleFormat();
        if (!FLoading) {
            FPriceScaleChanged = true;
            MarkChart(cmPriceScale | cmPriceScaleFlag);
        }
    });
    connect(edtPointValue, &TQvSpinEdit::OnChanged, this, [this] {
        if (!FLoading) {
            FPointValueChanged = true;
            MarkChart(cmPointValue | cmPointValueFlag);
        }
    });
    connect(edtMinMovement, &TQvSpinEdit::OnChanged, this, [this] {
        if (!FLoading) {
            FMinMovementChanged = true;
            MarkChart(cmMinMovement | cmMinMovementFlag);
        }
    });
    connect(btnRevertPriceSetting, &QPushButton::clicked, this, [this] {
        TMainChart* s = Series();
        if (!s)
            return;
        // Keeps the handlers of the three controls from setting their changed flags again while
        // the data source's own values are put in.
        FLoading = true;
        TChartDataSource* source = s->DataSource();
        // The scale may lie beyond the 24 listed ones and then shows as the last entry: 26 becomes
        // min(26, 23) = 23.
        cmbPriceScale->setCurrentIndex(std::min(int(source->GetPriceScale()), cmbPriceScale->count() - 1));
        edtPointValue->SetValue(source->GetPointValue());
        edtMinMovement->SetValue(source->GetMinMovement());
        FLoading = false;
        FPriceScaleChanged = FPointValueChanged = FMinMovementChanged = false;
        // Only the cleared flags are written, not the values.
        SetMask((FMask & 0xFC0FFFFF) | 0x2A00000);
    });
    for (QRadioButton* r : {rbtServerDefault, rbtUserDefinedSession})
        connect(r, &QRadioButton::clicked, this, [this, mark] {
            UpdateControls();
            mark(cmSessions)();
        });
    // Session times travel with the history request, so they share the bit of the session list and
    // a change of either loads the data again.
    connect(edtSessionStart, &QTimeEdit::timeChanged, this, mark(cmSessions));
    connect(edtSessionFinish, &QTimeEdit::timeChanged, this, mark(cmSessions));

    cbxCentralized->show();
    rbtSameAsSource->hide();

    // Templates: "<None>" first, then the stored chart templates; the
    // environment's default template selected.
    cbxDefaultTemple->addItem(Tr("<None>"));
    // Without the main data module the list offers just "<None>".
    if (MainDataModule) {
        std::vector<std::string> names;
        MainDataModule->Streams().GetChartTemplateNames(names);
        for (const std::string& n : names)
            cbxDefaultTemple->addItem(QString::fromStdString(n));
    }
    const int chosen =
        cbxDefaultTemple->findText(QString::fromStdString(EnvironmentStore().ReadString("Default Template")));
    // A stored name that matches no template gives -1 from findText, and max turns that into row
    // 0, "<None>".
    cbxDefaultTemple->setCurrentIndex(std::max(chosen, 0));
    // Kept apart from the window title because Execute replaces the "%s" in it with the series
    // caption; a second run needs the untouched text.
    FBaseCaption = windowTitle();
}

TfrmChartProperties::~TfrmChartProperties() = default;

TMainChart* TfrmChartProperties::Series() const
{
    // Gives nullptr when FObject is not a price series. UpdateSample and two button handlers allow
    // for that; the loading, filling and applying methods do not and rely on Execute or
    // EditStyleParameters having set FObject.
    return qobject_cast<TMainChart*>(FObject);
}

void TfrmChartProperties::SetMask(uint32_t value)
{
    // A repeated edit of the same control leaves the mask as it is, so the Apply button is not
    // refreshed for nothing.
    if (value == FMask)
        return;
    FMask = value;
    EnableApply();
}

void TfrmChartProperties::MarkChart(uint32_t bits)
{
    // Bits are only added here, so edits on different pages add up until the mask is reset.
    SetMask(FMask | bits);
}

bool TfrmChartProperties::IsModified() const
{
    return TfrmBaseProperties::IsModified() || FMask != 0;
}

// Must be called before Execute, which builds the title from these two numbers.
void TfrmChartProperties::SetPosition(int index, int count)
{
    FIndex = index;
    FCount = count;
}

void TfrmChartProperties::ShowTemplate(bool visible)
{
    grpTemplate->setVisible(visible);
}

std::string TfrmChartProperties::TemplateName() const
{
    // Row 0, "<None>", and a list without a selection both give an empty name.
    return cbxDefaultTemple->currentIndex() <= 0 ? std::string() : cbxDefaultTemple->currentText().toStdString();
}

int TfrmChartProperties::SelectedPeriodicity() const
{
    const int i = cmbPeriodicity->currentIndex();
    // The rows run against the enumeration, so 7 - i converts them: row 2, Daily, gives 5 and row
    // 6, Yearly, gives 1. FillPeriodicity uses the same formula the other way round, so the list
    // order and both formulas must change together.
    return i <= 0 ? int(cpTicks) : 7 - i;
}

int TfrmChartProperties::SelectedTimeZone() const
{
    // The codes are -1 for local time, 1000 for GMT and otherwise the exchange's own zone. That
    // zone comes from the chart's main series, because the time zone is a setting of the whole
    // chart; a series without a main chart beside it uses its own source.
    switch (cmbTimeZone->currentIndex()) {
    case 1: return 1000;
    case 2: {
        TMainChart* main = Series()->Chart() ? Series()->Chart()->MainChart() : nullptr;
        return (main ? main : Series())->DataSource()->GetExchangeTimeZone();
    }
    default: return -1;
    }
}

void TfrmChartProperties::FillPeriodicity()
{
    // The earlier value is put back at the end instead of false. LoadFromObject calls this halfway
    // through its own loading, and lowering the flag there would make the remaining assignments
    // count as user edits.
    const bool was = FLoading;
    FLoading = true;
    cmbPeriodicity->clear();
    for (const char* item : {"Tick by tick", "Intraday", "Daily", "Weekly", "Monthly", "Quarterly", "Yearly"})
        cmbPeriodicity->addItem(Tr(item));
    TChartDataSource* source = Series()->DataSource();
    // A periodicity the data cannot give becomes the finest it can, unless
    // it is what the chart of a placed series shows (ticks, which a chart
    // always takes, of a symbol kept in daily bars): the list then names
    // what is on screen.
    const TOrvelChart* chart = Series()->Chart();
    const bool shown = chart && Series()->Window() && FPeriodicity == int(chart->Periodicity());
    // The first of two steps down. With daily bars as the finest data, ticks become Intraday here,
    // and the next test turns that into Daily, since a larger value means finer bars: 6 > 5.
    if (!shown && FPeriodicity == cpTicks && !source->GetHasTicks())
        FPeriodicity = cpIntraday;
    const int finest = int(source->GetMaxPeriodicity());
    if (!shown && FPeriodicity != cpTicks && finest != cpTicks && FPeriodicity > finest)
        FPeriodicity = finest;
    // Ticks are matched by name and take row 0; for the rest, Daily, 5, selects row 7 - 5 = 2.
    cmbPeriodicity->setCurrentIndex(FPeriodicity == cpTicks ? 0 : 7 - FPeriodicity);
    FLoading = was;
}

void TfrmChartProperties::FillTimeZoneAndSessions()
{
    const bool was = FLoading;
    FLoading = true;
    // The chart has one time zone, so the exchange of its main series counts, even when the dialog
    // edits another series; without a main series the edited one stands in.
    TMainChart* main = Series()->Chart() && Series()->Chart()->MainChart() ? Series()->Chart()->MainChart() : Series();
    const int exchange = main->DataSource()->GetExchangeTimeZone();
    cmbTimeZone->clear();
    cmbTimeZone->addItems({Tr("Local Time"), Tr("GMT Time"), Tr("Exchange Time")});
    // A negative exchange zone locks the list on "Local Time", whatever FTimeZone holds.
    const bool enabled = exchange >= 0;
    cmbTimeZone->setEnabled(enabled);
    if (enabled)
        cmbTimeZone->setItemText(2, cmbTimeZone->itemText(2) + QStringLiteral(" (") +
                                        QString::fromStdString(GetTimeZoneOffsetText(exchange)) + QLatin1Char(')'));
    // A code other than -1 and 1000 shows as "Exchange Time", even if it was stored for a
    // different exchange.
    cmbTimeZone->setCurrentIndex(!enabled || FTimeZone == -1 ? 0 : FTimeZone == 1000 ? 1 : 2);
    cmbSessions->clear();
    if (Series()->DataSource()->HasSecondSession()) {
        cmbSessions->addItems({Tr("All Sessions"), Tr("First Session"), Tr("Second Session ")});
        // Row numbers are the session codes ApplyChanges sends, 0 for all sessions, 1 and 2 for
        // the single ones; a value outside that range is pulled to the nearer end.
        cmbSessions->setCurrentIndex(std::clamp(FSessions, 0, 2));
    } else {
        cmbSessions->addItem(Tr("All Sessions"));
        cmbSessions->setCurrentIndex(0);
    }
    FLoading = was;
}

void TfrmChartProperties::UpdateControls()
{
    const int type = lbxBarType->currentRow();
    // Rows 0 to 4 have no parameters. Row 5, Point and Figure, is the first style ShowFor accepts.
    btnParameters->setEnabled(type > 4);
    const bool ranged = FPeriodicity != cpTicks && FPeriodicity != cpIntraday;
    rbtDateInterval->setEnabled(ranged);
    // Ticks and intraday bars are loaded by count, not by dates. When the user switches from a
    // daily range to Intraday, the choice therefore moves to the last available bars before the
    // editors below are enabled by it.
    if (!ranged && !rbtLastAvailable->isChecked()) {
        const bool was = FLoading;
        FLoading = true;
        rbtLastAvailable->setChecked(true);
        FLoading = was;
    }
    edtInterval->setEnabled(FPeriodicity == cpIntraday);
    edtFirstDate->setEnabled(rbtDateInterval->isChecked());
    edtLastDate->setEnabled(rbtDateInterval->isChecked());
    edtLastBars->setEnabled(rbtLastAvailable->isChecked());
    const bool candles = type == csCandleSticks;
    cmbWickColor->setVisible(candles);
    cmbUnchangedColor->setVisible(candles);
    // No pointer to the row labels is kept, so the two that belong to the candle colours are found
    // through their buddies and hidden along with them.
    for (QLabel* l : tabStyle->findChildren<QLabel*>())
        if (l->buddy() == cmbWickColor || l->buddy() == cmbUnchangedColor)
            l->setVisible(candles);
    edtSessionStart->setEnabled(rbtUserDefinedSession->isChecked());
    edtSessionFinish->setEnabled(rbtUserDefinedSession->isChecked());
    UpdateSample();
}

void TfrmChartProperties::UpdateSample()
{
    // The chart's background and vertical grid with the chosen bar colours.
    TOrvelChart* chart = Series() ? Series()->Chart() : nullptr;
    const TColor background = chart ? chart->Color() : clBlack;
    // A grid in the background colour cannot be seen, which is how the sample shows a chart
    // without vertical lines.
    const TColor grid = chart && chart->ShowVLines() ? chart->VLinesColor() : background;
    const QImage sample = ChartTypeSample(lbxBarType->currentRow(), {background, grid, cmbDownColor->Value(),
                                                                     cmbUpColor->Value(), cmbWickColor->Value()});
    imgSample->setPixmap(QPixmap::fromImage(sample));
}

void TfrmChartProperties::ApplyPriceScaleFormat()
{
    // A list without a selection has index -1, which becomes scale 0, so the table is never read
    // out of bounds. Scale 11, for example, gives both editors two decimals and a step of 0.25.
    const int scale = std::clamp(cmbPriceScale->currentIndex(), 0, PriceScaleCount - 1);
    for (TQvSpinEdit* e : {edtPointValue, edtMinMovement}) {
        e->SetFormat(ScaleFormats[scale].Format);
        e->SetIncrement(ScaleFormats[scale].Increment);
    }
}

// Called when the data source reports new symbol information while the dialog runs. It refreshes
// what the source supplies and keeps whatever the user has already edited, judging by the bits in
// FMask.
void TfrmChartProperties::RefreshInformation()
{
    TMainChart* s = Series();
    TChartDataSource* source = s->DataSource();
    const bool was = FLoading;
    FLoading = true;
    // A source without history gives 0 here, and the date already shown then stays.
    if (source->GetFirstDate() > 0 && !(FMask & cmFirstDateUser)) {
        edtFirstDate->setDateTime(DateTimeToQDateTime(source->GetFirstDate()));
        FMask &= ~cmFirstDateUser;
    }
    if (source->GetLastDate() > 0 && !(FMask & cmLastDateUser)) {
        edtLastDate->setDateTime(DateTimeToQDateTime(source->GetLastDate()));
        FMask &= ~cmLastDateUser;
    }
    // What the feed now reports, unless the user chose otherwise.
    if (!(FMask & (cmPriceScale | cmPriceScaleFlag))) {
        cmbPriceScale->setCurrentIndex(std::min(int(s->GetPriceScale()), cmbPriceScale->count() - 1));
        ApplyPriceScaleFormat();
    }
    // Both bits count: an edit sets the two of them, while the restore button leaves just the flag
    // bit. In either case the number shown is kept.
    if (!(FMask & (cmPointValue | cmPointValueFlag)))
        edtPointValue->SetValue(s->BigPointValue());
    if (!(FMask & (cmMinMovement | cmMinMovementFlag)))
        edtMinMovement->SetValue(s->MinMovement());
    FLoading = was;
    // The finest periodicity, the exchange zone and the second session all depend on the source,
    // so the lists are rebuilt. UpdateControls comes last because FillPeriodicity may have lowered
    // FPeriodicity, on which the enabled state depends.
    FillPeriodicity();
    FillTimeZoneAndSessions();
    UpdateControls();
}

bool TfrmChartProperties::Execute(TCustomChartGraphics* obj, bool showDialog)
{
    auto* series = qobject_cast<TMainChart*>(obj);
    if (!series)
        throw Exception("The object is not a price series");
    FObject = series;
    QString caption = FBaseCaption;
    caption.replace(QLatin1String("%s"), series->GetCaption());
    // SetPosition(2, 3) adds " - 2 of 3". The index counts from 1, so -1, used for a named list,
    // adds nothing.
    if (FIndex > 0 && FCount >= FIndex)
        caption += QStringLiteral(" - %1 of %2").arg(FIndex).arg(FCount);
    setWindowTitle(caption);
    // The series' information changes reach the dialog first while it runs.
    TChartDataSource* source = series->DataSource();
    // Copied so that the earlier handler can be called after the dialog's own refresh and put back
    // afterwards.
    auto previous = source->OnInfoChanged;
    source->OnInfoChanged = [this, previous](TChartDataSource* s) {
        RefreshInformation();
        if (previous)
            previous(s);
    };
    // A destructor does the restoring so that it also happens when the dialog throws. The handler
    // holds this dialog's address, and leaving it in the source would mean calls into a destroyed
    // object.
    struct TRestore {
        TChartDataSource* Source;
        TChartDataSource::TNotifyEvent Previous;
        ~TRestore() { Source->OnInfoChanged = Previous; }
    } restore{source, previous};
    return TfrmBaseProperties::Execute(obj, showDialog);
}

void TfrmChartProperties::LoadFromObject()
{
    TMainChart* s = Series();
    TChartDataSource* source = s->DataSource();
    // Raised before the symbol is set again, since the source may answer at once and run
    // RefreshInformation from inside this method. That refresh puts the flag back as it found it,
    // and the values loaded below then replace its own.
    FLoading = true;
    // The feed is asked for the symbol's information again; its answer
    // reaches the dialog through the information refresh.
    if (!s->Provider().empty() && !s->Symbol().empty())
        source->SetSymbol(s->Provider(), s->Symbol());
    // Only a chart's main series takes the styles above "Line On Close".
    lbxBarType->clear();
    const char* const types[] = {"OHLC Bar",         "Candlestick", "Line On Close",    "Candlevolume", "Equivolume",
                                 "Point and Figure", "Kagi",        "Three Line Break", "Renko"};
    // Row numbers are used as TChartStyle values, so the shorter list is simply the first three
    // rows of the long one and no translation is needed.
    const bool main = s->Chart() && s->Chart()->MainChart() == s;
    for (int i = 0; i < (main ? 9 : 3); ++i)
        lbxBarType->addItem(Tr(types[i]));
    // The range: the loaded one, else the source's history, else a year to
    // today.
    TDateTime last = s->ShownLastDate() > 0 ? s->ShownLastDate() : DateOf(Now());
    // A loaded start wins, then the source's first date. With neither, 365 days are taken off the
    // last date.
    TDateTime first = s->LoadedFirst() != 0        ? s->LoadedFirst()
                      : source->GetFirstDate() > 0 ? source->GetFirstDate()
                                                   : last - 365;
    edtLastDate->setDateTime(DateTimeToQDateTime(last));
    edtFirstDate->setDateTime(DateTimeToQDateTime(first));
    // Both buttons are set because an exclusive group ignores setChecked(false) on its checked
    // button. Whichever of the two receives true takes the check from the other.
    rbtLastAvailable->setChecked(s->LastAvailable());
    rbtDateInterval->setChecked(!s->LastAvailable());
    edtLastBars->SetValue(s->LastBars());
    // The lower limit is set before the value, so the editor already has the source's limit when
    // the interval arrives; at least one minute is required.
    edtInterval->SetMin(std::max(1, source->GetMinInterval()));
    // The chart's periodicity goes before the series' own, as the series in a chart share its date
    // axis.
    FPeriodicity = s->Chart() ? int(s->Chart()->Periodicity()) : int(s->Periodicity());
    FillPeriodicity();
    edtInterval->SetValue(s->Chart() ? s->Chart()->Interval() : s->Interval());
    // For a series that is not the main one the list ends at row 2, so a style such as Renko, 8,
    // shows as "Line On Close".
    lbxBarType->setCurrentRow(std::min(int(s->Style()), lbxBarType->count() - 1));
    cmbUpColor->SetValue(s->UpColor());
    cmbDownColor->SetValue(s->DownColor());
    cmbWickColor->SetValue(s->WickColor());
    cmbUnchangedColor->SetValue(s->UnchangedColor());
    // Weights 1 to 5 are rows 0 to 4: weight 3 selects row 2, and a weight of 7 is held at row 4.
    // ApplyChanges adds the 1 again.
    cmbWeight->setCurrentIndex(std::clamp(s->Weight() - 1, 0, 4));
    FParameters->edtKagiReversalAmount->SetValue(s->KagiReversalAmount());
    FParameters->cmbKagiMethod->setCurrentIndex(int(s->KagiMethod()));
    FParameters->edtPFBoxSize->SetValue(s->PointAndFigureBox());
    FParameters->edtPFReversalAmount->SetValue(s->PointAndFigureReversalAmount());
    FParameters->edtLinesCount->SetValue(s->ThreeLineBreakLines());
    FParameters->edtRenkoBoxSize->SetValue(s->RenkoBox());
    cmbPriceScale->setCurrentIndex(std::min(int(s->GetPriceScale()), cmbPriceScale->count() - 1));
    ApplyPriceScaleFormat();
    edtPointValue->SetValue(s->BigPointValue());
    edtMinMovement->SetValue(s->MinMovement());
    FPriceScaleChanged = s->PriceScaleChanged();
    FPointValueChanged = s->BigPointValueChanged();
    FMinMovementChanged = s->MinMovementChanged();
    cbxCentralized->setChecked(s->CentralizeLastBar());
    FSessions = int(source->GetSessions());
    FTimeZone = s->Chart() ? s->Chart()->TimeZone() : -1;
    FillTimeZoneAndSessions();
    rbtUserDefinedSession->setChecked(s->UserSessionDefine());
    rbtServerDefault->setChecked(!s->UserSessionDefine());
    edtSessionStart->setTime(QTimeOfDay(s->SessionStart()));
    edtSessionFinish->setTime(QTimeOfDay(s->SessionFinish()));
    UpdateControls();
    // Filling is done and nothing is marked yet, so a series that already sits in a pane starts
    // without changes; a new one gets its mask in the block below.
    FMask = 0;
    TfrmBaseProperties::LoadFromObject();
    if (!s->Window()) {
        // A new series is applied on OK (its data is requested), with the
        // stored chart defaults over the values above.
        FLoading = true;
        // Three layers fill d, each over the one before: the values of the series, the colours and
        // weight of the window's scheme, and what the user stored. Reading the stored defaults
        // earlier would let the scheme overwrite them.
        TChartDefaults d = ChartDefaultsOf(*s);
        // The bars of the chart's colour scheme, under what the user stored.
        TColor up, down;
        int weight;
        // SchemeBars returns false while no scheme has been applied, and the series' own colours
        // then stay.
        if (auto* form = ChartFormOf(s); form && form->SchemeBars(up, down, weight)) {
            d.UpColor = int(up);
            d.DownColor = int(down);
            d.Weight = weight;
        }
        ReadChartDefaults(d);
        FPeriodicity = d.Periodicity;
        // The stored periodicity may be finer than this symbol's data. With no pane yet,
        // FillPeriodicity lowers it to what the source can give.
        FillPeriodicity();
        edtInterval->SetValue(d.Interval);
        FTimeZone = d.TimeZone;
        FSessions = d.Sessions;
        rbtLastAvailable->setChecked(d.LastAvailable);
        rbtDateInterval->setChecked(!d.LastAvailable);
        edtLastBars->SetValue(d.LastBars);
        cmbUpColor->SetValue(TColor(d.UpColor));
        cmbDownColor->SetValue(TColor(d.DownColor));
        // The stored type may be one of the main-series styles while this series offers three
        // rows, hence the limit.
        lbxBarType->setCurrentRow(std::min(d.ChartType, lbxBarType->count() - 1));
        cmbWeight->setCurrentIndex(std::clamp(d.Weight - 1, 0, 4));
        FParameters->edtKagiReversalAmount->SetValue(d.KagiReversalAmount);
        FParameters->cmbKagiMethod->setCurrentIndex(std::clamp(d.KagiMethod, 0, 1));
        FParameters->edtPFBoxSize->SetValue(d.PointAndFigureBox);
        FParameters->edtPFReversalAmount->SetValue(d.PointAndFigureReversalAmount);
        FParameters->edtLinesCount->SetValue(d.ThreeLineBreakLines);
        FParameters->edtRenkoBoxSize->SetValue(d.RenkoBox);
        FillTimeZoneAndSessions();
        // Reads the zone back from the list, because a stored code may belong to another exchange
        // or the list may be locked on local time. From here on FTimeZone is the zone actually
        // shown.
        FTimeZone = SelectedTimeZone();
        UpdateControls();
        // OK requests the data and applies all the dialog shows; the
        // chart's zone only when another one is shown.
        FMask = 1 | cmColors | cmChartType | cmUpColor | cmWeight | cmAllParameters;
        if (s->Chart() && FTimeZone != s->Chart()->TimeZone())
            FMask |= cmTimeZone;
    }
    // Lowered only now, after the defaults have been filled in too; the Apply state is then set
    // once from the finished mask.
    FLoading = false;
    EnableApply();
}

void TfrmChartProperties::ApplyChanges(int flag)
{
    TMainChart* s = Series();
    TOrvelChart* chart = s->Chart();
    // One copy of the mask decides all the steps below, so a refresh triggered by the history
    // request cannot change which of them run.
    const uint32_t m = FMask;
    if ((m & cmTimeZone) && chart) {
        // The zone goes to both the chart and the source, and before the request, so that history
        // asked for below is loaded with the new zone already set.
        chart->SetTimeZone(FTimeZone);
        s->DataSource()->SetTimeZone(FTimeZone);
    }
    if (m & cmRequest) {
        // The request always carries the full set of range, date, interval and session values, not
        // just the edited one. The session settings are written first because they are not
        // arguments of LoadHistory.
        s->SetUserSessionDefine(rbtUserDefinedSession->isChecked());
        s->SetSessionStart(FractionOf(edtSessionStart->time()));
        s->SetSessionFinish(FractionOf(edtSessionFinish->time()));
        auto periodicity = TChartPeriodicity(FPeriodicity);
        int interval = edtInterval->IntValue();
        if (chart) {
            // The series loads what the chart took: a periodicity finer than
            // the data gives is refused by both.
            chart->SetPeriodicityAndInterval(periodicity, interval);
            // Read back because the chart may have kept its old values.
            periodicity = chart->Periodicity();
            interval = chart->Interval();
        }
        s->LoadHistory(false, rbtLastAvailable->isChecked(), edtLastBars->IntValue(),
                       QDateTimeToDateTime(edtFirstDate->dateTime()), QDateTimeToDateTime(edtLastDate->dateTime()),
                       periodicity, interval, TChartSessions(std::clamp(FSessions, 0, 2)));
    }
    if (m & cmColors) {
        s->SetDownColor(cmbDownColor->Value());
        s->SetWickColor(cmbWickColor->Value());
        s->SetUnchangedColor(cmbUnchangedColor->Value());
    }
    if (m & cmChartType)
        s->SetStyle(TChartStyle(std::max(0, lbxBarType->currentRow())));
    if (m & cmUpColor)
        s->SetUpColor(cmbUpColor->Value());
    if (m & cmWeight)
        s->SetWeight(cmbWeight->currentIndex() + 1);
    // An accepted parameters dialog marks all six of these, and the groups that were not shown
    // write back the values loaded into them.
    if (m & cmKagiReversal)
        s->SetKagiReversalAmount(FParameters->edtKagiReversalAmount->Value());
    if (m & cmKagiMethod)
        s->SetKagiMethod(TKagiMethod(std::max(0, FParameters->cmbKagiMethod->currentIndex())));
    if (m & cmPFBox)
        s->SetPointAndFigureBox(FParameters->edtPFBoxSize->Value());
    if (m & cmPFReversal)
        s->SetPointAndFigureReversalAmount(FParameters->edtPFReversalAmount->IntValue());
    if (m & cmLines)
        s->SetThreeLineBreakLines(FParameters->edtLinesCount->IntValue());
    if (m & cmRenkoBox)
        s->SetRenkoBox(FParameters->edtRenkoBoxSize->Value());
    if (m & cmPointValue)
        s->SetBigPointValue(edtPointValue->Value());
    if (m & cmMinMovement)
        s->SetMinMovement(edtMinMovement->Value());
    if (m & cmPriceScale)
        s->SetPriceScale(TPriceScale(std::max(0, cmbPriceScale->currentIndex())));
    // The changed flags follow the values, so whatever a value setter does to its flag, the
    // dialog's state is written last. After the restore button just these three run, each with
    // false.
    if (m & cmPointValueFlag)
        s->SetBigPointValueChanged(FPointValueChanged);
    if (m & cmMinMovementFlag)
        s->SetMinMovementChanged(FMinMovementChanged);
    if (m & cmPriceScaleFlag)
        s->SetPriceScaleChanged(FPriceScaleChanged);
    // This box has no bit in the mask, so it is compared with the series directly.
    if (s->CentralizeLastBar() != cbxCentralized->isChecked())
        s->SetCentralizeLastBar(cbxCentralized->isChecked());
    // A new series may have no pane yet, and then there is nothing to repaint.
    if (m != 0)
        if (TChartWindow* pane = s->Window())
            pane->Invalidate();
    // Read before the base class applies its part, so the decision below does not depend on what
    // that call does with the box.
    const bool useAsDefault = cbxUseAsDefaults->isChecked();
    TfrmBaseProperties::ApplyChanges(flag);
    if (useAsDefault) {
        // Taken from the series after the changes have been applied, so the stored defaults are
        // what the series accepted. Without user-defined sessions both times are stored as 0.
        TChartDefaults d = ChartDefaultsOf(*s);
        if (!s->UserSessionDefine())
            d.SessionStart = d.SessionFinish = 0;
        WriteChartDefaults(d);
        // With "<None>" chosen an empty name is stored.
        EnvironmentStore().WriteString("Default Template", TemplateName());
    }
}

void TfrmChartProperties::EditStyleParameters(TMainChart* chart, uint8_t style)
{
    // This path goes around Execute, so the object is set here and the source's information
    // handler stays as it was.
    FObject = chart;
    LoadFromObject();
    // The row is selected so that ApplyChanges, which takes the style from the list, writes the
    // requested one. Until OK nothing reaches the series; after Cancel just this dialog has
    // changed.
    lbxBarType->setCurrentRow(style);
    if (FParameters->ShowFor(style)) {
        // The bits are needed because ShowFor marks nothing by itself. The chart type is included
        // so that the style is written along with its parameters.
        MarkChart(cmAllParameters | cmChartType);
        ApplyChanges(1);
    }
}

bool ExecuteChartProperties(TMainChart* series, int index, int count, bool shown, std::string& templateName,
                            QWidget* owner)
{
    TfrmChartProperties dialog(owner);
    dialog.SetPosition(index, count);
    // A series without a pane is a new one, and only then is the template choice shown. The series
    // is used here before Execute checks it, so it must not be null.
    dialog.ShowTemplate(!series->Window());
    const bool ok = dialog.Execute(series, shown);
    // Cleared on Cancel, so a name the caller passed in does not survive.
    templateName = ok ? dialog.TemplateName() : std::string();
    return ok;
}
