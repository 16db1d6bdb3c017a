#pragma once
// The visible side of the printing kit: the print setup dialog the printer
// component shows before printing, the paper-size and paper-source combos a
// page-setup window binds to a printer, and the print preview control.
#include "base/controls/QvComboBox.h"
#include "base/controls/QvPrinter.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TQvImageList;
class TQvSpinEdit;

class TQvPrintSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQvPrintSetupDialog(QWidget* parent = nullptr);
    ~TQvPrintSetupDialog() override;

    // Fills the form from the printer; raises "No printers are installed on
    // this computer" when the system has none.
    void InitDialog(TQvPrinter* printer);
    // With the result Accepted, stores the choices in the printer.
    void FormClose(int result);

    // Handlers of the form.
    void cbxPrintersChange();
    void btnPropertiesClick();
    void rbtAllClick();
    void chbCollateClick();
    void sedFromGetText();
    void sedCopiesCountChanged();
    void btnOptionsClick();

private:
    QPointer<TQvPrinter> FPrinter;
    std::unique_ptr<TQvImageList> FPrinterImages;
    bool FForceChange = false;
    TQvComboBox* cbxPrinters;
    QLabel *lblStateText, *lblTypeText, *lblPortText, *lblNotesText;
    QPushButton *btnProperties, *btnOptions, *btnOK, *btnCancel;
    QCheckBox *chbPrintToFile, *chbCollate;
    QRadioButton *rbtAll, *rbtCurrent, *rbtSelection, *rbtRange;
    TQvSpinEdit *sedFrom, *sedTo, *sedCopiesCount;
    QLabel *lblTo, *lblPageTypes, *imgCollate, *imgNoCollate;
    TQvComboBox* cbxPageTypes;
};

// Moves the owner's link (and its listener) to another printer and calls
// changed; changed runs again on every change of the printer, and once the
// printer is destroyed (the link is then empty).
void LinkPrinter(QObject* owner, QPointer<TQvPrinter>& link, TQvPrinter* value, const std::function<void()>& changed);

// A combo box bound to a printer: told of every change of it.
class TQvCustomPrinterCombo : public TQvCustomComboBox {
    Q_OBJECT
public:
    explicit TQvCustomPrinterCombo(QWidget* parent = nullptr);
    ~TQvCustomPrinterCombo() override;
    TQvPrinter* Printer() const { return FPrinter; }
    void SetPrinter(TQvPrinter* value);
    // The identifiers of the items (paper sizes or sources).
    const std::vector<int>& Ids() const { return FIds; }

protected:
    virtual void PrinterChanged() {}
    // Fills the items from the driver's entries and selects the current id.
    void Fill(const std::vector<TQvPaperEntry>& entries, int current);
    bool Filling() const { return FFilling; }

    std::vector<int> FIds;

private:
    QPointer<TQvPrinter> FPrinter;
    bool FFilling = false;
};

class TQvPapersCombo : public TQvCustomPrinterCombo {
    Q_OBJECT
public:
    using TQvCustomPrinterCombo::TQvCustomPrinterCombo;

protected:
    void PrinterChanged() override;
    void Change() override;
};

class TQvPaperBinsCombo : public TQvCustomPrinterCombo {
    Q_OBJECT
public:
    using TQvCustomPrinterCombo::TQvCustomPrinterCombo;

protected:
    void PrinterChanged() override;
    void Change() override;
};

// Draws a page of the printed document, scaled into the control. The page is
// painted once into a still picture, which every repaint shows whole, so a
// page of a window that changes meanwhile never mixes two of its states; a
// new page number, new printer settings, a new size or Refresh paint it
// again.
class TQvPrintPreview : public QWidget {
    Q_OBJECT
public:
    explicit TQvPrintPreview(QWidget* parent = nullptr);
    ~TQvPrintPreview() override;
    TQvPrinter* Printer() const { return FPrinter; }
    void SetPrinter(TQvPrinter* value);
    int PageNumber() const { return FPageNumber; }
    void SetPageNumber(int value);
    // Single: a sunken two-pixel edge around the client area.
    bool SingleBorder() const { return FSingleBorder; }
    void SetSingleBorder(bool value);
    // Where the page is drawn.
    QRect PageRect() const;
    // Paints the page again from the document as it is now.
    void Refresh();

    std::function<void(int pageNumber, QPainter& canvas, const TQvPageSettings& settings, bool& cancel)> OnPaintPage;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect ClientRect() const;
    // The page at the screen's resolution; null until painted and after a
    // change that paints it again.
    QImage RenderSheet(const QRect& page) const;
    QPointer<TQvPrinter> FPrinter;
    int FPageNumber = 0;
    bool FSingleBorder = true;
    QImage FSheet;
};
