/*
 * Lets the user edit a study on a chart: its parameters, source series, line looks and alert mode.
 * Execute builds one editor per parameter, source slot and line of the study, and LoadFromObject
 * copies the study's state into them. User edits set bits in a mask, and ApplyChanges uses that
 * mask to decide which groups are written back. FLoading is raised while code fills the editors,
 * so that their change signals set no bits. The candlestick variant adds a page of checkable
 * patterns with its own changed flag, and ExecuteIndicatorProperties picks the dialog that fits
 * the study.
 */
#include "chartui/IndicatorProperties.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvSpinEdit.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/PropertyDialogKit.h"
#include "indicators/CandlePatterns.h"
#include "indicators/studies/CandlePatternIndicator.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/Exception.h"
#include "platform/Numeric.h"
#include "platform/Translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const Context = "TfrmIndicatorProperties";

// The display format of a double parameter: Digits zeros after the point,
// then "#" up to four places.
QString DoubleFormat(int digits)
{
    // A negative count is treated as 0. Digits 2 gives "#,0.00##" and digits 0 gives "#,0.####";
    // digits 5 gives "#,0.00000" with no "#", because max(4, 5) - 5 is 0.
    digits = std::max(digits, 0);
    return QStringLiteral("#,0.") + QString(digits, QLatin1Char('0')) +
           QString(std::max(4, digits) - digits, QLatin1Char('#'));
}

// The object behind the current row, or nullptr when no row is selected. The pointer travels as a
// quintptr in the item data, so it is good only as long as the chart object lives.
TCustomChartGraphics* SelectedObject(const QComboBox* list)
{
    return list->currentIndex() < 0 ? nullptr
                                    : reinterpret_cast<TCustomChartGraphics*>(list->currentData().value<quintptr>());
}

// Gives -1 when the object is not listed; passed to setCurrentIndex, that leaves the combo without
// a selection, which Validate later rejects. The parameter type makes a derived pointer convert to
// the base before it becomes a number, as it was when FillSourceList stored it.
int IndexOfObject(const QComboBox* list, const TCustomChartGraphics* obj)
{
    return list->findData(QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
}

} // namespace

