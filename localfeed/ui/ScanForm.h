#pragma once
// The dialog "Scan for MetaStock databases" (for both formats): the mounted
// volumes with the local disks checked, Start and Stop, the folder being
// scanned and the data folders found, checked. The scan runs on the GUI
// thread and keeps the dialog responsive by processing pending events after
// every folder; Stop, OK and Cancel only ask it to stop, and OK or Cancel
// close the dialog once it has unwound.
#include "localfeed/storage/ScanDrives.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace localfeed {

class TScanForm : public QDialog {
    Q_OBJECT
public:
    using TCheckFolder = std::function<bool(const std::string& folder)>;

    TScanForm(QWidget* parent, TCheckFolder checkFolder);

    // Starts the scan by itself once shown.
    bool AutoStart = false;
    bool Scanning() const { return FScanning; }

    // Replaces the volume list; the fixed disks are checked.
    void SetDrives(const std::vector<TScanDrive>& drives);
    void StartScan();
    void Stop();
    // The found folders left checked, in the order found.
    std::vector<std::string> CheckedFolders() const;

    void done(int result) override;

    // Where new dialogs take their volume list: ScanDrives, unless replaced
    // (tests scan a folder of their own). Returns the source it replaces.
    using TDriveSource = std::function<std::vector<TScanDrive>()>;
    static TDriveSource SetDriveSource(TDriveSource source);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCheckFolder FCheckFolder;
    QListWidget* FDrives;
    QListWidget* FFound;
    QLabel* FScanningLabel;
    QPushButton *FStart, *FStop, *FOK;
    bool FScanning = false;
    bool FStopRequested = false;
    int FPendingResult = -1; // the closing asked for during a scan
    bool FAutoStarted = false;
};

} // namespace localfeed
