/*
 * Builds alert mails and sends them through libcurl without holding up the caller. The mailer
 * gathers sender, server and login into one mail value on the calling thread, then a detached
 * thread builds the message and waits for the server. The outcome is queued back to the thread of
 * the mailer's receiver object, where a failure becomes a warning. Mailer and threads share a
 * small locked state, which tells a thread that finishes late that the mailer has gone.
 */
#include "core/alerts/AlertMailer.h"

#include "core/MainDataModule.h"
#include "platform/ProtectedData.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"
#include "platform/SettingsStore.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <thread>

namespace {

// Either character counts alone, since a lone CR or LF can end a line for some servers.
bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

// The message while libcurl fetches it. Sent never exceeds the size of Data, so the remainder
// computed from the two cannot wrap below zero.
struct TPayload {
    std::string Data;
    size_t Sent = 0;
    const std::function<void(size_t)>* OnProgress = nullptr;
};

// libcurl calls this repeatedly during the transfer, with room for size * count bytes. Each call
// goes on where the last one stopped. Once everything is sent n is 0, which tells libcurl that the
// message is complete.
size_t ReadPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* p = static_cast<TPayload*>(user);
    const size_t n = std::min(size * count, p->Data.size() - p->Sent);
    std::copy_n(p->Data.data() + p->Sent, n, buffer);
    p->Sent += n;
    // Two tests are needed: the pointer may be null, and the function it points to may be empty,
    // which would throw when called.
    if (p->OnProgress && *p->OnProgress)
        (*p->OnProgress)(p->Sent);
    return n;
}

// Encodes to base64 in lines of at most 76 characters, each ended by CR LF. 100 bytes give 136
// characters, so one line of 76 and one of 60; the reserve is then 136 + 2 + 2 = 140, the exact
// length. Empty data gives an empty string.
std::string Base64Lines(const std::string& data)
{
    const QByteArray b64 = QByteArray::fromRawData(data.data(), qsizetype(data.size())).toBase64();
    std::string out;
    out.reserve(size_t(b64.size()) + size_t(b64.size()) / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out.append(b64.constData() + i, size_t(std::min<qsizetype>(76, b64.size() - i))).append("\r\n");
    return out;
}

// A file name as a header parameter: quotes, backslashes and line breaks go.
std::string QuotedName(std::string name)
{
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return c == '"' || c == '\\' || c == '\r' || c == '\n'; }),
               name.end());
    return "\"" + name + "\"";
}

// Puts a CR before each LF that lacks one and leaves existing CR LF pairs alone: "a\nb\r\n"
// becomes "a\r\nb\r\n". A lone CR stays as it is.
std::string CrLf(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string Translated(const char* text)
{
    return Translate("TMainDataModule", text);
}

} // namespace

void SendAlertMail(const TAlertMail& mail)
{
    // These values end up in the SMTP dialogue, the address or the headers, where a line break
    // would start a line of its own. The test stands here as well as in Send because this function
    // can be called directly.
    for (const std::string* s : {&mail.Sender, &mail.Recipient, &mail.Host, &mail.User})
        if (HasLineBreak(*s))
            throw Exception("A mail address or server name holds a line break");
    // libcurl's global set-up must run once before use, and several sending threads may arrive
    // here together; call_once makes the later ones wait for the first.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c)
        throw Exception("The mail library cannot start");
    // On port 465 TLS starts with the connection, hence smtps. On other ports the session opens in
    // plain text and is upgraded by STARTTLS, as far as CURLOPT_USE_SSL below demands it.
    const bool implicitTls = mail.Port == 465;
    const std::string url =
        std::string(implicitTls ? "smtps://" : "smtp://") + mail.Host + ":" + std::to_string(mail.Port);
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    // Sends run on threads of their own, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    // In seconds, for the whole transfer and not just the connection, so large attachments count
    // against it.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mail.CAFile.empty())
        curl_easy_setopt(c.get(), CURLOPT_CAINFO, mail.CAFile.c_str());
    // A password travels only encrypted: without TLS the session ends first.
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL, long(mail.Login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (mail.Login) {
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, mail.User.c_str());
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, mail.Password.c_str());
    }
    const std::string from = "<" + mail.Sender + ">";
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, from.c_str());
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.Recipient + ">").c_str());
    // libcurl does not copy the recipient list, so the guard keeps it alive until the transfer is
    // over and frees it on a throw too.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> rcptGuard(rcpt, curl_slist_free_all);
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcpt);

    // libcurl keeps only the address of this local, which is enough because curl_easy_perform
    // returns after the last read.
    TPayload payload;
    payload.Data = BuildMailMessage(mail);
    payload.OnProgress = &mail.OnProgress;
    curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(c.get(), CURLOPT_READDATA, &payload);
    curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(c.get());
    // The buffer holds the more detailed text but may stay empty for some errors; then the general
    // text of the code is used.
    if (rc != CURLE_OK)
        throw Exception(*error ? error : curl_easy_strerror(rc));
}