TfrmIndicatorProperties::TfrmIndicatorProperties(QWidget* owner) : TfrmBaseProperties(owner, Context)
{
    setObjectName("frmIndicatorProperties");
    tabSettings = AddPage(0, "tabSettings", "Settings");
    auto* settings = new QVBoxLayout(tabSettings);
    grpParameters = new QGroupBox(Tr(" Parameters "), tabSettings);
    grpParameters->setObjectName("grpParameters");
    // The group stays empty until BuildParameters fetches this layout and casts it to QGridLayout,
    // so the layout type must not change here alone. The same holds for grpSources and
    // BuildSources.
    new QGridLayout(grpParameters);
    settings->addWidget(grpParameters);
    grpSources = new QGroupBox(Tr(" Source(s) "), tabSettings);
    grpSources->setObjectName("grpSources");
    new QGridLayout(grpSources);
    settings->addWidget(grpSources);
    settings->addStretch(1);

    tabStyle = AddPage(1, "tabStyle", "Style");
    auto* style = new QHBoxLayout(tabStyle);
    auto* elements = new QGroupBox(Tr(" Elements "), tabStyle);
    elements->setObjectName("grpElements");
    auto* elementsLayout = new QVBoxLayout(elements);
    lstElements = new QListWidget(elements);
    lstElements->setObjectName("lstElements");
    elementsLayout->addWidget(lstElements);
    style->addWidget(elements, 1);
    grpParams = new QGroupBox(Tr(" Parameters "), tabStyle);
    grpParams->setObjectName("grpParams");
    auto* params = new QGridLayout(grpParams);
    cmbColor = new TQvColorCombo(grpParams);
    cmbColor->setObjectName("cmbColor");
    cmbColor->SetCustomCaption(Tr("Custom color..."));
    cmbColor->SetCustomHint(Tr("Custom colors"));
    // The row index is used directly as the style value by ShowElement and StoreElement, so the
    // rows must follow the enum from 0 to cisInvisible. The weight combo is offset by one instead:
    // row 0 is weight 1.
    cmbStyle = new TDrawnCombo(grpParams, "cmbStyle", dlIndicatorStyle, int(cisInvisible) + 1);
    cmbWeight = new TDrawnCombo(grpParams, "cmbWeight", dlPenWidth, 5);
    int row = 0;
    for (auto [caption, editor] :
         {std::pair<const char*, QWidget*>{"&Color:", cmbColor}, {"&Style:", cmbStyle}, {"&Weight:", cmbWeight}}) {
        auto* l = new QLabel(Tr(caption), grpParams);
        l->setBuddy(editor);
        params->addWidget(l, row, 0);
        params->addWidget(editor, row++, 1);
    }
    params->setRowStretch(row, 1);
    style->addWidget(grpParams, 1);
    // The color, style and weight handlers record only that something changed. The values stay in
    // the editors until StoreElement collects them, on a change of row or on apply.
    connect(cmbColor, &TQvColorCombo::OnChanged, this, [this] {
        if (!FLoading)
            MarkIndicator(ibColor);
    });
    connect(cmbStyle, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            MarkIndicator(ibStyle);
    });
    connect(cmbWeight, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            MarkIndicator(ibWeight);
    });
    connect(lstElements, &QListWidget::currentRowChanged, this, [this](int row) {
        // The FLoading test also stops re-entry, because ShowElement itself sets the current row.
        // A negative row means that the list has no current item.
        if (FLoading || row < 0)
            return;
        // The store must come first: it files the editors' values under the row shown until now,
        // and ShowElement then overwrites both that index and the editors.
        StoreElement();
        ShowElement(row);
    });

    tabAlerts = AddPage(2, "tabAlerts", "Alerts");
    auto* alerts = new QVBoxLayout(tabAlerts);
    grpAlerts = new QGroupBox(Tr(" Conditions "), tabAlerts);
    grpAlerts->setObjectName("grpAlerts");
    auto* alertsLayout = new QVBoxLayout(grpAlerts);
    // The order is that of the TEventsMode values: LoadFromObject uses the mode as an index into
    // the buttons, and ApplyChanges casts the button index back to a mode.
    const char* const alertNames[] = {"rbtAlertDisabled", "rbtAlertIntrabar", "rbtAlertOnClose"};
    const char* const alertCaptions[] = {"Disabled", "Intrabar", "On Close"};
    for (int i = 0; i < 3; ++i) {
        FAlertButtons[i] = new QRadioButton(Tr(alertCaptions[i]), grpAlerts);
        FAlertButtons[i]->setObjectName(alertNames[i]);
        alertsLayout->addWidget(FAlertButtons[i]);
        connect(FAlertButtons[i], &QRadioButton::clicked, this, [this] {
            if (!FLoading)
                MarkIndicator(ibAlerts);
        });
    }
    alerts->addWidget(grpAlerts);
    grpSpecific = new QGroupBox(Tr("Specific"), tabAlerts);
    grpSpecific->setObjectName("grpSpecific");
    auto* specific = new QHBoxLayout(grpSpecific);
    edtMaxBarBack = new TQvSpinEdit(grpSpecific);
    edtMaxBarBack->setObjectName("edtMaxBarBack");
    edtMaxBarBack->SetFormat("#,0");
    edtMaxBarBack->SetIncrement(1);
    auto* l = new QLabel(Tr("Max Bars Back:"), grpSpecific);
    l->setBuddy(edtMaxBarBack);
    specific->addWidget(l);
    specific->addWidget(edtMaxBarBack);
    // Shares the parameter bit, since ApplyChanges writes this value together with the parameters.
    connect(edtMaxBarBack, &TQvSpinEdit::OnChanged, this, [this] {
        if (!FLoading)
            MarkIndicator(ibParameters);
    });
    // Hiding the group does not take its value out of use: LoadFromObject still fills the field
    // and ApplyChanges still compares it with the study.
    grpSpecific->hide();
    alerts->addWidget(grpSpecific);
    alerts->addStretch(1);
    ctlPages->setCurrentIndex(0);
}

