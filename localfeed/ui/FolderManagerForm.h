#pragma once
// The dialog "Folders": the user's folders of one format, to remove, to add
// by browsing or by a scan, and to check all at once.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace localfeed {

class TFolderManagerForm : public QDialog {
    Q_OBJECT
public:
    using TCheckFolder = std::function<bool(const std::string& folder)>;

    TFolderManagerForm(QWidget* parent, TCheckFolder checkFolder);

    void SetFolders(const std::vector<std::string>& folders);
    std::vector<std::string> Folders() const;

    // Remove is enabled when the list has items and one is focused.
    void UpdateButtons();
    // Deletes every selected folder.
    void Remove();
    // Adds a folder that passes the check unless listed; one that fails shows
    // "'%s' is not valid folder". Browse asks for the folder first.
    void Browse();
    void AddFolder(const std::string& folder);
    // A scan dialog; the checked folders found and not listed are added.
    void Scan();
    // Removes every folder that fails the check.
    void CheckAll();

private:
    bool Listed(const std::string& folder) const;

    TCheckFolder FCheckFolder;
    QListWidget* FFolders;
    QPushButton* FRemove;
};

} // namespace localfeed
