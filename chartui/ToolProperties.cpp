/*
 * Builds and runs the property dialogs of chart tools: settings are loaded from a tool into
 * controls, edits are recorded as bits, and the changed settings are written back. The maker
 * methods wire a control to the bit it marks, and FLoading keeps the filling of controls from
 * counting as an edit. Execute binds the tool first, since loading and writing go through FTool.
 * ApplyChanges then writes, reloads and, if asked, stores the tool's settings as defaults. A table
 * at the end maps a tool's exact class to its dialog, and the free functions look the class up
 * there.
 */
#include "chartui/ToolProperties.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/ChartTool.h"
#include "chart/LineTools.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chart/CycleTools.h"
#include "chart/GannTools.h"
#include "chart/LevelTools.h"
#include "chart/PeriodTools.h"
#include "chartui/ChartDataModule.h"
#include "chartui/CycleToolDialogs.h"
#include "chartui/GannToolDialogs.h"
#include "chartui/LevelToolDialogs.h"
#include "chartui/LineToolDialogs.h"
#include "chartui/PeriodToolDialogs.h"
#include "chartui/PropertyDialogKit.h"
#include "chartui/TwoPointToolDialogs.h"
#include "platform/DateTime.h"
#include "platform/ExceptionHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A node date carries a time of day.
bool HasTime(TDateTime date)
{
    // A date is a day number with the time as its fraction: 45000.5 has a time, 45000.0 has none,
    // so midnight counts as a plain date.
    return date != std::floor(date);
}

// Cross-casts to the interface; the result is null for a tool that does not implement it, so
// callers test it before use.
IChartValuesProvider* ProviderOf(TCustomChartTool* tool)
{
    return dynamic_cast<IChartValuesProvider*>(tool);
}

} // namespace

TfrmToolProperties::TfrmToolProperties(QWidget* owner, const char* context, const char* name, const char* caption)
    : QDialog(owner), FContext(context)
{
    setObjectName(name);
    setWindowTitle(Tr(caption));
    // The frame creates the tab widget, so this must run before AddPage is called. The Apply
    // callback captures this dialog.
    const TPagedDialogFrame f = MakePagedDialogFrame(this, context, [this] { ApplyChanges(); });
    f.Layout->setContentsMargins(6, 6, 6, 6);
    ctlPages = f.Pages;
    cbxUseAsDefaults = f.UseAsDefaults;
    btnOk = f.Buttons.Ok;
    btnApply = f.Buttons.Apply;
}

TfrmToolProperties::~TfrmToolProperties() = default;

QString TfrmToolProperties::Tr(const char* text) const
{
    return DialogText(FContext, text);
}

// ---- protocol

bool TfrmToolProperties::Execute(TCustomChartTool* tool, bool showModal)
{
    // Returns false when the modal dialog is not accepted. Changes written earlier with Apply stay
    // on the tool, as nothing here rolls them back.
    FTool = tool;
    ctlPages->setCurrentIndex(0);
    LoadFromTool();
    if (showModal && exec() != QDialog::Accepted)
        return false;
    // An Apply during the modal run has already written the edits and cleared the bits, so OK then
    // has work left only if new edits followed or the defaults box is ticked.
    if (!IsModified() && !cbxUseAsDefaults->isChecked())
        return true;
    ApplyChanges();
    return true;
}

void TfrmToolProperties::ApplyChanges()
{
    // Copied now because LoadFromTool clears FModified, while the alert test below still needs to
    // know what was changed.
    const uint16_t bits = FModified;
    WriteOwnSettings(FOwnModified);
    WriteSettings(bits);
    // True when shared settings changed but the alert mode did not. With an alert bit of 0x10,
    // bits of 0x03 give true and 0x13 gives false; an alert bit of 0 turns the test off. Own
    // settings do not count, as they are kept in the other bit set.
    const bool reshaped = AlertBit() != 0 && bits != 0 && !(bits & AlertBit());
    // Shows the values as the tool now holds them and resets both bit sets. It has to follow the
    // writes, or the user's input would be overwritten before it was stored.
    LoadFromTool();
    if (cbxUseAsDefaults->isChecked())
        dtmMain().SaveToolDefaults(*FTool);
    if (reshaped)
        RunCrossAlertTest();
}