TfrmIndicatorProperties::~TfrmIndicatorProperties() = default;

// Gives nullptr unless FObject is a study. The other methods use the result without a test, so
// they may run only after Execute has set FObject.
TChartIndicator* TfrmIndicatorProperties::Study() const
{
    return qobject_cast<TChartIndicator*>(FObject);
}

// An unchanged mask returns early, so EnableApply runs only when the set of pending changes
// differs.
void TfrmIndicatorProperties::SetIndicatorModified(uint8_t value)
{
    if (value == FIndicatorModified)
        return;
    FIndicatorModified = value;
    EnableApply();
}

// Bits add up: a color edit followed by a weight edit leaves both ibColor and ibWeight set.
// LoadFromObject puts the mask back to 0.
void TfrmIndicatorProperties::MarkIndicator(uint8_t bits)
{
    SetIndicatorModified(FIndicatorModified | bits);
}

bool TfrmIndicatorProperties::IsModified() const
{
    return TfrmBaseProperties::IsModified() || FIndicatorModified != 0;
}

// Checks the type, builds the widgets that depend on the study, and hands over to the base class.
// FObject must be set before the build steps, because they reach the study through Study().
bool TfrmIndicatorProperties::Execute(TCustomChartGraphics* obj, bool showDialog)
{
    auto* study = qobject_cast<TChartIndicator*>(obj);
    if (!study)
        throw Exception("The object is not a study");
    FObject = study;
    if (windowTitle().contains(QLatin1String("%s")))
        setWindowTitle(windowTitle().replace(QLatin1String("%s"), study->GetName()));
    // The editors are built once, from the first study given, and are later found by index. A
    // dialog object can therefore not be reused for a study with other parameters or sources.
    if (!FBuilt) {
        FBuilt = true;
        BuildParameters();
        BuildSources();
        for (int i = 0; i < study->GetLineCount(); ++i) {
            auto* item = new QListWidgetItem(study->GetLine(i)->DisplayName(), lstElements);
            // Row i, line i of the study and FElements[i] belong together. The record pushed here
            // is a placeholder that LoadFromObject fills.
            item->setData(Qt::UserRole, i);
            FElements.push_back({});
        }
        // With -1, StoreElement does nothing, so the still unset editors cannot overwrite a record
        // before ShowElement has run.
        FShownElement = -1;
        FLoading = true;
        edtMaxBarBack->SetValue(study->GetMaxBarsBack());
        FLoading = false;
        adjustSize();
    }
    return TfrmBaseProperties::Execute(obj, showDialog);
}

