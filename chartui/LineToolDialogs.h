/*
 * Declares dialogs that each edit one kind of drawing tool and track edits in a mask of property
 * bits. LoadControls brings the tool's state into the controls, and WriteSettings takes back the
 * properties whose bits it is given. The trend line and text dialogs also override UpdateStates,
 * while the two plain lines leave it to the frame. AlertBit tells the frame which bit stands for
 * the alerts.
 */
#pragma once
// The property dialogs of the trend line, the text, and the horizontal and
// vertical lines, on the frame of ToolProperties.h. Each names its modified
// bits and writes them in the order its enumeration lists them.
#include "chartui/ToolProperties.h"

class QPlainTextEdit;
class QTableWidget;
class TQvFontCombo;

class TfrmTrendLineProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    // The sixteen bits fill uint16_t completely, so one more property would need a wider mask here
    // and in WriteSettings. A change of colour and weight, for example, gives 0x0400 | 0x1000 =
    // 0x1400.
    enum : uint16_t {
        tbSnapToPrice = 0x0001,
        tbPreserveAngles = 0x0002,
        tbMethod = 0x0004,
        tbFixedField = 0x0008,
        tbRegressionField = 0x0010,
        tbAngle = 0x0020,
        tbRise = 0x0040,
        tbRun = 0x0080,
        tbPoints = 0x0100,
        tbSource = 0x0200,
        tbColor = 0x0400,
        tbStyle = 0x0800,
        tbWeight = 0x1000,
        tbExtendLeft = 0x2000,
        tbExtendRight = 0x4000,
        tbAlerts = 0x8000,
    };
    explicit TfrmTrendLineProperties(QWidget* owner = nullptr);

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    void UpdateStates() override;
    uint16_t AlertBit() const override { return tbAlerts; }

private:
    int CheckedMethod() const;

    QCheckBox* cbxPreserveAngles;
    // The braces start these six pointers as null; the other pointers of the class have no defined
    // value until the constructor sets them.
    std::array<QRadioButton*, 6> FMethods{};
    QComboBox* cmbFixedPrice;
    QComboBox* cmbRegressionField;
    TQvSpinEdit* edtAngle;
    TQvSpinEdit* edtRise;
    TQvSpinEdit* edtRun;
    QCheckBox* cbxExtendLeft;
    QCheckBox* cbxExtendRight;
};

class TfrmTextProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    // There is no alert bit here and AlertBit is not overridden, so the frame's own answer holds
    // for this dialog. The bits 0x2000 to 0x8000 are free.
    enum : uint16_t {
        xbText = 0x0001,
        xbAlignment = 0x0002,
        xbFont = 0x0004,
        xbFillColor = 0x0008,
        xbFrame = 0x0010,
        xbColor = 0x0020,
        xbStyle = 0x0040,
        xbWeight = 0x0080,
        xbSymbol = 0x0100,
        xbSymbolSize = 0x0200,
        xbSymbolColor = 0x0400,
        xbSymbolPosition = 0x0800,
        xbSource = 0x1000,
    };
    explicit TfrmTextProperties(QWidget* owner = nullptr);

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    void UpdateStates() override;

private:
    QPlainTextEdit* edtText;
    QCheckBox* cbxSymbol;
    QTableWidget* lstSymbols;
    QComboBox* cmbPosition;
    TQvFontCombo* cmbFont;
    QComboBox* cmbSize;
    TQvColorCombo* cmbFontColor;
    QComboBox* cmbFontStyle;
    TQvColorCombo* cmbSymbolColor;
    QComboBox* cmbSymbolSize;
    TQvColorCombo* cmbBackColor;
    QComboBox* cmbAlignment;
    QCheckBox* cbxFrame;
};

class TfrmHLineProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    enum : uint8_t {
        hbValue = 0x01,
        hbSource = 0x02,
        hbColor = 0x04,
        hbStyle = 0x08,
        hbWeight = 0x10,
        hbAlerts = 0x20,
    };
    explicit TfrmHLineProperties(QWidget* owner = nullptr);

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    uint16_t AlertBit() const override { return hbAlerts; }
};

// The vertical line's dialog, the base of the time cycles' dialogs: its
// "Alerts" page is hidden here and shown by the cycles.
class TfrmVLineProperties : public TfrmToolProperties {
    Q_OBJECT
public:
    // Seven bits are taken; 0x80 is the last one that fits uint8_t.
    enum : uint8_t {
        vbAllWindows = 0x01,
        vbDate = 0x02,
        vbColor = 0x04,
        vbStyle = 0x08,
        vbWeight = 0x10,
        vbAlerts = 0x20,
        vbBarsBefore = 0x40,
    };
    // The three strings let a derived dialog pass its own names and caption through; the defaults
    // serve the plain vertical line.
    explicit TfrmVLineProperties(QWidget* owner = nullptr, const char* context = "TfrmVLineProperties",
                                 const char* name = "frmVLineProperties",
                                 const char* caption = "Vertical Line Properties");

protected:
    void WriteSettings(uint16_t bits) override;
    void LoadControls() override;
    uint16_t AlertBit() const override { return vbAlerts; }

    // Protected rather than private, so that derived dialogs can reach the page and the groups.
    QWidget* tabAlerts;
    QGroupBox* grpOptions;
    QGroupBox* grpPosition;
    QCheckBox* cbxDrawInAllWindows;
    TQvSpinEdit* edtBarsBefore;
};
