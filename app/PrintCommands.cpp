#include "app/PrintCommands.h"

#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "chartui/PageSetup.h"
#include "chartui/PreviewFrame.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPicture>
#include <QPointer>
#include <QShortcut>
#include <QToolBar>

#include <algorithm>

namespace {

IPrintableWindow* PrintableWindow(TMainForm& m)
{
    return m.TerminateRequested() ? nullptr : FormSupports<IPrintableWindow>(m.ActiveMdiChild());
}

// The window whose pages are printed or previewed: the one that was active
// when the command ran. Its pages come from it while they are painted, also
// when another window becomes the active one meanwhile (the keyboard given
// back to a window after a menu or a dialog).
class TPrintedWindow : public QObject {
public:
    explicit TPrintedWindow(TMainForm& m) : QObject(&m) { setObjectName("PrintedWindow"); }
    static TPrintedWindow& Of(TMainForm& m)
    {
        auto* held = m.findChild<TPrintedWindow*>("PrintedWindow", Qt::FindDirectChildrenOnly);
        return held ? *held : *new TPrintedWindow(m);
    }
    QPointer<QWidget> Form;
};

// The printed window's pages; nullptr once it has gone.
IPrintableWindow* PrintedWindow(TMainForm& m)
{
    return FormSupports<IPrintableWindow>(TPrintedWindow::Of(m).Form.data());
}

// The active window becomes the printed one; its pages, when it has any.
IPrintableWindow* TakeActiveWindow(TMainForm& m)
{
    IPrintableWindow* window = PrintableWindow(m);
    TPrintedWindow::Of(m).Form = window ? m.ActiveMdiChild() : nullptr;
    return window;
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
    QWidget* form = TPrintedWindow::Of(m).Form;
    printer.SetDocumentName(QApplication::applicationName() + " " + (form ? form->windowTitle() : QString()));
    printer.SetMinPage(minPage);
    printer.SetMaxPage(maxPage);
    printer.SetCurrentPage(current);
}

// PreparePrint under the hourglass.
void PreparePrintWaiting(TMainForm& m, IPrintableWindow& window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        PreparePrint(m, window);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

TQvPrintPreview* ShownPreview(const TMainForm& m);

// From the preview, the window previewed; else the active one.
void Print(TMainForm& m)
{
    IPrintableWindow* window = ShownPreview(m) ? PrintedWindow(m) : TakeActiveWindow(m);
    if (!window)
        return;
    PreparePrintWaiting(m, *window);
    m.Printer().Print(true);
}

// ---- preview

const char* const PreviewBar = "Custom 1";

// The preview over the main window's window area while it is shown. It
// follows the area's place and size, and goes (with the bars put back) on
// Esc and before the main window closes, so the layout the main window
// stores on closing is never the preview's.
class TPreviewOverlay : public QObject {
public:
    explicit TPreviewOverlay(TMainForm& m)
        : QObject(&m), FMain(m), FMainObject(&m), FArea(m.centralWidget()), FFrame(new TPreviewFrame(&m))
    {
        setObjectName("PreviewOverlay");
        FFrame->SetPrinter(&m.Printer());
        // Queued: the shortcut goes with the frame.
        connect(
            new QShortcut(QKeySequence(Qt::Key_Escape), FFrame), &QShortcut::activated, &m, [&m] { ClosePreview(m); },
            Qt::QueuedConnection);
        FArea->installEventFilter(this);
        m.installEventFilter(this);
    }
    ~TPreviewOverlay() override { delete FFrame; }

    static TPreviewOverlay* Of(const TMainForm& m)
    {
        return m.findChild<TPreviewOverlay*>("PreviewOverlay", Qt::FindDirectChildrenOnly);
    }
    static void ClosePreview(TMainForm& m);

    TPreviewFrame& Frame() const { return *FFrame; }
    void Place()
    {
        if (FArea)
            FFrame->setGeometry(FArea->geometry());
    }

protected:
    // Also called while the main window is being destroyed: only the
    // pointers kept are compared.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            Place();
        else if (watched == FMainObject && event->type() == QEvent::Close)
            ClosePreview(FMain); // this object is gone now
        return false;
    }

private:
    TMainForm& FMain;
    const QObject* FMainObject;
    QPointer<QWidget> FArea;
    QPointer<TPreviewFrame> FFrame;
};

TSettingsStore PreviewBarLayout()
{
    return TSettingsStore(HKEY_CURRENT_USER, TMainForm::BarLayoutKey() + "~temp");
}

void TPreviewOverlay::ClosePreview(TMainForm& m)
{
    TPreviewOverlay* overlay = Of(m);
    if (!overlay)
        return;
    // The keyboard goes back to the window previewed before the frame that
    // has it goes, so it does not pass on to whichever window comes next.
    if (QWidget* form = TPrintedWindow::Of(m).Form) {
        m.ActivateMdiChild(form);
        if (QWidget* frame = WindowFrame(form))
            frame->setFocus();
    }
    delete overlay;
    m.restoreState(QByteArray::fromStdString(PreviewBarLayout().ReadBinary("Layout")));
    m.UpdateWindowCommands();
}

TQvPrintPreview* ShownPreview(const TMainForm& m)
{
    TPreviewOverlay* overlay = TPreviewOverlay::Of(m);
    return overlay ? overlay->Frame().Preview() : nullptr;
}

bool CanShowPreview(TMainForm& m)
{
    return !ShownPreview(m) && PrintableWindow(m) && m.Printer().HasPrinter();
}

// The preview frame over the window area and the Preview bar alone in
// place of the other bars, whose layout is kept aside until it closes.
void ShowPreview(TMainForm& m)
{
    if (ShownPreview(m))
        return;
    IPrintableWindow* window = TakeActiveWindow(m);
    if (!window)
        return;
    PreparePrintWaiting(m, *window);
    m.BeginScreenUpdate();
    auto* overlay = new TPreviewOverlay(m);
    PreviewBarLayout().WriteBinary("Layout", m.saveState().toStdString());
    for (QToolBar* bar : m.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->setVisible(bar->objectName() == PreviewBar);
    overlay->Place();
    overlay->Frame().show();
    overlay->Frame().raise();
    overlay->Frame().setFocus();
    m.EndScreenUpdate();
    m.UpdateWindowCommands();
}

void TurnPage(TMainForm& m, int step)
{
    if (TQvPrintPreview* preview = ShownPreview(m))
        preview->SetPageNumber(preview->PageNumber() + step);
    m.UpdateWindowCommands();
}

// The preview painted again in place from the window as it is now: its
// pages counted again, the page shown kept where it still exists.
void RenewPreview(TMainForm& m)
{
    TQvPrintPreview* preview = ShownPreview(m);
    if (!preview)
        return;
    if (IPrintableWindow* window = PrintedWindow(m)) {
        PreparePrintWaiting(m, *window);
        const TQvPrinter& printer = m.Printer();
        preview->SetPageNumber(
            std::clamp(preview->PageNumber(), printer.MinPage(), std::max(printer.MinPage(), printer.MaxPage())));
    }
    preview->Refresh();
    m.UpdateWindowCommands();
}

// ---- page setup

bool CanSetUpPage(TMainForm& m)
{
    return m.findChild<TQvPrinter*>("prnMain") && m.Printer().HasPrinter();
}

// The page-setup dialog edits the main window's printer as it goes; Cancel
// puts the printer's settings back.
void PageSetup(TMainForm& m)
{
    TfrmPageSetup dialog(&m);
    dialog.SetPrintSettings(m.GetPrintSettings());
    dialog.SetPrinter(&m.Printer());
    if (m.ExecDialog(dialog) != QDialog::Accepted)
        return;
    m.SetPrintSettings(dialog.PrintSettings());
    // Paper, orientation and margins may change the number of pages.
    RenewPreview(m);
}

void SetUpPrinter(TMainForm& m)
{
    TQvPrinter& printer = m.Printer();
    printer.SetOrientation(poLandscape);
    // The pages of the window printed; a window that went meanwhile paints none.
    printer.OnPaintPage = [&m](int page, QPainter& canvas, const TQvPageSettings& settings, bool& cancel) {
        if (IPrintableWindow* window = PrintedWindow(m)) {
            TQvPageSettings s = settings;
            window->PaintPage(page, canvas, cancel, s);
        }
    };
    printer.OnExecDialog = [&m](TQvPrintSetupDialog& dialog) { return m.ExecDialog(dialog); };
    // The print dialog's Options... is Page Setup.
    printer.OnOptions = [&m](TQvPrinter*) { PageSetup(m); };
    m.Command("Print...")->setShortcut(QKeySequence("Ctrl+P"));
    // Tag 1: the commands that leave a preview open; any other command (but
    // a submenu's title) closes it before it runs.
    for (const char* name : {"Print...", "Page Setup...", "Preview Close", "Preview Next", "Preview Back", "Refresh"})
        m.Command(name)->setProperty("Tag", 1);
    m.OnBeforeCommand = [&m](QAction& command) {
        if (!command.menu() && command.property("Tag").toInt() == 0)
            TPreviewOverlay::ClosePreview(m);
    };
}

} // namespace

void RegisterPrintCommands()
{
    RegisterWindowCommand(
        "Print...", {"&Print...", Print, [](TMainForm& m) { return PrintableWindow(m) && m.Printer().HasPrinter(); }});
    RegisterWindowCommand("Preview...", {"Preview...", ShowPreview, CanShowPreview});
    RegisterWindowCommand("Preview Close", {"Close", TPreviewOverlay::ClosePreview});
    RegisterWindowCommand("Preview Next", {"Next", [](TMainForm& m) { TurnPage(m, 1); },
                                           [](TMainForm& m) {
                                               const TQvPrintPreview* p = ShownPreview(m);
                                               return p && p->PageNumber() < m.Printer().MaxPage();
                                           }});
    RegisterWindowCommand("Preview Back", {"Back", [](TMainForm& m) { TurnPage(m, -1); },
                                           [](TMainForm& m) {
                                               const TQvPrintPreview* p = ShownPreview(m);
                                               return p && m.Printer().MinPage() < p->PageNumber();
                                           }});
    RegisterWindowCommand("Page Setup...", {"Page Setup...", PageSetup, CanSetUpPage});
    // Over a chart's Refresh: while a preview is shown, it renews the preview.
    RegisterWindowCommand("Refresh",
                          {"Refresh", RenewPreview, [](TMainForm& m) { return ShownPreview(m) != nullptr; }});
    RegisterMainWindowSetup("PrintCommands", SetUpPrinter);
}