// Runs the chart's cross alert check for this tool. It does nothing if the tool provides no
// values, its alerts are disabled, or the way from its source to the main chart is broken at some
// step.
void TfrmToolProperties::RunCrossAlertTest()
{
    IChartValuesProvider* provider = ProviderOf(FTool);
    if (provider && provider->GetEventsMode() != emDisabled && FTool->Source())
        if (TOrvelChart* chart = FTool->Source()->Chart())
            if (TMainChart* main = chart->MainChart())
                main->CheckCrossAlerts(1, provider);
}

void TfrmToolProperties::EnableApply()
{
    btnApply->setEnabled(IsModified());
}

void TfrmToolProperties::SetModified(uint16_t value)
{
    // An unchanged value returns early, so the Apply button is refreshed only when the bits really
    // change.
    if (value == FModified)
        return;
    FModified = value;
    EnableApply();
}

void TfrmToolProperties::SetOwnModified(uint8_t value)
{
    if (value == FOwnModified)
        return;
    FOwnModified = value;
    EnableApply();
}

// Fills the controls under FLoading, so that their change signals mark nothing. The bits are
// cleared after a successful load; if loading throws, they keep their values.
void TfrmToolProperties::LoadFromTool()
{
    FLoading = true;
    try {
        LoadControls();
    } catch (...) {
        // The flag must drop on failure too, or later edits in the dialog would be ignored as if
        // still loading.
        FLoading = false;
        throw;
    }
    FLoading = false;
    SetOwnModified(0);
    SetModified(0);
    // Needed here because the check box handlers skip UpdateStates while FLoading is set, and the
    // enabled states depend on the values just loaded.
    UpdateStates();
}

// These loaders skip controls the dialog did not create, so a dialog may have any mix of them.
// Node points are not included: LoadPoints needs a separate call.
void TfrmToolProperties::LoadControls()
{
    LoadSource();
    LoadLine();
    LoadAlerts();
}

void TfrmToolProperties::UpdateStates()
{
    UpdateValueStates();
}

// ---- control makers

QWidget* TfrmToolProperties::AddPage(const char* name, const char* caption)
{
    // Created without a parent; addTab hands the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    page->setObjectName(name);
    ctlPages->addTab(page, Tr(caption));
    return page;
}

QGroupBox* TfrmToolProperties::AddGroup(QWidget* parent, const char* name, const char* title)
{
    auto* group = new QGroupBox(Tr(title), parent);
    group->setObjectName(name);
    return group;
}

// The own flag selects the bit set to mark. Own bits are cut to eight bits, so they must lie
// within 0xFF: 0x100 would become 0 and mark nothing.
QCheckBox* TfrmToolProperties::AddCheck(QWidget* parent, const char* name, const char* caption, uint16_t bit, bool own)
{
    auto* box = new QCheckBox(Tr(caption), parent);
    box->setObjectName(name);
    // toggled also fires on setChecked, hence the FLoading test. UpdateStates follows because one
    // box may enable or disable other controls.
    connect(box, &QCheckBox::toggled, this, [this, bit, own] {
        if (FLoading)
            return;
        own ? MarkOwn(uint8_t(bit)) : Mark(bit);
        UpdateStates();
    });
    return box;
}

QRadioButton* TfrmToolProperties::AddRadio(QWidget* parent, const char* name, const char* caption, uint16_t bit,
                                           bool own)
{
    auto* button = new QRadioButton(Tr(caption), parent);
    button->setObjectName(name);
    // clicked fires on user action and not on setChecked, and it is not sent by the button that
    // loses its check, so one choice marks the bit once. Clicking the button already chosen marks
    // it too.
    connect(button, &QRadioButton::clicked, this, [this, bit, own] {
        if (FLoading)
            return;
        own ? MarkOwn(uint8_t(bit)) : Mark(bit);
        UpdateStates();
    });
    return button;
}

TQvColorCombo* TfrmToolProperties::AddColor(QWidget* parent, const char* name, uint16_t bit)
{
    auto* combo = new TQvColorCombo(parent);
    combo->setObjectName(name);
    combo->SetCustomCaption(Tr("Custom color..."));
    // Clears this one flag and keeps the combo's other options.
    combo->SetOptions(combo->Options() & ~cpShowDefault);
    connect(combo, &TQvColorCombo::OnChanged, this, [this, bit] {
        if (!FLoading)
            Mark(bit);
    });
    return combo;
}

