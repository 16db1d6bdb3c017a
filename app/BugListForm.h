#pragma once
// "Bug Report Wizard": the user describes an error and sends it by mail to
// the developers' bug-list mailbox (the environment value "Bug Report
// Address") through the mail server of the environment options.
#include <QDialog>

#include <functional>

class IUserPrompts;
class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;
class TMailSender;
class TSettingsStore;

constexpr const char* DefaultBugReportAddress = "bugs@halvern.invalid";

class TBugListForm : public QDialog {
    Q_OBJECT
public:
    enum TPage { bpWelcome = 0, bpDescription = 1, bpSettings = 2, bpSending = 3, bpFinish = 4 };

    // changeSettings opens the environment options; true when they ended with OK.
    TBugListForm(QWidget* parent, TSettingsStore& env, IUserPrompts& prompts, std::function<bool()> changeSettings);

    void LoadSettings();
    void UpdateActions();
    void Next();
    void Back();
    int Page() const;
    bool Sending() const { return FSending; }

private:
    void SendReport();

    TSettingsStore& FEnv;
    IUserPrompts& FPrompts;
    std::function<bool()> FChangeSettings;
    TMailSender* FSender;
    bool FSending = false;
    QStackedWidget* pgcMain;
    QWidget* pnlTop;
    QLabel *lblPage, *lblDescription, *lblServer, *lblReplyAddress, *lblUserName, *lblPort;
    QPlainTextEdit* memError;
    QProgressBar* pbSending;
    QAction *actBack, *actNext;
    QPushButton *btnBack, *btnNext, *btnCancel;
};
