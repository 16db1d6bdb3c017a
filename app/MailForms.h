#pragma once
// Mailing workspaces and problem reports: the recipient bar of the main
// window, the sending dialog, and the sender that runs the SMTP session on a
// thread of its own while the dialogs stay responsive. The server settings
// are those of the environment options (core/alerts/AlertMailer.h).
#include "core/alerts/AlertMailer.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IUserPrompts;
class QAction;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QToolButton;
class TSettingsStore;

// Sends one mail on a thread; Progress and Finished come in the GUI thread.
// A sender destroyed first lets its thread end unheard.
class TMailSender : public QObject {
    Q_OBJECT
public:
    explicit TMailSender(QObject* parent = nullptr);
    ~TMailSender() override;
    void Start(TAlertMail mail);
    bool Sending() const { return FSending; }

signals:
    void Progress(qint64 sent);
    // Empty error: sent.
    void Finished(const QString& error);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    bool FSending = false;
};

// The settings of a mail from the environment options: server, port, login
// and password, "Back Address" as the sender. Raises Exception when the
// stored password cannot be opened.
TAlertMail EnvironmentMail(const TSettingsStore& env);
// What the user is told when a mail is to go out and the environment options
// name no outgoing mail server.
extern const char* const SNoOutgoingMailServer;

// "Sending": shows the progress of one mail; OK when it was sent, Cancel
// when it failed (the error is shown) or the user cancelled.
class TMessageSendingForm : public QDialog {
    Q_OBJECT
public:
    TMessageSendingForm(QWidget* parent, TAlertMail mail, IUserPrompts& prompts);
    QProgressBar* ProgressBar() const { return FProgress; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TAlertMail FMail;
    IUserPrompts& FPrompts;
    TMailSender* FSender;
    QProgressBar* FProgress;
    bool FStarted = false;
};

// What the recipient bar needs of the main window.
struct TMailRecipientHost {
    std::function<bool()> AnyUnsaved;
    std::function<void()> SaveAll;
    // Name and file of the active workspace, or of every tab in tab order;
    // an empty file for a workspace that was never saved.
    std::function<std::vector<std::pair<std::string, std::string>>(bool all)> Workspaces;
    // Shows the sending dialog; its result.
    std::function<int(QDialog& dialog)> Exec;
    std::function<void()> Sent; // hides the bar
    TSettingsStore* Environment = nullptr;
    IUserPrompts* Prompts = nullptr;
};

class TMailRecipientForm : public QWidget {
    Q_OBJECT
public:
    TMailRecipientForm(QWidget* parent, TMailRecipientHost host);
    void Clear();
    void UpdateActions();
    // "Send a Copy".
    void Send();
    QAction* SendAction() const { return actSend; }

private:
    TMailRecipientHost FHost;
    QComboBox* cbxTo;
    QComboBox* cbxCc;
    QLineEdit* edtSubject;
    QAction* actSend;
    QToolButton* btnAll;
};
