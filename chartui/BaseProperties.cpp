/*
 * Builds a property dialog with scaling and position pages for one chart object and writes the
 * user's edits back to it. Execute binds the object, loads the controls from it, shows the dialog
 * and applies the result; the Apply button does the same write while the dialog stays open. Edits
 * set bits in FModified, which decide what ApplyChanges writes, and FLoading keeps programmatic
 * changes from setting them. Every successful apply ends in a reload that clears the mask, so the
 * controls again mirror the object.
 */
#include "chartui/BaseProperties.h"

#include "base/controls/QvSpinEdit.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "chartui/PropertyDialogKit.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The subgraph entries that stand for new panes.
constexpr quintptr NewPaneBottom = 0;
// Both values share one quintptr item field with real pane addresses. That works because a pane
// pointer is never 0, and an aligned object never sits at address 1.
constexpr quintptr NewPaneTop = 1;

QGroupBox* Group(QWidget* page, const char* name, const QString& title)
{
    auto* g = new QGroupBox(title, page);
    g->setObjectName(name);
    return g;
}

} // namespace

// Only builds and wires the controls. FObject is bound later in Execute, so nothing here may read
// the chart object. FContext is set in the initializer list because every Tr call below depends on
// it.
TfrmBaseProperties::TfrmBaseProperties(QWidget* owner, const char* context) : QDialog(owner), FContext(context)
{
    setObjectName("frmBaseProperties");
    setWindowTitle(Tr("%s Properties"));
    auto* layout = new QVBoxLayout(this);
    ctlPages = new QTabWidget(this);
    ctlPages->setObjectName("ctlPages");
    layout->addWidget(ctlPages, 1);
    cbxUseAsDefaults = new QCheckBox(Tr("Use As Default"), this);
    cbxUseAsDefaults->setObjectName("cbxUseAsDefaults");
    const TDialogButtons b = MakeDialogButtons(this, FContext);
    btnOk = b.Ok;
    btnCancel = b.Cancel;
    btnApply = b.Apply;
    btnHelp = b.Help;
    // Beside the buttons, so it is at hand on every page.
    b.Row->insertWidget(0, cbxUseAsDefaults);
    layout->addLayout(b.Row);
    // Exceptions are caught inside the slot because they must not travel through Qt's event loop.
    // When Validate throws, nothing has been written and the modified bits stay set.
    connect(btnApply, &QPushButton::clicked, this, [this] {
        try {
            Validate();
            ApplyChanges(1);
        } catch (...) {
            ShowError();
        }
    });

    // Scaling.
    tabScaling = new QWidget;
    tabScaling->setObjectName("tabScaling");
    ctlPages->addTab(tabScaling, Tr("Scaling"));
    auto* scaling = new QGridLayout(tabScaling);
    QGroupBox* type = Group(tabScaling, "grpScaleType", Tr(" Scale Type "));
    auto* typeLayout = new QVBoxLayout(type);
    // The buttons share one parent, which makes them mutually exclusive. The clicked signal does
    // not fire on setChecked, so LoadFromObject has to call UpdateScaleEdits itself.
    const auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(Tr(caption), type);
        r->setObjectName(name);
        typeLayout->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this] {
            UpdateScaleEdits();
            if (!FLoading)
                Mark(mbScaleType);
        });
        return r;
    };
    rbtScreen = radio("rbtScreen", "&Screen");
    rbtEntryDataSeries = radio("rbtEntryDataSeries", "&Entry data series");
    rbtUserDefined = radio("rbtUserDefined", "&User defined");
    rbtSameAsSource = radio("rbtSameAsSource", "Sa&me as source");
    scaling->addWidget(type, 0, 0);
    QGroupBox* range = Group(tabScaling, "grpValuesRange", Tr(" Values Range "));
    auto* rangeLayout = new QGridLayout(range);
    // Each edit carries its own bit, captured by value because the lambda outlives this call.
    // Maximum and minimum are therefore written independently of each other.
    const auto spin = [&](const char* name, const char* caption, int row, uint8_t bit) {
        auto* e = new TQvSpinEdit(range);
        e->setObjectName(name);
        e->SetFormat("#,0.00####");
        auto* l = new QLabel(Tr(caption), range);
        l->setBuddy(e);
        rangeLayout->addWidget(l, row, 0);
        rangeLayout->addWidget(e, row, 1);
        connect(e, &TQvSpinEdit::OnChanged, this, [this, bit] {
            if (!FLoading)
                Mark(bit);
        });
        return e;
    };
    edtMaximum = spin("edtMaximum", "Ma&ximum:", 0, mbScaleMax);
    edtMinimum = spin("edtMinimum", "Mi&nimum:", 1, mbScaleMin);
    scaling->addWidget(range, 0, 1);
    QGroupBox* visibility = Group(tabScaling, "grpScaleVisibility", Tr(" Scale visibility "));
    auto* visibilityLayout = new QVBoxLayout(visibility);
    cmbScalePosition = new QComboBox(visibility);
    cmbScalePosition->setObjectName("cmbScalePosition");
    // The item order must follow TScalePosition: the index is cast straight to that enum when
    // applying, and the enum to the index when loading.
    for (const char* item : {"Left", "Right", "Both", "Automatic", "Same as source"})
        cmbScalePosition->addItem(Tr(item));
    visibilityLayout->addWidget(cmbScalePosition);
    // Connected after the items are added, because the first addItem moves the current index from
    // -1 to 0 and would otherwise count as an edit.
    connect(cmbScalePosition, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            Mark(mbScalePosition);
    });
    scaling->addWidget(visibility, 1, 0);
    QGroupBox* kind = Group(tabScaling, "grpScaleKind", Tr("Scale Kind"));
    auto* kindLayout = new QVBoxLayout(kind);
    cbxSemiLog = new QCheckBox(Tr("Semi-&Log scale"), kind);
    cbxSemiLog->setObjectName("cbxSemiLog");
    cbxCentralized = new QCheckBox(Tr("Centralized last bar"), kind);
    cbxCentralized->setObjectName("cbxCentralized");
    cbxCentralized->hide();
    kindLayout->addWidget(cbxSemiLog);
    kindLayout->addWidget(cbxCentralized);
    for (QCheckBox* c : {cbxSemiLog, cbxCentralized})
        connect(c, &QCheckBox::clicked, this, [this] {
            if (!FLoading)
                Mark(mbSemiLog);
        });
    scaling->addWidget(kind, 1, 1);
    scaling->setRowStretch(2, 1);

    // Position.
    tabPosition = new QWidget;
    tabPosition->setObjectName("tabPosition");
    ctlPages->addTab(tabPosition, Tr("Position"));
    auto* position = new QVBoxLayout(tabPosition);
    QGroupBox* subgraphs = Group(tabPosition, "grpSubgraphs", Tr(" Subgraphs "));
    auto* subgraphsLayout = new QVBoxLayout(subgraphs);
    lstWindows = new QListWidget(subgraphs);
    lstWindows->setObjectName("lstWindows");
    subgraphsLayout->addWidget(lstWindows);
    // The bit only makes the dialog count as modified; ApplyChanges takes the pane from the list's
    // current item without testing it.
    connect(lstWindows, &QListWidget::currentRowChanged, this, [this] {
        if (!FLoading)
            Mark(mbPane);
    });
    position->addWidget(subgraphs);

    ctlPages->setCurrentIndex(0);
}