// Without attachments the text part's own header and body directly follow the common headers. With
// them the same text becomes the first part of a multipart message, followed by one base64 part
// for each attachment.
std::string BuildMailMessage(const TAlertMail& mail)
{
    std::string name = mail.SenderName;
    // The name stands between quotes in the From header: a quote would end it early, a line break
    // would end the header.
    name.erase(std::remove_if(name.begin(), name.end(), [](char ch) { return ch == '\r' || ch == '\n' || ch == '"'; }),
               name.end());
    std::string subject = mail.Subject;
    // Spaces rather than removal, so that words on both sides of a break stay apart.
    std::replace_if(
        subject.begin(), subject.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, ' ');
    // The C locale gives English day and month names whatever the user's language, as mail headers
    // require.
    std::string message =
        "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), "ddd, dd MMM yyyy hh:mm:ss t").toStdString() +
        "\r\nTo: <" + mail.Recipient + ">\r\nFrom: \"" + name + "\" <" + mail.Sender + ">\r\nSubject: " + subject +
        "\r\nMIME-Version: 1.0\r\n";
    // Apart from line ends the body's bytes go out unchanged under this charset, so the caller
    // supplies them in that code page.
    const std::string text = "Content-Type: text/plain; charset=windows-1252\r\n\r\n" + CrLf(mail.Body) + "\r\n";
    if (mail.Attachments.empty())
        return message + text;
    // The boundary must not occur inside a part. A new UUID makes that practically impossible in
    // the text, and base64 has no underscore at all.
    const std::string boundary = "=_part_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    message += "--" + boundary + "\r\n" + text;
    for (const TMailAttachment& a : mail.Attachments)
        message += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=" + QuotedName(a.FileName) +
                   "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" +
                   QuotedName(a.FileName) + "\r\n\r\n" + Base64Lines(a.Data);
    // The two hyphens after the boundary mark the end of the last part.
    return message + "--" + boundary + "--\r\n";
}

// User and Password are left untouched when no login is asked for, so a damaged stored password
// cannot stop a mail that does not need it.
void ReadMailServerSettings(const TSettingsStore& env, TAlertMail& mail)
{
    mail.Host = env.ReadString("Server Name");
    mail.Port = env.ReadInteger("Port", 25);
    mail.Login = env.ReadBool("Smtp Authentification", false);
    if (mail.Login) {
        mail.User = env.ReadString("Smtp Login");
        const std::string stored = env.ReadString("Smtp Password");
        mail.Password = stored.empty() ? std::string() : UnprotectText(stored);
    }
    mail.CAFile = env.ReadString("Smtp CA File");
}

// What the mailer and its sending threads share; a thread outlives a mailer
// that is destroyed meanwhile.
struct TAlertMailer::TShared {
    // Guards Attached and Receiver. Pending is atomic besides, because it is raised and read
    // without the lock.
    std::mutex Lock;
    bool Attached = true;
    std::atomic<int> Pending{0};
    QObject* Receiver = nullptr; // Lock: cleared when the mailer goes
};

// The receiver belongs to the thread that constructs the mailer, and queued results therefore run
// there.
TAlertMailer::TAlertMailer(TMainDataModule& module)
    : FModule(module), FShared(std::make_shared<TShared>()), FReceiver(std::make_unique<QObject>())
{
    FShared->Receiver = FReceiver.get();
}

