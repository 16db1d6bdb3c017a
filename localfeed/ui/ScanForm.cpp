/*
 * Shows a dialog that searches the checked volumes for data folders and lists what it finds with
 * check boxes. StartScan runs TFolderScan on the GUI thread, one root after another; its callbacks
 * update the label and the found list and process pending events, so clicks arrive in the middle
 * of the scan. Those clicks only set FStopRequested and FPendingResult, which the scan and
 * StartScan look at later. The caller reads CheckedFolders once the dialog has been accepted.
 */
#include "localfeed/ui/ScanForm.h"

#include "localfeed/ui/FolderListing.h"

#include "localfeed/storage/FolderScan.h"
#include "localfeed/storage/LocalJournal.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace localfeed {

namespace {

constexpr int kRootRole = Qt::UserRole;

TScanForm::TDriveSource DriveSource; // GUI thread only

} // namespace

TScanForm::TScanForm(QWidget* parent, TCheckFolder checkFolder) : QDialog(parent), FCheckFolder(std::move(checkFolder))
{
    setObjectName("ScanForm");
    setWindowTitle(LocalText("Scan for MetaStock databases"));
    auto* layout = new QVBoxLayout(this);
    auto* drivesLabel = new QLabel(LocalText("Drivers:"), this);
    drivesLabel->setObjectName("Label1");
    layout->addWidget(drivesLabel);
    FDrives = new QListWidget(this);
    FDrives->setObjectName("lbxDrives");
    layout->addWidget(FDrives);

    auto* buttons = new QHBoxLayout;
    FStart = NamedButton(this, "btnStart", LocalText("&Start"));
    FStop = NamedButton(this, "btnStop", LocalText("&Stop"));
    FStop->setEnabled(false);
    buttons->addWidget(FStart);
    buttons->addWidget(FStop);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* group = new QGroupBox(LocalText(" Progress "), this);
    group->setObjectName("grpScan");
    auto* g = new QVBoxLayout(group);
    auto* scanningLabel = new QLabel(LocalText("Scanning:"), group);
    scanningLabel->setObjectName("Label2");
    g->addWidget(scanningLabel);
    FScanningLabel = new QLabel(group);
    FScanningLabel->setObjectName("lblScanning");
    FScanningLabel->setMinimumWidth(300);
    g->addWidget(FScanningLabel);
    auto* foundLabel = new QLabel(LocalText("Found:"), group);
    foundLabel->setObjectName("Label3");
    g->addWidget(foundLabel);
    FFound = new QListWidget(group);
    FFound->setObjectName("lbxFound");
    g->addWidget(FFound);
    layout->addWidget(group);

    auto* box = new QHBoxLayout;
    FOK = NamedButton(this, "btnOK", LocalText("OK"));
    FOK->setDefault(true);
    auto* cancel = NamedButton(this, "btnCancel", LocalText("Cancel"));
    box->addStretch();
    box->addWidget(FOK);
    box->addWidget(cancel);
    layout->addLayout(box);

    connect(FStart, &QPushButton::clicked, this, &TScanForm::StartScan);
    connect(FStop, &QPushButton::clicked, this, &TScanForm::Stop);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    SetDrives(DriveSource ? DriveSource() : ScanDrives());
}

TScanForm::TDriveSource TScanForm::SetDriveSource(TDriveSource source)
{
    // The swap leaves the previous source in the parameter, which goes back to the caller so that
    // it can be restored later.
    std::swap(DriveSource, source);
    return source;
}

void TScanForm::SetDrives(const std::vector<TScanDrive>& drives)
{
    FDrives->clear();
    for (const TScanDrive& d : drives) {
        auto* item = new QListWidgetItem(QString::fromStdString(d.Text()), FDrives);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(d.Kind == dkFixed ? Qt::Checked : Qt::Unchecked);
        // The root travels apart from the shown text, in the same encoding StartScan uses to read
        // it back.
        item->setData(kRootRole, QString::fromStdString(d.Root));
    }
}

void TScanForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the flag keeps the automatic scan
    // to the first one.
    if (AutoStart && !FAutoStarted) {
        FAutoStarted = true;
        // StartScan blocks until the scan ends, so it waits for the event loop, when the show
        // event has been handled.
        QTimer::singleShot(0, this, &TScanForm::StartScan);
    }
}

void TScanForm::StartScan()
{
    // Events are processed during a scan, so this can be called again from inside itself; the
    // inner call must do nothing.
    if (FScanning)
        return;
    std::vector<std::string> roots;
    for (int i = 0; i < FDrives->count(); ++i)
        if (FDrives->item(i)->checkState() == Qt::Checked)
            roots.push_back(FDrives->item(i)->data(kRootRole).toString().toStdString());
    if (roots.empty()) {
        QMessageBox::information(this, LocalText("Scan"), LocalText("No disks selected"));
        return;
    }
    FFound->clear();
    FStart->setEnabled(false);
    FOK->setEnabled(false);
    FStop->setEnabled(true);
    FScanning = true;
    FStopRequested = false;

    TFolderScan scan;
    scan.CheckFolder = FCheckFolder;
    // Read by the scan while it runs; Stop and done set the flag from inside processEvents.
    scan.StopRequested = [this] { return FStopRequested; };
    scan.OnScanning = [this](const std::string& folder) {
        const QString text = QString::fromLocal8Bit(folder.c_str());
        // Elided in the middle, so the start of the path and the innermost folder both stay
        // readable; the tool tip has the full path.
        FScanningLabel->setText(
            FScanningLabel->fontMetrics().elidedText(text, Qt::ElideMiddle, FScanningLabel->width()));
        FScanningLabel->setToolTip(text);
        FScanningLabel->repaint();
        QApplication::processEvents();
    };
    scan.OnFound = [this](const std::string& folder) {
        auto* item = new QListWidgetItem(QString::fromLocal8Bit(folder.c_str()), FFound);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        FFound->setCurrentItem(item);
        QApplication::processEvents();
    };
    scan.OnUnreadable = [](const std::string& folder, const std::string& reason) {
        LocalJournal("The scan could not read the folder '" + folder + "': " + reason);
    };
    for (const std::string& root : roots) {
        QApplication::processEvents();
        if (FStopRequested)
            break;
        scan.Run(root);
    }

    FScanning = false;
    FScanningLabel->clear();
    FScanningLabel->setToolTip(QString());
    FOK->setEnabled(true);
    FStart->setEnabled(true);
    FStop->setEnabled(false);
    // QDialog::Rejected is 0 and Accepted is 1, so -1 stands for no closing asked for. By now the
    // scan has unwound and the dialog may close.
    if (FPendingResult >= 0)
        QDialog::done(FPendingResult);
}

void TScanForm::Stop()
{
    if (FScanning)
        FStopRequested = true;
}

// accept and reject both end up here, as does closing the window, so one override is enough to
// hold back closing during a scan.
void TScanForm::done(int result)
{
    if (FScanning) {
        // Closed once the running scan has unwound.
        FStopRequested = true;
        FPendingResult = result;
        return;
    }
    QDialog::done(result);
}

// The found list is the only store of the result: the item text is the full path, turned back with
// the local encoding OnFound decoded it from.
std::vector<std::string> TScanForm::CheckedFolders() const
{
    std::vector<std::string> folders;
    for (int i = 0; i < FFound->count(); ++i)
        if (FFound->item(i)->checkState() == Qt::Checked)
            folders.push_back(FFound->item(i)->text().toLocal8Bit().toStdString());
    return folders;
}

} // namespace localfeed