TfrmBaseProperties::~TfrmBaseProperties() = default;

QString TfrmBaseProperties::Tr(const char* text) const
{
    return DialogText(FContext, text);
}

// Inserts a page at the given tab index; 0 puts it ahead of Scaling. Inserting before the current
// tab shifts that tab along, so the first tab is selected again to be the one the dialog opens on.
QWidget* TfrmBaseProperties::AddPage(int index, const char* name, const char* caption)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    ctlPages->insertTab(index, page, Tr(caption));
    ctlPages->setCurrentIndex(0);
    return page;
}

// Must be called from within a catch block, since it fetches the exception being handled through
// std::current_exception.
void TfrmBaseProperties::ShowError()
{
    // The input that cannot be applied is named to the user: by the
    // program's exception display, or over this dialog where none is
    // installed (the message would otherwise go to standard error only).
    const std::exception_ptr e = std::current_exception();
    if (HasExceptionHandler()) {
        HandleException(e);
        return;
    }
    QWidget* over = QApplication::activeModalWidget();
    QMessageBox::warning(over, over ? over->windowTitle() : QString(), QString::fromStdString(ExceptionMessage(e)));
}

// Replaces the whole mask rather than adding to it. The Apply button is refreshed only when the
// value really changes.
void TfrmBaseProperties::SetModified(uint8_t value)
{
    if (value == FModified)
        return;
    FModified = value;
    EnableApply();
}

