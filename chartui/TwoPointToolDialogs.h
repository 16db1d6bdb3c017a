#pragma once
// The property dialogs of the tools defined by two points: the base dialog
// with its ordered list of percentage levels (each with its colour), and
// the rectangle and ellipse dialogs, which hide the levels and show the
// fill.
#include "chartui/ToolProperties.h"
#include "platform/Colors.h"

#include <functional>
#include <vector>

class QListWidget;

class TfrmTwoPointsProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    enum : uint16_t {
        pbSnapToPrice = 0x0001,
        pbHideLine = 0x0002,
        pbLevels = 0x0004,
        pbPoints = 0x0008,
        pbSource = 0x0010,
        pbColor = 0x0020,
        pbStyle = 0x0040,
        pbWeight = 0x0080,
        pbFill = 0x0100,
        pbAlerts = 0x0200,
    };
    // A level of the list: its percentage as the tool keeps it (a round
    // trip through the dialog changes no level) and its colour (clDefault:
    // the tool's colour).
    struct TLevel {
        double Percent;
        TColor Color;
    };

    explicit TfrmTwoPointsProperties(QWidget* owner = nullptr, const char* context = "TfrmTwoPointsProperties",
                                     const char* name = "frmTwoPointsProperties", const char* caption = " Properties");

    const std::vector<TLevel>& Levels() const { return FLevels; }
    // "A&ppend": the value of edtPercent at its place in the ascending list
    // (an equal percentage is only selected), with the colour of cbxColor.
    void AppendLevel();
    // "&Delete": the selected level; the one after it is selected.
    void DeleteLevel();
    // "&Replace": delete, then append.
    void ReplaceLevel();

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    void UpdateStates() override;
    uint16_t AlertBit() const override { return pbAlerts; }

    QWidget* tabAlerts;
    QGroupBox* grpPercents;
    // " Options ": derived dialogs add their check boxes here.
    QGroupBox* grpOptions;
    QCheckBox* cbxHideLine;
    TQvColorCombo* cmbFill;
    QLabel* lblFill;

private:
    void ShowLevel(int index);
    // List changes made by the buttons leave the edited value and colour as
    // they are: only the user's selection shows a level.
    void ChangeList(const std::function<void()>& change);

    std::vector<TLevel> FLevels;
    bool FListChanging = false;
    QListWidget* lstPercents;
    TQvSpinEdit* edtPercent;
    TQvColorCombo* cbxColor;
    QPushButton* btnAppend;
    QPushButton* btnDelete;
    QPushButton* btnReplace;
};

class TfrmRectangleProperties : public TfrmTwoPointsProperties {
    Q_OBJECT
public:
    explicit TfrmRectangleProperties(QWidget* owner = nullptr, const char* context = "TfrmRectangleProperties",
                                     const char* name = "frmRectangleProperties",
                                     const char* caption = "Rectangle Properties");
};

class TfrmEllipseProperties : public TfrmRectangleProperties {
    Q_OBJECT
public:
    explicit TfrmEllipseProperties(QWidget* owner = nullptr);
};
