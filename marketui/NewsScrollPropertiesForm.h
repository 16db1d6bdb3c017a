#pragma once
// "News Ticker Properties": the ticker's colours, font, mode and speed on a
// working copy, with a live example strip that gets a sample headline now
// and then. OK and Apply hand the copy to the owning frame; Cancel leaves
// the frame as it was.
#include "marketui/NewsScrollForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTimer;
class TQvColorCombo;
class TXvScrollLabel;

class TNewsScrollPropertiesForm : public QDialog {
    Q_OBJECT
public:
    TNewsScrollPropertiesForm(QWidget* owner, const TNewsScrollAttributes& attributes);
    ~TNewsScrollPropertiesForm() override;

    const TNewsScrollAttributes& Attributes() const { return FAttributes; }
    bool Modified() const { return FModified; }
    TXvScrollLabel& Example() const { return *FExample; }
    TQvColorCombo* BkgColor() const { return cmbBkgColor; }
    TQvColorCombo* HeadlineColor() const { return cmbHeadlineColor; }
    QComboBox* ScrollMode() const { return cmbScrollMode; }
    QSpinBox* Speed() const { return edtSpeed; }
    QPushButton* ApplyButton() const { return btnApply; }
    QCheckBox* UseAsDefault() const { return chkDefault; }

    void SetBkgColor(TColor color);
    void SetHeadlineColor(TColor color);
    void SetFont(const QFont& font);
    void SetScrollMode(int index);
    void SetSpeed(int speed);
    // The frame that owns the dialog takes the working copy; with "Use as
    // default" it also becomes the defaults of new tickers (as on OK).
    void ApplySettings();
    void AddSampleHeadline();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetModified(bool modified);
    void KeepAsDefault();

    TNewsScrollAttributes FAttributes;
    TQvColorCombo* cmbBkgColor;
    TQvColorCombo* cmbHeadlineColor;
    QComboBox* cmbScrollMode;
    QSpinBox* edtSpeed;
    TXvScrollLabel* FExample;
    QCheckBox* chkDefault;
    QPushButton* btnApply;
    QTimer* Timer1;
    bool FModified = false;
    bool FUpdating = false;
};
