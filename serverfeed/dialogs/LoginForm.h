#pragma once
// The login dialog of the online feed: login, password, "Save login", a
// progress log, and the buttons Connect, Work Offline and Close. Connect
// copies the typed texts on the GUI thread and hands them to the session,
// which connects and logs in; the session reports back from any thread
// through the Post* methods. The hidden "Settings..." opens the server
// settings. Results: Accepted (logged in), Rejected
// ("Close"), ResultIgnore ("Work Offline").
#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What the dialog asks of the feed.
class ILoginSession {
public:
    virtual ~ILoginSession() = default;
    // Connects to the host template's addresses and logs in with these.
    virtual void StartLogin(const std::string& login, const std::string& password, bool saveLogin) = 0;
    // Gives up the attempt under way.
    virtual void StopLogin() = 0;
    // The server the settings dialog shows, and its answer on OK.
    virtual std::string ServerHost() const = 0;
    virtual int ServerPort() const = 0;
    virtual void SetServerHost(const std::string& host) = 0;
};

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultIgnore = 2;

    // With saveLogin the edits start with login and password.
    TLoginForm(ILoginSession& session, const std::string& login, const std::string& password, bool saveLogin,
               QWidget* parent = nullptr);

    // Thread-safe: each is carried out on the GUI thread.
    void PostLog(const std::string& line);
    // 0 closes the dialog with Accepted; others log their text and unlock.
    void PostLoginResult(int result);
    // The addresses are used up: logs "Stopped" and unlocks.
    void PostStopped();

    // Texts of the login results 1..5; empty for others.
    static std::string ResultText(int result);

    QLineEdit* LoginEdit() const { return FLogin; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QCheckBox* SaveLoginBox() const { return FSaveLogin; }
    QPushButton* ConnectButton() const { return FConnect; }
    QPushButton* OfflineButton() const { return FOffline; }
    QPushButton* CloseButton() const { return FClose; }
    // "Settings...": hidden; opens the server settings.
    QPushButton* SettingsButton() const { return FSettings; }
    QPlainTextEdit* Log() const { return FLog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Connect();
    void ShowSettings();
    void SetLocked(bool locked);

    ILoginSession& FSession;
    QLineEdit* FLogin;
    QLineEdit* FPassword;
    QPlainTextEdit* FLog;
    QCheckBox* FSaveLogin;
    QPushButton* FConnect;
    QPushButton* FOffline;
    QPushButton* FClose;
    QPushButton* FSettings;
};