// Picks an editor by the parameter's class and appends it to FEditors at the parameter's index.
// LoadParameters and WriteParameters repeat this chain of casts and static_cast the editor
// accordingly, so a new parameter kind has to be added in all three places, in matching order.
void TfrmIndicatorProperties::BuildParameters()
{
    TChartIndicator* study = Study();
    auto* grid = static_cast<QGridLayout*>(grpParameters->layout());
    QString used;
    for (int i = 0; i < study->GetParamCount(); ++i) {
        TCustomIndicatorParam* p = study->GetParam(i);
        const QString caption = WithAccelerator(p->DisplayName(), used);
        const QString name = QStringLiteral("edtParam") + QString::number(i);
        QWidget* editor = nullptr;
        const auto changed = [this] {
            if (!FLoading)
                MarkIndicator(ibParameters);
        };
        if (auto* b = qobject_cast<TBooleanIndicatorParam*>(p)) {
            auto* c = new QCheckBox(caption, grpParameters);
            // Set before the signal is connected, so the initial state does not count as an edit.
            // The list branch adds its items before connecting for the same reason: the first item
            // added to an empty combo becomes current and emits the signal.
            c->setChecked(b->Value());
            connect(c, &QCheckBox::toggled, this, changed);
            // The check box carries its own caption, so it spans both columns and needs no label.
            grid->addWidget(c, i, 0, 1, 2);
            editor = c;
        } else {
            if (auto* list = qobject_cast<TListIndicatorParam*>(p)) {
                auto* c = new QComboBox(grpParameters);
                for (int k = 0; k < list->GetCount(); ++k)
                    c->addItem(list->GetItem(k));
                connect(c, &QComboBox::currentIndexChanged, this, changed);
                editor = c;
            } else if (auto* n = qobject_cast<TIntIndicatorParam*>(p)) {
                auto* e = new TQvSpinEdit(grpParameters);
                e->SetFormat("#,0");
                e->SetIncrement(n->Increment());
                e->SetMax(n->MaxValue());
                e->SetMin(n->MinValue());
                connect(e, &TQvSpinEdit::OnChanged, this, changed);
                editor = e;
            } else if (auto* d = qobject_cast<TDoubleIndicatorParam*>(p)) {
                auto* e = new TQvSpinEdit(grpParameters);
                e->SetFormat(DoubleFormat(d->Digits()));
                e->SetIncrement(d->Increment());
                e->SetMax(d->MaxValue());
                e->SetMin(d->MinValue());
                connect(e, &TQvSpinEdit::OnChanged, this, changed);
                editor = e;
            } else if (qobject_cast<TColorIndicatorParam*>(p)) {
                auto* c = new TQvColorCombo(grpParameters);
                c->SetOptions(cpShowCustom | cpShowDefault);
                c->SetCustomCaption(Tr("Custom color..."));
                connect(c, &TQvColorCombo::OnChanged, this, changed);
                editor = c;
            } else {
                // A parameter of any other class is shown as plain text. It still takes a place in
                // FEditors, which keeps the indexes aligned, and loading and writing pass over it.
                editor = new QLabel(p->ValueText(), grpParameters);
            }
            auto* label = new QLabel(caption + QLatin1Char(':'), grpParameters);
            label->setBuddy(editor);
            grid->addWidget(label, i, 0);
            editor->setFixedWidth(100);
            grid->addWidget(editor, i, 1);
        }
        editor->setObjectName(name);
        FEditors.push_back(editor);
    }
    grpParameters->setVisible(study->GetParamCount() > 0);
}

// Makes one combo per source slot but leaves them empty, as LoadFromObject fills them. Two slots
// get the labels "&1:" and "&2:", with Alt+1 and Alt+2 leading to the combos; a single slot gets
// no label and the full width.
void TfrmIndicatorProperties::BuildSources()
{
    TChartIndicator* study = Study();
    auto* grid = static_cast<QGridLayout*>(grpSources->layout());
    const int count = study->GetSourceCount();
    for (int i = 0; i < count; ++i) {
        auto* list = new QComboBox(grpSources);
        list->setObjectName(QStringLiteral("cmbSource") + QString::number(i));
        if (count > 1) {
            auto* label = new QLabel(QStringLiteral("&%1:").arg(i + 1), grpSources);
            label->setBuddy(list);
            grid->addWidget(label, i, 0);
            grid->addWidget(list, i, 1);
        } else {
            grid->addWidget(list, i, 0, 1, 2);
        }
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] {
            if (FLoading)
                return;
            MarkIndicator(ibSources);
            // For a study that follows its source's pane, a new choice also moves the pane
            // selection. A source that is in no pane leaves it as it is.
            TCustomChartGraphics* source = SelectedObject(list);
            if (Study()->UseSourceWindow() && source && source->Window())
                SelectPane(source->Window());
        });
        FSources.push_back(list);
    }
    grpSources->setVisible(count > 0);
}

