#pragma once
// The page setup dialog: paper size and source, orientation and margins (in
// centimetres) of a printer component. Changes go to the printer at once,
// so that a preview follows them; Cancel puts back what the printer had.
#include "chartui/ChartMainWindow.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TQvPaperBinsCombo;
class TQvPapersCombo;
class TQvPrinter;
class TQvSpinEdit;

class TfrmPageSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPageSetup(QWidget* parent = nullptr);
    ~TfrmPageSetup() override;

    TQvPrinter* Printer() const;
    // Binds the dialog to printer and remembers its settings for Cancel.
    void SetPrinter(TQvPrinter* value);

    // Border, header, footer and colour of the printed pages.
    void SetPrintSettings(const TChartPrintSettings& settings);
    TChartPrintSettings PrintSettings() const;

    // Closing: Cancel restores the remembered settings, OK writes the four
    // margins to the printer.
    void done(int result) override;

private:
    void RefreshMargins();
    void OrientationClick(bool landscape);
    void MarginChanged(int index);

    QPointer<TQvPrinter> FPrinter;
    bool FUpdating = false;
    QTabWidget* pgcMain;
    TQvPapersCombo* cmbPaperSize;
    TQvPaperBinsCombo* cmbPaperSource;
    QRadioButton* rbtPortrait;
    QRadioButton* rbtLandscape;
    TQvSpinEdit* FMargins[4]; // edtLeft, edtTop, edtRight, edtBottom
    QCheckBox* cbxBorder;
    QLineEdit* edtHeader;
    QLineEdit* edtFooter;
    QRadioButton* rbtBlackWhite;
    QRadioButton* rbtColor;
};
