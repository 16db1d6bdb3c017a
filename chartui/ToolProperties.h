#pragma once
// The frame of the drawing tools' property dialogs: pages over a bottom row
// of "Use As Default", OK, Cancel, Apply and Help, the controls that recur
// (snap-to source, colour, style, weight, alert conditions, node dates and
// values), and one protocol shared by every tool dialog:
//
// - LoadFromTool fills every control from the tool, refreshes the enabled
//   states and clears the modified bits;
// - a control's change sets its bit; Apply is enabled exactly while
//   IsModified;
// - ApplyChanges writes only the settings whose bit is set, in the dialog's
//   order, loads the dialog again, stores the tool as its class's default
//   when "Use As Default" is checked, and runs the tool's cross-alert test
//   when the tool was reshaped (not for a change of the alert condition
//   alone, which the tool tests itself).
//
// Nothing reaches the tool before OK or Apply, so Cancel leaves it as it is.
// A derived dialog keeps a second, 8-bit set for its own controls, written
// before the base dialog's settings; its bits never count for the
// cross-alert test.
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TCustomChartTool;
class TDrawnCombo;
class TQvColorCombo;
class TQvSpinEdit;

class TfrmToolProperties : public QDialog {
    Q_OBJECT
public:
    TfrmToolProperties(QWidget* owner, const char* context, const char* name, const char* caption);
    ~TfrmToolProperties() override;

    // Loads tool; when showModal, shows the dialog and answers false unless
    // it closed with OK. Writes nothing when nothing was touched and "Use As
    // Default" is unchecked; otherwise applies.
    virtual bool Execute(TCustomChartTool* tool, bool showModal);
    virtual void ApplyChanges();
    virtual void EnableApply();
    virtual bool IsModified() const { return FModified != 0 || FOwnModified != 0; }
    virtual void LoadFromTool();

    TCustomChartTool* Tool() const { return FTool; }
    uint16_t Modified() const { return FModified; }
    void SetModified(uint16_t value);
    void Mark(uint16_t bits) { SetModified(FModified | bits); }
    uint8_t OwnModified() const { return FOwnModified; }
    void SetOwnModified(uint8_t value);
    void MarkOwn(uint8_t bits) { SetOwnModified(FOwnModified | bits); }
    QTabWidget* Pages() const { return ctlPages; }
    QCheckBox* UseAsDefaults() const { return cbxUseAsDefaults; }

protected:
    // The dialog's writes of bits into the tool, in its order.
    virtual void WriteSettings(uint16_t bits) = 0;
    // A derived dialog's own bits, written first.
    virtual void WriteOwnSettings(uint8_t bits) { (void)bits; }
    // Fills the controls from the tool (changes mark nothing meanwhile).
    virtual void LoadControls();
    // The enabled states of dependent controls.
    virtual void UpdateStates();
    // The bit of the alert conditions; 0 when the dialog has none.
    virtual uint16_t AlertBit() const { return 0; }

