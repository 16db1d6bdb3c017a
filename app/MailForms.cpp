/*
 * Collects workspace files into one mail and sends it on a separate thread, with a dialog showing
 * the progress. TMailRecipientForm checks the input and builds the mail, and TMessageSendingForm
 * owns the sender and turns its final signal into accept or reject. The thread never touches the
 * widgets: it posts calls to the sender's thread through a shared block whose Owner pointer is
 * guarded by a lock. That block is held by shared_ptr, so it outlasts whichever side ends first.
 */
#include "app/MailForms.h"

#include "core/UserPrompts.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>
#include <thread>

// What the sender and its thread share; the thread may outlive the sender.
struct TMailSender::TShared {
    std::mutex Lock;
    TMailSender* Owner = nullptr; // Lock: cleared when the sender goes
};

TMailSender::TMailSender(QObject* parent) : QObject(parent), FShared(std::make_shared<TShared>())
{
    FShared->Owner = this;
}

TMailSender::~TMailSender()
{
    // Waits for a post in progress to finish. After that the thread finds no owner and drops its
    // notices.
    std::lock_guard lock(FShared->Lock);
    FShared->Owner = nullptr;
}

void TMailSender::Start(TAlertMail mail)
{
    FSending = true;
    // The thread is detached and takes its own mail and a share of the block, so nothing it uses
    // belongs to the sender.
    std::thread([shared = FShared, mail = std::move(mail)]() mutable {
        // Posted under the lock the sender's end takes, so never to a sender
        // that is gone; a sender destroyed later drops the posted call.
        auto post = [&shared](std::function<void(TMailSender&)> call) {
            std::lock_guard lock(shared->Lock);
            if (TMailSender* owner = shared->Owner)
                QMetaObject::invokeMethod(
                    owner, [owner, call] { call(*owner); }, Qt::QueuedConnection);
        };
        std::atomic<size_t> reported{0};
        mail.OnProgress = [&](size_t sent) {
            // A notice per 16 KB at most.
            if (sent - reported >= 16384) {
                reported = sent;
                post([sent](TMailSender& s) { emit s.Progress(qint64(sent)); });
            }
        };
        QString error;
        // An exception leaving a thread's function would end the program, so it becomes the error
        // text. As an empty text means sent, an exception without a message gets a general one.
        try {
            SendAlertMail(mail);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            if (error.isEmpty())
                error = "The mail could not be sent";
        }
        std::fill(mail.Password.begin(), mail.Password.end(), '\0');
        post([error](TMailSender& s) {
            // Cleared before the signal, so a slot on Finished already sees Sending() as false. It
            // runs as a posted call, not on the mail thread.
            s.FSending = false;
            emit s.Finished(error);
        });
    }).detach();
}

const char* const SNoOutgoingMailServer = "No outgoing mail server is set. Fill in Host under Outgoing Mail Server "
                                          "on the General page of Tools > Options..., then send again.";

TAlertMail EnvironmentMail(const TSettingsStore& env)
{
    TAlertMail mail;
    ReadMailServerSettings(env, mail);
    mail.Sender = env.ReadString("Back Address");
    return mail;
}

// ---- sending dialog

TMessageSendingForm::TMessageSendingForm(QWidget* parent, TAlertMail mail, IUserPrompts& prompts)
    : QDialog(parent), FMail(std::move(mail)), FPrompts(prompts), FSender(new TMailSender(this))
{
    setObjectName("MessageSendingForm");
    setWindowTitle("Sending");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The email message is sending. To stop, press Cancel.", this));
    FProgress = new QProgressBar(this);
    FProgress->setObjectName("pbSending");
    // Only attachment bytes are counted, and the sum is capped because the bar works in int. With
    // no attachment data the range is 0 to 0, which QProgressBar shows as a busy indicator.
    size_t total = 0;
    for (const TMailAttachment& a : FMail.Attachments)
        total += a.Data.size();
    FProgress->setRange(0, int(std::min<size_t>(total, INT_MAX)));
    layout->addWidget(FProgress);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(FSender, &TMailSender::Progress, this,
            [this](qint64 sent) { FProgress->setValue(int(std::min<qint64>(sent, FProgress->maximum()))); });
    connect(FSender, &TMailSender::Finished, this, [this](const QString& error) {
        if (error.isEmpty())
            return accept();
        // The error is shown before the dialog closes, so the caller gets only the result and need
        // not report it again.
        FPrompts.ShowError(error.toStdString());
        reject();
    });
}

void TMessageSendingForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog gets a show event each time it is shown again; the flag makes sure the mail is sent
    // once.
    if (FStarted)
        return;
    FStarted = true;
    // Posted, so the dialog is on the screen before sending starts.
    QMetaObject::invokeMethod(
        this, [this] { FSender->Start(FMail); }, Qt::QueuedConnection);
}

// ---- recipient bar

TMailRecipientForm::TMailRecipientForm(QWidget* parent, TMailRecipientHost host)
    : QWidget(parent), FHost(std::move(host))
{
    setObjectName("pnllMain");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel("To:", this));
    cbxTo = new QComboBox(this);
    cbxTo->setObjectName("cbxTo");
    cbxTo->setEditable(true);
    cbxTo->setMinimumWidth(180);
    layout->addWidget(cbxTo, 2);
    layout->addWidget(new QLabel("Cc:", this));
    cbxCc = new QComboBox(this);
    cbxCc->setObjectName("cbxCc");
    cbxCc->setEditable(true);
    cbxCc->setEnabled(false); // not used
    layout->addWidget(cbxCc, 1);
    layout->addWidget(new QLabel("Subject:", this));
    edtSubject = new QLineEdit(this);
    edtSubject->setObjectName("edtSubject");
    layout->addWidget(edtSubject, 2);
    auto* bar = new QToolBar(this);
    actSend = bar->addAction("Send a Copy", this, [this] { Send(); });
    actSend->setObjectName("actSend");
    btnAll = new QToolButton(bar);
    btnAll->setObjectName("btnAll");
    btnAll->setText("All");
    btnAll->setCheckable(true);
    bar->addWidget(btnAll);
    layout->addWidget(bar);
    // Connected last, since UpdateActions uses both the box and the action. The direct call then
    // sets the starting state, with sending disabled while To is empty.
    connect(cbxTo, &QComboBox::editTextChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TMailRecipientForm::Clear()
{
    cbxTo->setEditText({});
    cbxCc->setEditText({});
    edtSubject->clear();
    UpdateActions();
}

void TMailRecipientForm::UpdateActions()
{
    // Blanks alone do not count as a recipient; the form of the address is not checked.
    actSend->setEnabled(!cbxTo->currentText().trimmed().isEmpty());
}

void TMailRecipientForm::Send()
{
    // Send is public and can be called without the action, so the state is worked out afresh and
    // tested here too.
    UpdateActions();
    if (!actSend->isEnabled())
        return;
    IUserPrompts& prompts = *FHost.Prompts;
    if (FHost.AnyUnsaved()) {
        if (!prompts.Confirm(
                "There are unsaved workspaces. They must be saved before they can be sent by email. Save them?"))
            return;
        FHost.SaveAll();
    }
    // Asked for after saving, so that files named during the save are included.
    const auto workspaces = FHost.Workspaces(btnAll->isChecked());
    // Save All may have been cancelled: a workspace without a file stops the mail.
    for (const auto& [name, file] : workspaces)
        if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) {
            prompts.ShowWarning("The workspace '" + name + "' has no file to send. Save it first.");
            return;
        }
    if (workspaces.empty())
        return;
    TAlertMail mail;
    // Reading the settings can raise when the stored password cannot be opened; the user is told
    // and nothing is sent.
    try {
        mail = EnvironmentMail(*FHost.Environment);
    } catch (const std::exception& e) {
        prompts.ShowError(e.what());
        return;
    }
    if (mail.Host.empty()) {
        prompts.ShowWarning(SNoOutgoingMailServer);
        return;
    }
    mail.Recipient = cbxTo->currentText().trimmed().toStdString();
    mail.SenderName = QApplication::applicationName().toStdString();
    mail.Subject = edtSubject->text().toStdString();
    mail.Body = "Here is workspace";
    // All files are read into memory before the dialog opens, so one unreadable file stops the
    // whole mail and not just its own attachment. Attachments carry the bare file name, without
    // the folder.
    for (const auto& [name, file] : workspaces) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) {
            prompts.ShowError("Cannot read " + file + ": " + f.errorString().toStdString());
            return;
        }
        const QByteArray data = f.readAll();
        mail.Attachments.push_back({QFileInfo(f).fileName().toStdString(), data.toStdString()});
    }
    // The recipient is remembered once the mail is ready, even if sending then fails. A text
    // already in the list is not added twice.
    if (cbxTo->findText(cbxTo->currentText()) < 0)
        cbxTo->insertItem(0, cbxTo->currentText());
    TMessageSendingForm sending(window(), std::move(mail), prompts);
    // Sent is optional and runs only on success; after a failure or a cancel the bar keeps its
    // entries for another try.
    if (FHost.Exec(sending) == QDialog::Accepted && FHost.Sent)
        FHost.Sent();
}
