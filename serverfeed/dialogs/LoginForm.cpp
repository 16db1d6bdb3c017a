/*
 * Collects the login details, hands them to the session and shows how the attempt goes. Connect
 * locks the controls and starts the session; PostLog, PostLoginResult and PostStopped then queue
 * their work on the dialog's thread, where the attempt ends by closing the dialog or by unlocking
 * it for another try. The session is held by reference and must outlive the dialog.
 */
#include "serverfeed/dialogs/LoginForm.h"
#include "serverfeed/dialogs/ServerSettingsForm.h"

#include "platform/Translator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text)
{
    return TranslateText("TLoginForm", text);
}

} // namespace

TLoginForm::TLoginForm(ILoginSession& session, const std::string& login, const std::string& password, bool saveLogin,
                       QWidget* parent)
    : QDialog(parent), FSession(session)
{
    setWindowTitle(Tr("Login"));
    setObjectName("LoginForm");
    resize(427, 319);
    auto* intro =
        new QLabel(Tr("For start the application in online mode you need to specify server, login and password."));
    intro->setWordWrap(true);
    FLogin = new QLineEdit;
    FLogin->setObjectName("edtLogin");
    FPassword = new QLineEdit;
    FPassword->setObjectName("edtPassword");
    FPassword->setEchoMode(QLineEdit::Password);
    FLog = new QPlainTextEdit;
    FLog->setObjectName("Memo1");
    FLog->setReadOnly(true);
    FSaveLogin = new QCheckBox(Tr("Save login"));
    FSaveLogin->setObjectName("cbxSaveLogin");
    FSaveLogin->setChecked(saveLogin);
    FConnect = new QPushButton(Tr("Connect"));
    FConnect->setDefault(true);
    FOffline = new QPushButton(Tr("Work Offline"));
    FClose = new QPushButton(Tr("Close"));
    FClose->setObjectName("btnClose");
    FSettings = new QPushButton(Tr("Settings..."));
    FSettings->setObjectName("btnSettings");
    FSettings->setVisible(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(Tr("Login:")), 0, 0);
    fields->addWidget(FLogin, 0, 1);
    fields->addWidget(new QLabel(Tr("Password:")), 1, 0);
    fields->addWidget(FPassword, 1, 1);
    fields->addWidget(FSaveLogin, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FSettings);
    buttons->addStretch();
    buttons->addWidget(FConnect);
    buttons->addWidget(FOffline);
    buttons->addWidget(FClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addWidget(FLog, 1);
    layout->addLayout(buttons);

    // Without saveLogin the given login and password are ignored and both edits start empty.
    if (saveLogin) {
        FLogin->setText(QString::fromStdString(login));
        FPassword->setText(QString::fromStdString(password));
    }
    connect(FConnect, &QPushButton::clicked, this, &TLoginForm::Connect);
    // ResultIgnore is 2, so a caller of exec can tell it from Rejected (0) and Accepted (1).
    connect(FOffline, &QPushButton::clicked, this, [this] { done(ResultIgnore); });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSettings, &QPushButton::clicked, this, &TLoginForm::ShowSettings);
}

// The port is passed in for the settings dialog, but only the host is handed back to the session,
// and only on Accepted.
void TLoginForm::ShowSettings()
{
    TServerSettingsForm form(FSession.ServerHost(), FSession.ServerPort(), this);
    if (form.exec() == QDialog::Accepted)
        FSession.SetServerHost(form.Host());
}

// Puts the cursor where typing is needed next: in the password when a login is already filled in,
// otherwise in the login.
void TLoginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FLogin->text().isEmpty())
        FPassword->setFocus();
    else
        FLogin->setFocus();
}

// Returns the untranslated English, which PostLoginResult uses as the translation key. The two
// lines of result 4 form one key, so changing either needs a matching translation.
std::string TLoginForm::ResultText(int result)
{
    switch (result) {
    case 1: return "Decrypt Error";
    case 2: return "Invalid name or password";
    case 3: return "User already logged";
    case 4:
        return "Access to the data service has been suspended because of a problem with your invoice.\n"
               "Please contact customer care.";
    case 5: return "The server is too busy";
    default: return std::string();
    }
}

// Close is left out of the list, so the user can still leave while an attempt is under way.
void TLoginForm::SetLocked(bool locked)
{
    for (QWidget* w : std::initializer_list<QWidget*>{FLogin, FPassword, FConnect, FOffline, FSaveLogin, FSettings})
        w->setEnabled(!locked);
}

// Locks before starting the session. Even if the session reports back from within StartLogin, the
// queued unlock runs only after this method has returned. Both texts are cut to 200 characters.
void TLoginForm::Connect()
{
    FLog->clear();
    SetLocked(true);
    // The texts are taken here, on the GUI thread; the session's threads
    // never read the controls.
    FSession.StartLogin(FLogin->text().left(200).toStdString(), FPassword->text().left(200).toStdString(),
                        FSaveLogin->isChecked());
}

// The line is captured by value because the caller's string may be gone when the queued call runs.
// With the dialog as context object, Qt drops calls still pending when the dialog is destroyed.
void TLoginForm::PostLog(const std::string& line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { FLog->appendPlainText(QString::fromStdString(line)); }, Qt::QueuedConnection);
}

void TLoginForm::PostLoginResult(int result)
{
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (result == 0) {
                accept();
                return;
            }
            // The failed attempt is stopped before the controls are unlocked, so the user cannot
            // press Connect while it still runs. Success returns above without calling StopLogin.
            FSession.StopLogin();
            FLog->appendPlainText(Tr(ResultText(result).c_str()));
            SetLocked(false);
        },
        Qt::QueuedConnection);
}

void TLoginForm::PostStopped()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Same order as for a failed login: stop first, then unlock for the next try.
            FSession.StopLogin();
            FLog->appendPlainText(Tr("Stopped"));
            SetLocked(false);
        },
        Qt::QueuedConnection);
}
