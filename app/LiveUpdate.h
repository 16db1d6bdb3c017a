#pragma once
// The live update offered at start-up: the outside update library's two
// calls through a stand-in that reports an update only when the machine
// settings name one, and the prompt that asks whether to take it. Taking it
// starts the update wizard, the program "update" beside this one.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

// True when the common machine value "Live Update" names an update for the
// product (a non-empty text).
bool LookForUpdate(const std::string& productName);
// Hands over to the update procedure: starts the update wizard. The program
// ends right after it when it returns true.
bool StartLiveUpdate();

// Starts the program "update" from the program's folder with no arguments,
// never through a shell; false when it cannot be started.
bool StartUpdateProgram();
// How outside programs are started (QProcess::startDetached); tests replace
// it, and an empty function puts it back.
using TProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
void SetProgramStarter(TProgramStarter starter);

class TLiveUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TLiveUpdateForm(QWidget* parent = nullptr);

private:
    QLabel* Label1;
    QPushButton* Button2; // Yes
    QPushButton* Button1; // No
};