// Offers the graphics of every pane that the study accepts, except the study itself, which must
// not become its own input. Without a chart the list stays empty. Call it with FLoading set, since
// clearing and filling a combo emit its change signal.
void TfrmIndicatorProperties::FillSourceList(QComboBox* list)
{
    list->clear();
    TChartIndicator* study = Study();
    TOrvelChart* chart = study->Chart();
    if (!chart)
        return;
    for (int w = 0; w < chart->GetWindowCount(); ++w) {
        TChartWindow* pane = chart->GetWindow(w);
        for (int g = 0; g < pane->GetGraphicsCount(); ++g) {
            TCustomChartGraphics* obj = pane->GetGraphics(g);
            if (obj != study && study->CanUseSource(obj))
                list->addItem(obj->GetCaption(), QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
        }
    }
}

// Expects BuildParameters to have run and FLoading to be set; otherwise each value set here would
// be marked as a user edit.
void TfrmIndicatorProperties::LoadParameters()
{
    TChartIndicator* study = Study();
    for (int i = 0; i < study->GetParamCount(); ++i) {
        TCustomIndicatorParam* p = study->GetParam(i);
        QWidget* editor = FEditors[size_t(i)];
        if (auto* b = qobject_cast<TBooleanIndicatorParam*>(p))
            static_cast<QCheckBox*>(editor)->setChecked(b->Value());
        else if (auto* list = qobject_cast<TListIndicatorParam*>(p))
            static_cast<QComboBox*>(editor)->setCurrentIndex(list->ItemIndex());
        else if (auto* n = qobject_cast<TIntIndicatorParam*>(p))
            static_cast<TQvSpinEdit*>(editor)->SetValue(n->Value());
        else if (auto* d = qobject_cast<TDoubleIndicatorParam*>(p))
            static_cast<TQvSpinEdit*>(editor)->SetValue(d->Value());
        else if (auto* c = qobject_cast<TColorIndicatorParam*>(p))
            static_cast<TQvColorCombo*>(editor)->SetValue(c->Value());
    }
}

void TfrmIndicatorProperties::WriteParameters()
{
    TChartIndicator* study = Study();
    for (int i = 0; i < study->GetParamCount(); ++i) {
        TCustomIndicatorParam* p = study->GetParam(i);
        QWidget* editor = FEditors[size_t(i)];
        if (auto* b = qobject_cast<TBooleanIndicatorParam*>(p))
            b->SetValue(static_cast<QCheckBox*>(editor)->isChecked());
        else if (auto* list = qobject_cast<TListIndicatorParam*>(p))
            list->SetItemIndex(static_cast<QComboBox*>(editor)->currentIndex());
        else if (auto* n = qobject_cast<TIntIndicatorParam*>(p))
            n->SetValue(static_cast<TQvSpinEdit*>(editor)->IntValue());
        else if (auto* d = qobject_cast<TDoubleIndicatorParam*>(p))
            d->SetValue(static_cast<TQvSpinEdit*>(editor)->Value());
        else if (auto* c = qobject_cast<TColorIndicatorParam*>(p))
            c->SetValue(static_cast<TQvColorCombo*>(editor)->Value());
    }
}

// Copies the editors into the record of the row on show; Editable is left alone, as no editor
// changes it. The range check also covers the -1 of "nothing shown".
void TfrmIndicatorProperties::StoreElement()
{
    if (FShownElement < 0 || FShownElement >= int(FElements.size()))
        return;
    TElementParams& e = FElements[size_t(FShownElement)];
    e.Color = cmbColor->Value();
    e.Style = uint8_t(std::max(0, cmbStyle->currentIndex()));
    // The reverse of ShowElement: row 2 is stored as weight 3. With no row selected, -1 is raised
    // to 0 and gives weight 1.
    e.Weight = uint8_t(std::max(0, cmbWeight->currentIndex()) + 1);
}

// An index outside the list, such as the -1 used for a study without lines, hides the editors. A
// line that is not editable can be selected, but its editors are hidden too.
void TfrmIndicatorProperties::ShowElement(int index)
{
    FShownElement = index;
    if (index < 0 || index >= int(FElements.size())) {
        grpParams->setVisible(false);
        return;
    }
    // The flag is saved rather than simply cleared at the end, because LoadFromObject calls this
    // in the middle of its own loading and must find the flag still set.
    const bool wasLoading = FLoading;
    FLoading = true; // showing an element changes no bit
    const TElementParams& e = FElements[size_t(index)];
    cmbColor->SetValue(e.Color);
    cmbStyle->setCurrentIndex(e.Style);
    // Weight 1 is row 0. The clamp keeps other values on a real row: weight 0 gives row 0, and
    // with five rows weight 9 gives row 4.
    cmbWeight->setCurrentIndex(std::clamp(int(e.Weight) - 1, 0, cmbWeight->count() - 1));
    grpParams->setVisible(e.Editable);
    lstElements->setCurrentRow(index);
    FLoading = wasLoading;
}

// Fills all pages from the study. A study without a window counts as new: it gets the stored
// defaults and a proposed pane. The defaults must be loaded first, since everything after reads
// from the study.
void TfrmIndicatorProperties::LoadFromObject()
{
    TChartIndicator* study = Study();
    const bool isNew = !study->Window();
    FLoading = true;
    if (isNew)
        dtmMain().LoadIndicatorDefaults(*study);
    // Sources: the study's own, else the price series, else the first entry
    // no earlier slot selects.
    TMainChart* main = study->Chart() ? study->Chart()->MainChart() : nullptr;
    for (size_t i = 0; i < FSources.size(); ++i) {
        QComboBox* list = FSources[i];
        FillSourceList(list);
        // Undoes the automatic selection of the first item, so a slot for which nothing suitable
        // is found stays visibly empty.
        list->setCurrentIndex(-1);
        // Looks at the selections of the slots before i, so the slots have to be filled in
        // ascending order. Example: with two slots, no sources set and the price series listed
        // first, slot 0 takes the price series and slot 1 the second entry. If there is no second
        // entry, slot 1 stays at -1.
        const auto usedEarlier = [&](const TCustomChartGraphics* obj) {
            for (size_t k = 0; k < i; ++k)
                if (SelectedObject(FSources[k]) == obj)
                    return true;
            return false;
        };
        if (TCustomChartGraphics* own = study->GetSource(int(i))) {
            list->setCurrentIndex(IndexOfObject(list, own));
        } else if (main && !usedEarlier(main)) {
            list->setCurrentIndex(IndexOfObject(list, main));
        } else {
            for (int k = 0; k < list->count(); ++k) {
                auto* obj = reinterpret_cast<TCustomChartGraphics*>(list->itemData(k).value<quintptr>());
                if (!usedEarlier(obj)) {
                    list->setCurrentIndex(k);
                    break;
                }
            }
        }
    }
    LoadParameters();
    edtMaxBarBack->SetValue(study->GetMaxBarsBack());
    TfrmBaseProperties::LoadFromObject();
    // Raised again so that the rest of the load is guarded whatever state the base call left the
    // flag in.
    FLoading = true;
    // Only a new study gets a pane proposed, which is that of its first source. Failing that, it
    // gets the pane of the price series along with that series' scale position. This follows the
    // base load so that the proposal is what remains selected.
    if (isNew && study->UseSourceWindow()) {
        TCustomChartGraphics* source = FSources.empty() ? nullptr : SelectedObject(FSources[0]);
        if (source && source->Window()) {
            SelectPane(source->Window());
        } else if (main) {
            SelectPane(main->Window());
            cmbScalePosition->setCurrentIndex(int(main->ScalePosition()));
        }
    }
    // Bounded by both counts, because FElements was sized when the dialog was built.
    for (int i = 0; i < study->GetLineCount() && i < int(FElements.size()); ++i) {
        const TCustomIndicatorLine* line = study->GetLine(i);
        FElements[size_t(i)] = {line->Color(), uint8_t(line->Style()), uint8_t(line->Weight()), line->Editable()};
    }
    // A reload keeps the row on show; the first load takes row 0, or -1 when the study has no
    // lines. The records must be filled before this call, which reads them.
    ShowElement(FShownElement >= 0 ? FShownElement : (FElements.empty() ? -1 : 0));
    // Keeps the index within the three buttons: a mode value of 5 would select the last one.
    const int mode = std::clamp(int(study->GetEventsMode()), 0, 2);
    FAlertButtons[mode]->setChecked(true);
    FLoading = false;
    // Comes last, so that a freshly loaded dialog starts with no pending changes.
    SetIndicatorModified(0);
}

// Stops at the first source slot without a selection: it brings up the Settings page, puts the
// focus on that combo and throws, so the user sees what to fill in.
void TfrmIndicatorProperties::Validate()
{
    TfrmBaseProperties::Validate();
    for (QComboBox* list : FSources)
        if (list->currentIndex() < 0) {
            ctlPages->setCurrentIndex(0);
            list->setFocus();
            throw Exception(Tr("Source symbol or indicator not defined").toStdString());
        }
}

void TfrmIndicatorProperties::ApplyChanges(int flag)
{
    TChartIndicator* study = Study();
    const bool isNew = !study->Window();
    // The mask and isNew are read up front, because the alert decision below must rest on the
    // state before the study was changed and the base class applied its part.
    const uint8_t bits = FIndicatorModified;
    // A new study gets its parameters and sources written even when no bit is set, since the
    // values proposed in the editors may never have been touched.
    if ((bits & ibParameters) || isNew) {
        const int maxBarsBack = edtMaxBarBack->IntValue();
        if (maxBarsBack != study->GetMaxBarsBack())
            study->SetMaxBarsBack(maxBarsBack);
        WriteParameters();
    }
    // Edits to the row on show exist only in the editors until now; without this call the loop
    // below would write that line's old values.
    StoreElement();
    // The bits do not say which line was edited, so one of them is enough to write every line.
    if (bits & (ibColor | ibStyle | ibWeight))
        for (int i = 0; i < study->GetLineCount() && i < int(FElements.size()); ++i) {
            TCustomIndicatorLine* line = study->GetLine(i);
            const TElementParams& e = FElements[size_t(i)];
            line->SetColor(e.Color);
            line->SetStyle(TChartIndicatorStyle(e.Style));
            line->SetWeight(e.Weight);
        }
    // A slot whose source is unchanged is skipped, so SetSource is called only for a real
    // difference.
    if ((bits & ibSources) || isNew)
        for (size_t i = 0; i < FSources.size(); ++i)
            if (TCustomChartGraphics* source = SelectedObject(FSources[i]); source != study->GetSource(int(i)))
                study->SetSource(int(i), source);
    if (bits & ibAlerts) {
        for (int i = 0; i < 3; ++i)
            if (FAlertButtons[i]->isChecked())
                study->StoreEventsMode(TEventsMode(i));
    }
    // True when something changed but the alert mode did not: ibColor alone gives true, ibColor
    // with ibAlerts gives false.
    const bool alertTest = bits != 0 && !(bits & ibAlerts);
    TfrmBaseProperties::ApplyChanges(flag);
    // The window is asked for again here rather than remembered from isNew, as a new study had
    // none at that point.
    if (TChartWindow* pane = study->Window())
        pane->Invalidate();
    // Must follow all the writes above, so that the stored defaults hold the values just applied.
    if (cbxUseAsDefaults->isChecked())
        dtmMain().SaveIndicatorDefaults(*study);
    if (alertTest && study->GetEventsMode() != emDisabled && study->Chart())
        if (TMainChart* main = study->Chart()->MainChart())
            main->CheckCrossAlerts(1, study);
}

// ---- candlestick patterns

TfrmCSPatternProperties::TfrmCSPatternProperties(QWidget* owner) : TfrmIndicatorProperties(owner)
{
    setObjectName("frmCSPatternProperties");
    setWindowTitle(Tr("Pattern Properties"));
    QWidget* page = AddPage(ctlPages->count() - 2, "tabFilter", "Filter");
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(Tr("Pattern"), page);
    group->setObjectName("grpPattern");
    auto* groupLayout = new QVBoxLayout(group);
    cbxFilter = new QListWidget(group);
    cbxFilter->setObjectName("cbxFilter");
    groupLayout->addWidget(cbxFilter);
    layout->addWidget(group);
    // The filter has its own flag instead of a bit in the mask, and IsModified combines the two.
    connect(cbxFilter, &QListWidget::itemChanged, this, [this] {
        if (FLoading)
            return;
        FFilterChanged = true;
        EnableApply();
    });
}

bool TfrmCSPatternProperties::IsModified() const
{
    return TfrmIndicatorProperties::IsModified() || FFilterChanged;
}

// Fills the filter page before the parent runs. Row i stands for pattern i, which ApplyChanges
// relies on when it reads the checks back, so the list must not be sorted or filtered.
bool TfrmCSPatternProperties::Execute(TCustomChartGraphics* obj, bool showDialog)
{
    auto* study = qobject_cast<TCSPatternIndicator*>(obj);
    if (!study)
        throw Exception("The object is not a candlestick pattern study");
    // The items are already in the list when their flags and check state are set, so itemChanged
    // fires; without the guard the filter would count as changed at once.
    FLoading = true;
    cbxFilter->clear();
    for (int i = 0; i < CandlePatternCount; ++i) {
        // The row is the pattern's name: between the first ";" and the
        // first line break of its (translated) text.
        const QString text = TranslateText("CandlePatterns", CandlePatternText(i).c_str());
        // Example: in "12;Doji", a line break and more text, from is 3 and to is 7, which gives
        // "Doji". Without a ";" indexOf returns -1 and the name starts at 0; without a line break
        // it runs to the end.
        const int from = text.indexOf(QLatin1Char(';')) + 1;
        int to = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")), from);
        if (to < 0)
            to = int(text.size());
        auto* item = new QListWidgetItem(text.mid(from, to - from), cbxFilter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(study->VisiblePatterns().Contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    FLoading = false;
    return TfrmIndicatorProperties::Execute(obj, showDialog);
}

void TfrmCSPatternProperties::ApplyChanges(int flag)
{
    // The patterns go first, so that "Use As Default" stores them too.
    if (FFilterChanged) {
        // Starts empty and takes in the checked rows, so an unchecked pattern is dropped simply by
        // not being included.
        TCandlePatternSet set;
        for (int i = 0; i < cbxFilter->count() && i < CandlePatternCount; ++i)
            if (cbxFilter->item(i)->checkState() == Qt::Checked)
                set.Include(i);
        // The unchecked cast relies on Execute having refused any other kind of study.
        static_cast<TCSPatternIndicator*>(FObject)->SetVisiblePatterns(set);
    }
    FFilterChanged = false;
    TfrmIndicatorProperties::ApplyChanges(flag);
    // Clearing FFilterChanged does not itself refresh the Apply button, and SetIndicatorModified
    // does so only when the mask changes, hence the explicit call.
    EnableApply();
}

bool ExecuteIndicatorProperties(TChartIndicator* study, bool showDialog, QWidget* owner)
{
    // The pattern study is tested first because it is also a TChartIndicator and would otherwise
    // get the general dialog, without the filter page. Each call uses a fresh dialog, which suits
    // the editors being built for one study.
    if (qobject_cast<TCSPatternIndicator*>(study)) {
        TfrmCSPatternProperties dialog(owner);
        return dialog.Execute(study, showDialog);
    }
    TfrmIndicatorProperties dialog(owner);
    return dialog.Execute(study, showDialog);
}
