/*
 * Puts a print preview into a widget and hands each page it paints to the handler of the printer
 * given to SetPrinter.
 */
#include "chartui/PreviewFrame.h"

#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"

#include <QPointer>
#include <QVBoxLayout>

TPreviewFrame::TPreviewFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("PreviewFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPreview = new TQvPrintPreview(this);
    FPreview->setObjectName("QvPrintPreview1");
    FPreview->SetSingleBorder(true);
    FPreview->SetPageNumber(1);
    layout->addWidget(FPreview);
}

void TPreviewFrame::SetPrinter(TQvPrinter* printer)
{
    FPreview->SetPrinter(printer);
    // The handler is looked up at each paint, so one assigned later still counts; a deleted
    // printer or an empty handler leaves the page undrawn.
    FPreview->OnPaintPage = [printer = QPointer<TQvPrinter>(printer)](int page, QPainter& canvas,
                                                                      const TQvPageSettings& settings, bool& cancel) {
        if (printer && printer->OnPaintPage)
            printer->OnPaintPage(page, canvas, settings, cancel);
    };
}