    QString Tr(const char* text) const;
    QWidget* AddPage(const char* name, const char* caption);
    QGroupBox* AddGroup(QWidget* parent, const char* name, const char* title);
    // Changes of these controls set bit (own: in the derived set) and
    // refresh the enabled states.
    QCheckBox* AddCheck(QWidget* parent, const char* name, const char* caption, uint16_t bit, bool own = false);
    QRadioButton* AddRadio(QWidget* parent, const char* name, const char* caption, uint16_t bit, bool own = false);
    TQvColorCombo* AddColor(QWidget* parent, const char* name, uint16_t bit);
    TQvSpinEdit* AddSpin(QWidget* parent, const char* name, const char* format, double step, double min, double max,
                         uint16_t bit, bool own = false);
    // Puts widget into container's column, above its closing stretch.
    static void AddToColumn(QWidget* container, QWidget* widget);
    // A group of check boxes one under another; each box is stored where
    // its entry points.
    struct TCheckEntry {
        QCheckBox** Box;
        const char* Name;
        const char* Caption;
        uint16_t Bit;
    };
    QGroupBox* AddCheckGroup(QWidget* parent, const char* name, const char* title,
                             std::initializer_list<TCheckEntry> checks);
    // The pages that recur: "Position" (" Snap To " above " Points "),
    // "Style" (" Parameters " with colour, style and weight; its grid is
    // returned for further rows) and "Alerts" (the conditions alone). Each
    // page's column ends in a stretch (see AddToColumn).
    QWidget* AddPositionPage(uint16_t sourceBit, std::initializer_list<const char*> rows, bool withValues,
                             uint16_t pointsBit);
    QGridLayout* AddStylePage(uint16_t colorBit, uint16_t styleBit, uint16_t weightBit);
    QWidget* AddAlertsPage(uint16_t bit, bool own = false);
    QComboBox* AddList(QWidget* parent, const char* name, std::initializer_list<const char*> items, uint16_t bit);
    // The recurring controls, kept in the members below.
    QGroupBox* AddSourceGroup(QWidget* parent, uint16_t bit);
    // cmbColor, cmbStyle, cmbWeight as rows of grid from row on.
    void AddLineControls(QGridLayout* grid, int row, uint16_t colorBit, uint16_t styleBit, uint16_t weightBit);
    QGroupBox* AddAlertGroup(QWidget* parent, uint16_t bit, bool own = false);
    // " Points ": a row per node caption with its date picker and, when
    // withValues, its value edit under the column heads.
    QGroupBox* AddPointsGroup(QWidget* parent, const char* title, std::initializer_list<const char*> rows,
                              bool withValues, uint16_t bit);

    // Loading and writing of the recurring controls (those the dialog has).
    void LoadSource();
    void WriteSource();
    void LoadLine();
    void WriteColor();
    void WriteStyle();
    void WriteWeight();
    void LoadAlerts();
    void WriteAlerts();
    // The pickers show a time of day when a node date carries one (node 0
    // alone when firstNodeOnly).
    void LoadPoints(bool firstNodeOnly = false);
    // The dates and values of every node that has a picker or an edit, then the
    // tool's node rules once.
    void WritePoints();
    // The value edits are enabled while "&Snap To Price" is unchecked.
    void UpdateValueStates();
    // The cross-alert test of the tool's series for this tool, at a new
    // period, when the tool's alerts are on.
    void RunCrossAlertTest();

    bool FLoading = false;
    QTabWidget* ctlPages;
    QCheckBox* cbxUseAsDefaults;
    QPushButton* btnOk;
    QPushButton* btnApply;
    QComboBox* cmbSource = nullptr;
    TQvColorCombo* cmbColor = nullptr;
    TDrawnCombo* cmbStyle = nullptr;
    TDrawnCombo* cmbWeight = nullptr;
    QGroupBox* grpAlerts = nullptr;
    std::array<QRadioButton*, 3> FAlertButtons{};
    std::array<QDateTimeEdit*, 2> FDates{};
    std::array<QLabel*, 2> FDateLabels{};
    std::array<TQvSpinEdit*, 2> FValues{};
    QLabel* lblValue = nullptr;
    QCheckBox* cbxSnapToPrice = nullptr;

private:
    const char* FContext;
    TCustomChartTool* FTool = nullptr;
    uint16_t FModified = 0;
    uint8_t FOwnModified = 0;
};

// The dialog of the tool's class, owned by the caller; nil for a class
// without one.
std::unique_ptr<TfrmToolProperties> CreateToolProperties(const TCustomChartTool& tool, QWidget* owner = nullptr);
// Runs the dialog of the tool's class; false when cancelled or when the
// class has none.
bool ExecuteToolProperties(TCustomChartTool* tool, bool showModal, QWidget* owner = nullptr);
// Whether the tool's class has a dialog.
bool HasToolProperties(const TCustomChartTool& tool);
