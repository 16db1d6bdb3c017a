#include "app/PrintCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "chartui/PageSetup.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"

#include <QApplication>
#include <QPainter>
#include <QPicture>

namespace {

IPrintableWindow* PrintableWindow(TMainForm& m)
{
    return m.TerminateRequested() ? nullptr : FormSupports<IPrintableWindow>(m.ActiveMdiChild());
}

// Asks the window for its pages on a canvas of the printer's measures and
// names the document after the program and the window.
void PreparePrint(TMainForm& m, IPrintableWindow& window)
{
    TQvPrinter& printer = m.Printer();
    TQvPageSettings settings = printer.GetPageSettings();
    int current = -1, maxPage = 1, minPage = 1;
    {
        QPicture picture; // a canvas that only measures
        QPainter canvas(&picture);
        window.GetPageInfo(settings, canvas, current, maxPage, minPage);
    }
    printer.SetDocumentName(QApplication::applicationName() + " " + m.ActiveMdiChild()->windowTitle());
    printer.SetMinPage(minPage);
    printer.SetMaxPage(maxPage);
    printer.SetCurrentPage(current);
}

void Print(TMainForm& m)
{
    IPrintableWindow* window = PrintableWindow(m);
    if (!window)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PreparePrint(m, *window);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    m.Printer().Print(true);
}

// ---- preview and page setup: the preview's frame over the main window is
// not built yet.

bool CanShowPreview(TMainForm&)
{
    return false;
}

void ShowPreview(TMainForm&)
{
}

bool CanSetUpPage(TMainForm& m)
{
    return m.findChild<TQvPrinter*>("prnMain") && m.Printer().HasPrinter();
}

// The page-setup dialog edits the main window's printer as it goes; Cancel
// puts the printer's settings back.
void PageSetup(TMainForm& m)
{
    TfrmPageSetup dialog(&m);
    dialog.SetPrinter(&m.Printer());
    m.ExecDialog(dialog);
}

void SetUpPrinter(TMainForm& m)
{
    TQvPrinter& printer = m.Printer();
    printer.SetOrientation(poLandscape);
    // The pages of the active window; a window that went meanwhile paints none.
    printer.OnPaintPage = [&m](int page, QPainter& canvas, const TQvPageSettings& settings, bool& cancel) {
        if (IPrintableWindow* window = FormSupports<IPrintableWindow>(m.ActiveMdiChild())) {
            TQvPageSettings s = settings;
            window->PaintPage(page, canvas, cancel, s);
        }
    };
    printer.OnExecDialog = [&m](TQvPrintSetupDialog& dialog) { return m.ExecDialog(dialog); };
    m.Command("Print...")->setShortcut(QKeySequence("Ctrl+P"));
}

} // namespace

void RegisterPrintCommands()
{
    RegisterWindowCommand(
        "Print...", {"&Print...", Print, [](TMainForm& m) { return PrintableWindow(m) && m.Printer().HasPrinter(); }});
    RegisterWindowCommand("Preview...", {"Preview...", ShowPreview, [](TMainForm& m) {
                                             return PrintableWindow(m) && m.Printer().HasPrinter() && CanShowPreview(m);
                                         }});
    RegisterWindowCommand("Page Setup...", {"Page Setup...", PageSetup, CanSetUpPage});
    RegisterMainWindowSetup("PrintCommands", SetUpPrinter);
}
