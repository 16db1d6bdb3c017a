#pragma once
// Alert mail over SMTP (libcurl). A login is sent only over an encrypted
// connection: STARTTLS is required when the settings ask for a login (or the
// port is 465, implicit TLS), and the server's certificate is checked. The
// password is kept protected for the user (platform/ProtectedData.h) and opened only
// to send. Addresses holding CR or LF are refused.
//
// Settings (environment store): "Server Name", "Port" (25),
// "Smtp Authentification", "Smtp Login", "Smtp Password" (protected),
// "Smtp CA File" (certificates to trust beside the system's), "Back Address"
// (the sender when the online feed gives none).
#include "core/alerts/AlertDelivery.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

class TMainDataModule;

class TSettingsStore;

// A file sent with a mail (base64 in a multipart message).
struct TMailAttachment {
    std::string FileName; // without folder
    std::string Data;
};

struct TAlertMail {
    std::string Host;
    int Port = 25;
    bool Login = false;
    std::string User, Password;
    std::string CAFile;
    std::string Sender, SenderName, Recipient;
    std::string Subject, Body;
    std::vector<TMailAttachment> Attachments;
    // Called with the bytes of the message handed to the server so far.
    std::function<void(size_t sent)> OnProgress;
};

// The server, port, login and password of the environment store ("Smtp
// Password" opened; raises EProtectedDataError when it cannot be) and the
// trusted certificates.
void ReadMailServerSettings(const TSettingsStore& env, TAlertMail& mail);
// The message as it goes to the server: headers, then the body, or a
// multipart message of the body and the attachments.
std::string BuildMailMessage(const TAlertMail& mail);

// Sends one mail and waits for the server; raises Exception with the reason.
void SendAlertMail(const TAlertMail& mail);

class TAlertMailer final : public IAlertMailer {
public:
    explicit TAlertMailer(TMainDataModule& module);
    ~TAlertMailer() override;

    // GUI thread: gathers the settings, then sends on a thread of its own. A
    // mail that cannot be sent is named in the journal (no sender, no
    // server, a refused address) or, when the server fails, in a warning.
    void Send(const std::string& recipient, const std::string& text) override;

    // Sends still under way (monitoring and tests).
    int Pending() const;

private:
    struct TShared;
    TMainDataModule& FModule;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<QObject> FReceiver; // the senders' results reach the main thread through it
};