// Waits for a thread that is just posting; afterwards none finds a receiver. The receiver itself
// is destroyed after this body, and Qt then drops results still queued to it.
TAlertMailer::~TAlertMailer()
{
    std::lock_guard lock(FShared->Lock);
    FShared->Attached = false;
    FShared->Receiver = nullptr;
}

int TAlertMailer::Pending() const
{
    return FShared->Pending;
}

// Everything that needs the module's settings or feed is read here, before the thread starts. Each
// refusal returns before Pending is raised, so it leaves no count behind.
void TAlertMailer::Send(const std::string& recipient, const std::string& text)
{
    TSettingsStore& env = FModule.stEnvironment();
    auto refuse = [&](const std::string& why) {
        FModule.AddJournalMessage(Translated("No alert mail was sent to ") + recipient + ": " + why);
    };
    TAlertMail mail;
    mail.Recipient = recipient;
    // The feed's registration address comes first; "Back Address" is used when there is no online
    // feed or its address is empty.
    if (IDataFeed* online = FModule.OnlineFeed()) {
        auto info = std::make_unique<TRegistrationInfo>();
        *info = TRegistrationInfo{};
        online->GetRegisterInfo(*info);
        mail.Sender = FixedFieldToString(info->SenderAddress, sizeof info->SenderAddress);
    }
    if (mail.Sender.empty())
        mail.Sender = env.ReadString("Back Address");
    if (mail.Sender.empty())
        return refuse(Translated("the feed gives no registration address and \"Back Address\" is empty"));
    if (HasLineBreak(mail.Sender) || HasLineBreak(mail.Recipient))
        return refuse(Translated("an address holds a line break"));
    try {
        // Opening the protected password may raise; that becomes a journal entry here instead of
        // reaching the caller.
        ReadMailServerSettings(env, mail);
    } catch (const Exception& e) {
        return refuse(e.Message());
    }
    if (mail.Host.empty() || HasLineBreak(mail.Host))
        return refuse(Translated("no mail server is set (\"Server Name\")"));
    mail.SenderName = QCoreApplication::applicationName().toStdString();
    mail.Subject = "Alert Message";
    mail.Body = text;

    TMainDataModule* module = &FModule;
    // Raised before the thread exists, so a caller that asks right after Send already sees this
    // mail.
    ++FShared->Pending;
    // The thread holds its own reference to the shared state and its own mail. The module is
    // passed as a bare pointer and used only after Attached has been checked.
    std::thread([shared = FShared, module, mail = std::move(mail)]() mutable {
        std::string failure;
        try {
            SendAlertMail(mail);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        std::fill(mail.Password.begin(), mail.Password.end(), '\0');
        auto done = [shared, module, failure] {
            {
                // Held just for the count and the check. The warning comes after the release,
                // since a lock held while it shows would block other senders and the mailer's
                // destructor.
                std::lock_guard lock(shared->Lock);
                --shared->Pending;
                if (!shared->Attached || failure.empty())
                    return;
            }
            std::string text = Translated(
                "%s has tried to send the alert by email. During this process the application received unexpected "
                "error: \"%s\".Please verify you email settings or call technical support.");
            const std::string title = QCoreApplication::applicationName().toStdString();
            // The first placeholder takes the application's name; the search then finds the
            // second, for the reason of the failure.
            text.replace(text.find("%s"), 2, title);
            text.replace(text.find("%s"), 2, failure);
            module->Prompts().ShowWarning(text);
        };
        {
            // Posted under the lock that the mailer's end takes, so never to
            // a receiver (or an application) that is going away.
            std::lock_guard lock(shared->Lock);
            if (shared->Receiver && QCoreApplication::instance()) {
                QMetaObject::invokeMethod(shared->Receiver, done, Qt::QueuedConnection);
                return;
            }
        }
        // Reached after the lock is released, as the result takes it itself. When the mailer has
        // gone, Attached is false and this only lowers the count.
        done();
    }).detach();
}