TQvSpinEdit* TfrmToolProperties::AddSpin(QWidget* parent, const char* name, const char* format, double step, double min,
                                         double max, uint16_t bit, bool own)
{
    auto* edit = new TQvSpinEdit(parent);
    edit->setObjectName(name);
    edit->SetFormat(format);
    edit->SetIncrement(step);
    edit->SetMin(min);
    edit->SetMax(max);
    connect(edit, &TQvSpinEdit::OnChanged, this, [this, bit, own] {
        if (!FLoading)
            own ? MarkOwn(uint8_t(bit)) : Mark(bit);
    });
    return edit;
}

// Inserts the widget above a closing stretch, so the page stays packed to the top. The container
// must already have a box layout.
void TfrmToolProperties::AddToColumn(QWidget* container, QWidget* widget)
{
    auto* column = qobject_cast<QBoxLayout*>(container->layout());
    // With three items of which the last is a stretch, the widget goes to index 2; without a
    // stretch it goes to index 3, the end.
    const bool stretched = column->count() > 0 && column->itemAt(column->count() - 1)->spacerItem();
    column->insertWidget(stretched ? column->count() - 1 : column->count(), widget);
}

QGroupBox* TfrmToolProperties::AddCheckGroup(QWidget* parent, const char* name, const char* title,
                                             std::initializer_list<TCheckEntry> checks)
{
    QGroupBox* group = AddGroup(parent, name, title);
    auto* column = new QVBoxLayout(group);
    // An entry carries the address of the dialog's own pointer, which is filled here, so it must
    // point to a live variable.
    for (const TCheckEntry& c : checks) {
        *c.Box = AddCheck(group, c.Name, c.Caption, c.Bit);
        column->addWidget(*c.Box);
    }
    column->addStretch(1);
    return group;
}

QWidget* TfrmToolProperties::AddPositionPage(uint16_t sourceBit, std::initializer_list<const char*> rows,
                                             bool withValues, uint16_t pointsBit)
{
    QWidget* page = AddPage("tabPosition", "Position");
    auto* column = new QVBoxLayout(page);
    column->addWidget(AddSourceGroup(page, sourceBit));
    column->addWidget(AddPointsGroup(page, " Points ", rows, withValues, pointsBit));
    // The closing stretch is what AddToColumn looks for, so further groups can be added to this
    // page above it.
    column->addStretch(1);
    return page;
}

// Returns the grid so that the caller can add its own controls. The line controls take rows 0 to
// 2, so row 3 is the first free one.
QGridLayout* TfrmToolProperties::AddStylePage(uint16_t colorBit, uint16_t styleBit, uint16_t weightBit)
{
    QWidget* page = AddPage("tabStyle", "Style");
    auto* column = new QVBoxLayout(page);
    QGroupBox* parameters = AddGroup(page, "grpParameters", " Parameters ");
    auto* grid = new QGridLayout(parameters);
    AddLineControls(grid, 0, colorBit, styleBit, weightBit);
    column->addWidget(parameters);
    column->addStretch(1);
    return grid;
}

QWidget* TfrmToolProperties::AddAlertsPage(uint16_t bit, bool own)
{
    QWidget* page = AddPage("tabAlerts", "Alerts");
    auto* column = new QVBoxLayout(page);
    column->addWidget(AddAlertGroup(page, bit, own));
    column->addStretch(1);
    return page;
}

QComboBox* TfrmToolProperties::AddList(QWidget* parent, const char* name, std::initializer_list<const char*> items,
                                       uint16_t bit)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const char* item : items)
        combo->addItem(Tr(item));
    // Connected after the items are added, because the first item moves the index from -1 to 0 and
    // would otherwise mark an edit.
    connect(combo, &QComboBox::currentIndexChanged, this, [this, bit] {
        if (!FLoading)
            Mark(bit);
    });
    return combo;
}

QGroupBox* TfrmToolProperties::AddSourceGroup(QWidget* parent, uint16_t bit)
{
    QGroupBox* group = AddGroup(parent, "grpSource", " Snap To ");
    auto* layout = new QVBoxLayout(group);
    // Starts empty, as the entries depend on the tool; LoadSource fills them.
    cmbSource = AddList(group, "cmbSource", {}, bit);
    layout->addWidget(cmbSource);
    return group;
}

