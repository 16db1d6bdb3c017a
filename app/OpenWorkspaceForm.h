#pragma once
// The small dialog shown while a workspace file opens: it names the file,
// and once it has painted it runs the load from the message loop and closes.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TWorkspace;
class TXvActivator;

class TOpenWorkspacePorceesForm : public QDialog {
    Q_OBJECT
public:
    // load runs once the dialog shows; its result is kept in Workspace.
    TOpenWorkspacePorceesForm(QWidget* owner, std::string fileName,
                              std::function<TWorkspace*(const std::string&)> load);
    ~TOpenWorkspacePorceesForm() override;

    const std::string& FileName() const { return FFileName; }
    TWorkspace* Workspace() const { return FWorkspace; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Execute();

    std::string FFileName;
    std::function<TWorkspace*(const std::string&)> FLoad;
    TWorkspace* FWorkspace = nullptr;
    QLabel* Label1;
    QLabel* lblFile;
    QPushButton* Button1;
    TXvActivator* XvActivator1;
};
