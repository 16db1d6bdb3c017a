#pragma once
// The print preview: the page a printer component would print, drawn by
// the printer's own page handler, so the preview shows exactly what
// printing gives.
#include <QWidget>

class TQvPrintPreview;
class TQvPrinter;

class TPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrame(QWidget* parent = nullptr);

    TQvPrintPreview* Preview() const { return FPreview; }
    // The printer whose pages are shown (its OnPaintPage draws them).
    void SetPrinter(TQvPrinter* printer);

private:
    TQvPrintPreview* FPreview;
};