void TfrmBaseProperties::EnableApply()
{
    btnApply->setEnabled(IsModified());
}

void TfrmBaseProperties::UpdateScaleEdits()
{
    edtMaximum->setEnabled(rbtUserDefined->isChecked());
    edtMinimum->setEnabled(rbtUserDefined->isChecked());
}

// Only checks the input. The values are written by Execute once exec has returned.
void TfrmBaseProperties::accept()
{
    try {
        Validate();
    } catch (...) {
        ShowError();
        return; // the dialog stays open with the input
    }
    QDialog::accept();
}

// Returns false only when the user cancels; changes already written with Apply stay in the object.
// With showDialog false the loaded values are applied without showing anything, unless that raises
// an Exception.
bool TfrmBaseProperties::Execute(TCustomChartGraphics* obj, bool showDialog)
{
    FObject = obj;
    if (!obj->Window()) {
        // A new object is applied on OK: there is nothing to apply before.
        btnApply->hide();
    }
    LoadFromObject();
    for (;;) {
        try {
            if (showDialog && exec() != QDialog::Accepted)
                return false;
            // Repeats the check made in accept, because a run without the dialog never passes
            // through there.
            Validate();
            // An object without a window goes on to ApplyChanges even when nothing was edited,
            // since that is where it gets its pane. The defaults box also forces the call.
            if (!IsModified() && FObject->Window() && !cbxUseAsDefaults->isChecked())
                return true;
            ApplyChanges(showDialog ? 1 : 0);
            return true;
        } catch (const Exception&) {
            // After an error the dialog is shown even if the caller asked for a silent run, so the
            // user can correct the values or cancel. Exceptions of other types leave Execute.
            ShowError();
            showDialog = true;
        }
    }
}

void TfrmBaseProperties::ApplyChanges(int)
{
    TCustomChartGraphics* obj = FObject;
    if (FModified & mbScaleMax)
        obj->SetScaleMax(edtMaximum->Value());
    if (FModified & mbScaleMin)
        obj->SetScaleMin(edtMinimum->Value());
    // A combo box with no selection reports -1, which max turns into the first position.
    if (FModified & mbScalePosition)
        obj->SetScalePosition(TScalePosition(std::max(0, cmbScalePosition->currentIndex())));
    if (FModified & mbScaleType) {
        TScaleType type = stScreen;
        if (rbtEntryDataSeries->isChecked())
            type = stDataSeties;
        else if (rbtUserDefined->isChecked())
            type = stManual;
        else if (rbtSameAsSource->isChecked())
            type = stAsSource;
        obj->SetScaleType(type);
    }
    if (FModified & mbSemiLog)
        obj->SetSemiLogScale(cbxSemiLog->isChecked());
    // The chosen pane: a pane of the chart, or a new one at the top or bottom.
    if (QListWidgetItem* item = lstWindows->currentItem(); item && obj->Chart()) {
        // For example, entry 1 adds a pane at the top, entry 0 one at the bottom, and any other
        // number is the address of an existing pane.
        const quintptr entry = item->data(Qt::UserRole).value<quintptr>();
        TChartWindow* pane = nullptr;
        if (entry == NewPaneTop)
            pane = obj->Chart()->AddWindow(true);
        else if (entry == NewPaneBottom)
            pane = obj->Chart()->AddWindow(false);
        else
            pane = reinterpret_cast<TChartWindow*>(entry);
        // Keeping the object's own pane selected causes no move.
        if (pane != obj->Window())
            obj->SetWindow(pane);
    }
    // The reload also rebuilds the pane list. A chosen "new" entry gives way to the pane just
    // created, so a second Apply does not add another one.
    LoadFromObject();
}