void TfrmToolProperties::AddLineControls(QGridLayout* grid, int row, uint16_t colorBit, uint16_t styleBit,
                                         uint16_t weightBit)
{
    // The grid must already be installed on a widget, which becomes the parent of the controls.
    QWidget* parent = grid->parentWidget();
    cmbColor = AddColor(parent, "cmbColor", colorBit);
    // LoadLine clamps the index to 0 to 4, so the style and weight lists both need five entries.
    cmbStyle = new TDrawnCombo(parent, "cmbStyle", dlIndicatorStyle, 5);
    cmbWeight = new TDrawnCombo(parent, "cmbWeight", dlPenWidth, 5);
    connect(cmbStyle, &QComboBox::currentIndexChanged, this, [this, styleBit] {
        if (!FLoading)
            Mark(styleBit);
    });
    connect(cmbWeight, &QComboBox::currentIndexChanged, this, [this, weightBit] {
        if (!FLoading)
            Mark(weightBit);
    });
    AddRow(grid, row, Tr("&Color:"), cmbColor);
    AddRow(grid, row + 1, Tr("&Style:"), cmbStyle);
    AddRow(grid, row + 2, Tr("&Weight:"), cmbWeight);
}

QGroupBox* TfrmToolProperties::AddAlertGroup(QWidget* parent, uint16_t bit, bool own)
{
    grpAlerts = AddGroup(parent, "grpAlerts", " Conditions ");
    auto* layout = new QVBoxLayout(grpAlerts);
    // The order is part of the contract: LoadAlerts and WriteAlerts convert a button's index to a
    // TEventsMode and back. FAlertButtons must not hold more entries than these arrays.
    const char* const names[] = {"rbtAlertDisabled", "rbtAlertIntrabar", "rbtAlertOnClose"};
    const char* const captions[] = {"Disabled", "Intrabar", "On Close"};
    for (size_t i = 0; i < FAlertButtons.size(); ++i) {
        FAlertButtons[i] = AddRadio(grpAlerts, names[i], captions[i], bit, own);
        layout->addWidget(FAlertButtons[i]);
    }
    return grpAlerts;
}

