#pragma once
// The base of the property dialogs of plotted chart objects (price series
// and studies): the object's value scale ("Scaling") and its pane
// ("Position"), a set of modified bits that says what the user touched, and
// the run of the dialog, shown or silent.
//
// The protocol every derived dialog keeps: LoadFromObject fills the controls
// from the object and clears the bits; a control's change sets its bit; Apply
// is enabled exactly while IsModified; ApplyChanges writes only the settings
// whose bit is set, moves the object to the chosen pane and loads the dialog
// again. Execute applies nothing when nothing was touched, the object is
// already in a pane and "Use As Default" is unchecked.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QComboBox;
class QVBoxLayout;
class TChartWindow;
class TCustomChartGraphics;
class TQvSpinEdit;

class TfrmBaseProperties : public QDialog {
    Q_OBJECT
public:
    // Modified bits of the base pages.
    enum : uint8_t {
        mbScaleMax = 0x01,
        mbScaleMin = 0x02,
        mbScalePosition = 0x04,
        mbScaleType = 0x08,
        mbSemiLog = 0x10,
        mbPane = 0x20,
    };

    explicit TfrmBaseProperties(QWidget* owner = nullptr, const char* context = "TfrmBaseProperties");
    ~TfrmBaseProperties() override;

    // The edited object, set without loading.
    void SetObject(TCustomChartGraphics* obj) { FObject = obj; }
    TCustomChartGraphics* Object() const { return FObject; }

    // Loads obj, shows the dialog (or validates silently when !showDialog;
    // a failed check shows it), then applies when anything was touched, the
    // object is new or "Use As Default" is checked. False when cancelled. An
    // exception while validating or applying is shown and the dialog is
    // shown again with the input kept.
    virtual bool Execute(TCustomChartGraphics* obj, bool showDialog);
    // Writes the touched settings (flag: the dialog was shown, 1 from Apply).
    virtual void ApplyChanges(int flag);
    // Raises when the input cannot be applied.
    virtual void Validate() {}
    virtual void EnableApply();
    virtual bool IsModified() const { return FModified != 0; }
    virtual void LoadFromObject();

    uint8_t Modified() const { return FModified; }
    void SetModified(uint8_t value);
    void Mark(uint8_t bits) { SetModified(FModified | bits); }
    // While the controls are filled from the object, changes mark nothing.
    bool Loading() const { return FLoading; }

    QTabWidget* Pages() const { return ctlPages; }
    QCheckBox* UseAsDefaults() const { return cbxUseAsDefaults; }
    QListWidget* Subgraphs() const { return lstWindows; }
    // Selects the subgraph entry of pane (nothing when it is not listed).
    void SelectPane(TChartWindow* pane);
    QComboBox* ScalePositionList() const { return cmbScalePosition; }

protected:
    void accept() override;
    // A page inserted before "Scaling" (derived dialogs add theirs in front).
    QWidget* AddPage(int index, const char* name, const char* caption);
    QString Tr(const char* text) const;
    // Shows an exception of a check or of applying.
    static void ShowError();

    const char* FContext;
    TCustomChartGraphics* FObject = nullptr;
    QTabWidget* ctlPages;
    QWidget* tabScaling;
    QWidget* tabPosition;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnApply;
    QPushButton* btnHelp;
    QCheckBox* cbxUseAsDefaults;
    QRadioButton* rbtScreen;
    QRadioButton* rbtEntryDataSeries;
    QRadioButton* rbtUserDefined;
    QRadioButton* rbtSameAsSource;
    TQvSpinEdit* edtMaximum;
    TQvSpinEdit* edtMinimum;
    QComboBox* cmbScalePosition;
    QCheckBox* cbxSemiLog;
    QCheckBox* cbxCentralized;
    QListWidget* lstWindows;
    bool FLoading = false;

private:
    void FillSubgraphList();
    void UpdateScaleEdits();
    uint8_t FModified = 0;
};