// Expects FObject to be set. The stored pane addresses are valid only while those panes exist, so
// the list is rebuilt on every load.
void TfrmBaseProperties::FillSubgraphList()
{
    lstWindows->clear();
    TCustomChartGraphics* obj = FObject;
    TOrvelChart* chart = obj->Chart();
    const int count = chart ? chart->GetWindowCount() : 0;
    const auto add = [this](const QString& text, quintptr entry) {
        auto* item = new QListWidgetItem(text, lstWindows);
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        return item;
    };
    if (count == 0) {
        lstWindows->setCurrentItem(add(Tr("New subgraph"), NewPaneBottom));
        return;
    }
    // An object alone in the top or bottom pane is not offered a new pane on that side, as the
    // move would gain nothing. With two panes and the object alone in the second, the list reads:
    // new on top, #1, #2.
    const auto onlyObjectOf = [obj](TChartWindow* pane) {
        return pane->GetGraphicsCount() == 1 && pane->GetGraphics(0) == obj;
    };
    if (!onlyObjectOf(chart->GetWindow(0)))
        add(Tr("New subgraph on top"), NewPaneTop);
    QListWidgetItem* selected = nullptr;
    for (int i = 0; i < count; ++i) {
        TChartWindow* pane = chart->GetWindow(i);
        QListWidgetItem* item = add(Tr("Subgraph #%1").arg(i + 1), reinterpret_cast<quintptr>(pane));
        if (pane == obj->Window())
            selected = item;
    }
    if (!onlyObjectOf(chart->GetWindow(count - 1)))
        add(Tr("New subgraph on bottom"), NewPaneBottom);
    // An object that is in no pane yet starts on the last entry.
    lstWindows->setCurrentItem(selected ? selected : lstWindows->item(lstWindows->count() - 1));
}

// Selects the entry holding this pane and leaves the selection alone if there is none. Outside
// loading, a change of row counts as an edit.
void TfrmBaseProperties::SelectPane(TChartWindow* pane)
{
    for (int i = 0; i < lstWindows->count(); ++i)
        if (lstWindows->item(i)->data(Qt::UserRole).value<quintptr>() == reinterpret_cast<quintptr>(pane)) {
            lstWindows->setCurrentRow(i);
            return;
        }
}

void TfrmBaseProperties::LoadFromObject()
{
    // The former value is restored at the end instead of false, so a load nested in another one
    // does not end the outer guard early.
    const bool wasLoading = FLoading;
    FLoading = true;
    TCustomChartGraphics* obj = FObject;
    FillSubgraphList();
    edtMaximum->SetValue(obj->ScaleMax());
    edtMinimum->SetValue(obj->ScaleMin());
    cmbScalePosition->setCurrentIndex(int(obj->ScalePosition()));
    switch (obj->ScaleType()) {
    case stScreen: rbtScreen->setChecked(true); break;
    case stDataSeties: rbtEntryDataSeries->setChecked(true); break;
    case stManual: rbtUserDefined->setChecked(true); break;
    case stAsSource: rbtSameAsSource->setChecked(true); break;
    }
    UpdateScaleEdits();
    cbxSemiLog->setChecked(obj->SemiLogScale());
    FLoading = wasLoading;
    // Comes last, so that the dialog starts out unmodified after each load.
    SetModified(0);
}
