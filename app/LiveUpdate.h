#pragma once
// The live update offered at start-up: the outside update library's two
// calls through a stand-in that reports an update only when the machine
// settings name one, and the prompt that asks whether to take it.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// True when the common machine value "Live Update" names an update for the
// product (a non-empty text).
bool LookForUpdate(const std::string& productName);
// Hands over to the update procedure; the program ends right after it. The
// stand-in has no procedure of its own and records the call only.
void StartLiveUpdate();
int LiveUpdateStarts();

class TLiveUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TLiveUpdateForm(QWidget* parent = nullptr);

private:
    QLabel* Label1;
    QPushButton* Button2; // Yes
    QPushButton* Button1; // No
};