// Builds one grid row per caption, tied to the tool node of the same index. There must not be more
// captions than FDates has slots. Without values, FValues and lblValue are left unset and later
// code skips them.
QGroupBox* TfrmToolProperties::AddPointsGroup(QWidget* parent, const char* title,
                                              std::initializer_list<const char*> rows, bool withValues, uint16_t bit)
{
    QGroupBox* group = AddGroup(parent, "grpPoints", title);
    auto* grid = new QGridLayout(group);
    if (withValues) {
        grid->addWidget(new QLabel(Tr("Date/Time"), group), 0, 1);
        lblValue = new QLabel(Tr("Value"), group);
        lblValue->setObjectName("lblValue");
        grid->addWidget(lblValue, 0, 2);
    }
    int i = 0;
    for (const char* caption : rows) {
        // Names count from 1 while the arrays count from 0: the first row is edtDateTime1, stored
        // at index 0 and placed in grid row 1, below the headings.
        const std::string n = std::to_string(i + 1);
        auto* date = new QDateTimeEdit(group);
        date->setObjectName(QString::fromStdString("edtDateTime" + n));
        date->setCalendarPopup(true);
        connect(date, &QDateTimeEdit::dateTimeChanged, this, [this, bit] {
            if (!FLoading)
                Mark(bit);
        });
        auto* label = new QLabel(Tr(caption), group);
        label->setBuddy(date);
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(date, i + 1, 1);
        FDates[size_t(i)] = date;
        FDateLabels[size_t(i)] = label;
        if (withValues) {
            FValues[size_t(i)] = AddSpin(group, ("edtValue" + n).c_str(), "#,0.00####", 1, 0, 0, bit);
            grid->addWidget(FValues[size_t(i)], i + 1, 2);
        }
        ++i;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return group;
}

// ---- recurring settings

void TfrmToolProperties::LoadSource()
{
    if (!cmbSource)
        return;
    // The list is rebuilt on every load, so the old entries must go first or they would pile up
    // after each Apply.
    cmbSource->clear();
    for (const auto& [caption, object] : FTool->GetSourceList()) {
        // The entry keeps a plain pointer that it does not own, so the object must still exist
        // when WriteSource reads it back.
        cmbSource->addItem(caption, QVariant::fromValue(static_cast<void*>(object)));
        // If the tool's source is not in the list, the first entry stays selected.
        if (object == FTool->Source())
            cmbSource->setCurrentIndex(cmbSource->count() - 1);
    }
}

void TfrmToolProperties::WriteSource()
{
    // An index of -1 means the list is empty or nothing is chosen; the tool then keeps its source.
    if (cmbSource && cmbSource->currentIndex() >= 0)
        FTool->SetSource(static_cast<TCustomChartGraphics*>(cmbSource->currentData().value<void*>()));
}

void TfrmToolProperties::LoadLine()
{
    if (cmbColor)
        cmbColor->SetValue(FTool->Color());
    if (cmbStyle)
        cmbStyle->setCurrentIndex(std::clamp(int(FTool->Style()), 0, 4));
    // Weights start at 1 and indexes at 0: weight 3 selects index 2, and WriteWeight adds the 1
    // back. A weight of 9 shows as index 4, which would be written back as 5.
    if (cmbWeight)
        cmbWeight->setCurrentIndex(std::clamp(FTool->Weight() - 1, 0, 4));
}

// Needs the line controls to exist: unlike LoadLine, this and the two writers below do not test
// for them.
void TfrmToolProperties::WriteColor()
{
    FTool->SetColor(cmbColor->Value());
}

void TfrmToolProperties::WriteStyle()
{
    FTool->SetStyle(TChartToolStyle(cmbStyle->currentIndex()));
}

void TfrmToolProperties::WriteWeight()
{
    FTool->SetWeight(cmbWeight->currentIndex() + 1);
}

void TfrmToolProperties::LoadAlerts()
{
    IChartValuesProvider* provider = ProviderOf(FTool);
    if (!grpAlerts || !provider)
        return;
    const int mode = int(provider->GetEventsMode());
    // The buttons share a parent and exclude each other, so checking the matching one clears the
    // earlier choice.
    for (size_t i = 0; i < FAlertButtons.size(); ++i)
        FAlertButtons[i]->setChecked(int(i) == mode);
}

void TfrmToolProperties::WriteAlerts()
{
    IChartValuesProvider* provider = ProviderOf(FTool);
    if (!provider)
        return;
    // The index of the checked button is the mode; with none checked, the tool's mode stays as it
    // is.
    for (size_t i = 0; i < FAlertButtons.size(); ++i)
        if (FAlertButtons[i]->isChecked())
            provider->SetEventsMode(TEventsMode(i));
}

// All pickers share one format. If the nodes are at 45000.0 and 45003.25, both show a time, but
// with firstNodeOnly the first node alone decides and neither does.
void TfrmToolProperties::LoadPoints(bool firstNodeOnly)
{
    bool withTime = false;
    for (int i = 0; i < FTool->NodeCount() && i < (firstNodeOnly ? 1 : 2); ++i)
        withTime = withTime || HasTime(FTool->GetNodeDate(i));
    // Bounded by both the slots and the tool's nodes, so a tool with one node leaves the second
    // row untouched.
    for (size_t i = 0; i < FDates.size() && int(i) < FTool->NodeCount(); ++i) {
        if (FDates[i]) {
            SetDateTimePickerFormat(FDates[i], withTime);
            FDates[i]->setDateTime(DateTimeToQDateTime(FTool->GetNodeDate(int(i))));
        }
        if (FValues[i])
            FValues[i]->SetValue(FTool->GetNodeValue(int(i)));
    }
}

// Writes back all points that have a control, not just the edited one, since the controls of a
// points group share one bit.
void TfrmToolProperties::WritePoints()
{
    for (size_t i = 0; i < FDates.size() && int(i) < FTool->NodeCount(); ++i) {
        if (FDates[i])
            FTool->SetNodeDate(int(i), QDateTimeToDateTime(FDates[i]->dateTime()));
        if (FValues[i])
            FTool->SetNodeValue(int(i), FValues[i]->Value());
    }
    // Called once after the loop, so the tool updates from the complete set of points.
    FTool->UpdateNodes();
}

void TfrmToolProperties::UpdateValueStates()
{
    // Values can be edited unless snapping to price is ticked; a dialog without that box leaves
    // them free. Date pickers are not affected.
    const bool free = !cbxSnapToPrice || !cbxSnapToPrice->isChecked();
    if (lblValue)
        lblValue->setEnabled(free);
    for (TQvSpinEdit* edit : FValues)
        if (edit)
            edit->setEnabled(free);
}

// ---- the dialog of a tool's class

namespace {

struct TToolDialogClass {
    const QMetaObject* Tool;
    std::unique_ptr<TfrmToolProperties> (*Create)(QWidget* owner);
};

// Gives the dialogs' constructors one common signature for the table; a dialog must be
// constructible from its owner alone.
template <class Dialog> std::unique_ptr<TfrmToolProperties> Make(QWidget* owner)
{
    return std::make_unique<Dialog>(owner);
}

// A tool class needs an entry here to have a property dialog. Classes are matched exactly, so the
// order of the entries does not matter.
const TToolDialogClass ToolDialogs[] = {
    {&TTrendLine::staticMetaObject, &Make<TfrmTrendLineProperties>},
    {&TChartText::staticMetaObject, &Make<TfrmTextProperties>},
    {&THorizontalLine::staticMetaObject, &Make<TfrmHLineProperties>},
    {&TVerticalLine::staticMetaObject, &Make<TfrmVLineProperties>},
    {&TRectTool::staticMetaObject, &Make<TfrmRectangleProperties>},
    {&TEllipseTool::staticMetaObject, &Make<TfrmEllipseProperties>},
    {&TGannGrid::staticMetaObject, &Make<TfrmGannGridProperties>},
    {&TGannFan::staticMetaObject, &Make<TfrmGannFanProperties>},
    {&TFibonacciCycle::staticMetaObject, &Make<TfrmFibonacciCycleProperties>},
    {&TStandartCycle::staticMetaObject, &Make<TfrmStandartCycleProperties>},
    {&TFibonacciArcs::staticMetaObject, &Make<TfrmFibonacciArcsProperties>},
    {&TSupportResistanceLines::staticMetaObject, &Make<TfrmSupportResistanceProperties>},
    {&TSpeedResistanceFan::staticMetaObject, &Make<TfrmSpeedResistanceProperties>},
    {&TFibonacciRetracement::staticMetaObject, &Make<TfrmFibonacciRetracementProperties>},
    {&TRaffChannel::staticMetaObject, &Make<TfrmRaffChannelProperties>},
    {&TStandardDevChannel::staticMetaObject, &Make<TfrmStandardDevChannelProperties>},
    {&TStandardErrorChannel::staticMetaObject, &Make<TfrmStandardErrorChannelProperties>},
    {&TQuadrantLines::staticMetaObject, &Make<TfrmQuadrantLinesProperties>},
    {&TTironeLevels::staticMetaObject, &Make<TfrmTironeLevelsProperties>},
};

const TToolDialogClass* DialogClassOf(const TCustomChartTool& tool)
{
    for (const TToolDialogClass& c : ToolDialogs)
        if (tool.metaObject() == c.Tool)
            return &c;
    return nullptr;
}

} // namespace

// Returns null if the tool's class has no dialog. The caller owns the result, even though the
// dialog also has a parent widget.
std::unique_ptr<TfrmToolProperties> CreateToolProperties(const TCustomChartTool& tool, QWidget* owner)
{
    const TToolDialogClass* c = DialogClassOf(tool);
    return c ? c->Create(owner) : nullptr;
}

bool ExecuteToolProperties(TCustomChartTool* tool, bool showModal, QWidget* owner)
{
    // The dialog lives for this call only. A null tool, a class without a dialog and a cancelled
    // dialog all give false, so the caller cannot tell them apart.
    std::unique_ptr<TfrmToolProperties> dialog = tool ? CreateToolProperties(*tool, owner) : nullptr;
    return dialog && dialog->Execute(tool, showModal);
}

bool HasToolProperties(const TCustomChartTool& tool)
{
    // Asks the same table without building a dialog, so the answer agrees with what
    // CreateToolProperties can create.
    return DialogClassOf(tool) != nullptr;
}
