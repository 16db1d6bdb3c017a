// The environment options dialog, mailing workspaces and the bug report
// wizard; mail reaches the real SMTP server of the tests (aiosmtpd) and is
// read back with Python's email package.
#include "app/BugListForm.h"
#include "app/EnvironmentForm.h"
#include "app/MailForms.h"
#include "base/InternalParam.h"
#include "core/UserPrompts.h"
#include "platform/ProtectedData.h"
#include "platform/SettingsStore.h"
#include "tests/TempFolder.h"
#include "tests/app/RecordedPrompts.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Feed parameters of the three kinds the dialog edits.
template <class I> class TParam : public I {
public:
    TParam(std::string description, std::string category)
        : Description(std::move(description)), Category(std::move(category))
    {
    }
    // Both the concrete kind's IID and the common IInternalParam IID yield the same object, so a
    // caller holding a plain parameter can ask which kind it is. Any other IID clears the out
    // pointer and reports E_NOINTERFACE.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == I::IID || iid == IInternalParam::IID) {
            *obj = static_cast<I*>(this);
            return 0;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    // Nothing is counted: the parameters are plain members of the fixture, which owns them, so a
    // Release by the form must not delete them.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    const char* GetDescription() override { return Description.c_str(); }
    const char* GetCategory() override { return Category.c_str(); }
    bool IsReadOnly() override { return false; }
    // Name and description are the same string, so a lookup of an editor such as "Compress" works
    // whichever of the two names the widget.
    const char* GetName() override { return Description.c_str(); }
    bool IsVisible() override { return true; }
    std::string Description, Category;
};

struct TIntParam : TParam<IInternalIntegerParam> {
    using TParam::TParam;
    int32_t GetValue() override { return Value; }
    void SetValue(int32_t v) override { Value = v; }
    int32_t Value = 0;
};
struct TBoolParam : TParam<IInternalBooleanParam> {
    using TParam::TParam;
    bool GetValue() override { return Value; }
    void SetValue(bool v) override { Value = v; }
    // Starts true so that the switch to false made through the inspector can be told from an
    // untouched value.
    bool Value = true;
};
struct TTextParam : TParam<IInternalStringParam> {
    using TParam::TParam;
    // The pointer refers to the string held here and is good only until the next SetValue.
    const char* GetValue() override { return Value.c_str(); }
    void SetValue(const char* v) override
    {
        Value = v;
        ++Sets;
    }
    bool HasPickList() override { return false; }
    int32_t GetPickListCount() override { return 0; }
    const char* GetPickListItem(int32_t) override { return ""; }
    // Being masked is what the first test sees as password echo in the inspector's editor.
    bool IsMasked() override { return true; }
    std::string Value;
    int Sets = 0;
};

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
    // The context holds raw pointers to fixture members and a lambda on this, so the form must not
    // outlive the fixture; a local unique_ptr in the test body is destroyed in time. Tests that
    // need stored settings or parameter values set them before this call.
    std::unique_ptr<TEnvironmentForm> Form()
    {
        TEnvironmentContext c;
        c.Environment = &Env;
        c.LanguageStore = &Language;
        c.FeedParams = {&Port, &Compress, &Secret};
        c.Languages = {"English", "Deutsch"};
        c.Plugins = {{"Scanner", "/opt/p/scanner.so"}};
        c.ShowClock = [this](bool v) { Clock = v; };
        c.Prompts = &Prompts;
        return std::make_unique<TEnvironmentForm>(nullptr, std::move(c));
    }
    // The search goes through all nested children and matches type and object name together. It
    // gives null when there is no match, and the callers dereference the result directly, so the
    // names here must follow those set in the form.
    template <class T> T* Get(QWidget& f, const char* name) { return f.findChild<T*>(name); }

    // Members are built in declaration order and destroyed in reverse, so the temporary home
    // exists before both settings stores and outlasts them. Keep it first.
    TTempHome Home{"hv-options"};
    TSettingsStore Env{rkCurrentUser, "Software\\Orvel\\Halvern\\2.0\\Environment"};
    TSettingsStore Language{rkCurrentUser, "Software\\Halvern\\2.0\\Common"};
    TIntParam Port{"Port", "Connection"};
    // This category differs from the one of Port only in its case, which is what the merge check
    // in the first test relies on.
    TBoolParam Compress{"Compress", "connection"};
    TTextParam Secret{"Password", "Login"};
    TRecordedPrompts Prompts;
    bool Clock = false;
};

TEST_F(OptionsTest, AnEmptyEnvironmentShowsTheDefaultsAndApplyStartsDisabled)
{
    auto f = Form();
    // Nothing has been written to Env at this point, so the values checked from here on are the
    // form's own defaults.
    EXPECT_EQ(Get<QComboBox>(*f, "cbxNewsLoading")->currentIndex(), 1);
    EXPECT_EQ(Get<QComboBox>(*f, "cbxTimeZone")->currentIndex(), 0);
    EXPECT_EQ(Get<QComboBox>(*f, "cbxStartupAction")->currentIndex(), 2);
    EXPECT_EQ(Get<QSpinBox>(*f, "edtPort")->value(), 25);
    for (const char* on : {"cbxShowClock", "cbxTimeSynchronization", "cbConfirmClose", "cbxRemoveTools",
                           "cbxStartupDialog", "cbxAlertsDialog"})
        EXPECT_TRUE(Get<QCheckBox>(*f, on)->isChecked()) << on;
    for (const char* off : {"cbxGlobalTickers", "cbxAuthentification"})
        EXPECT_FALSE(Get<QCheckBox>(*f, off)->isChecked()) << off;
    // The login fields follow the authentication box, which is off by default as checked just
    // above.
    EXPECT_FALSE(Get<QLineEdit>(*f, "edtSmtpLogin")->isEnabled());
    EXPECT_FALSE(Get<QLineEdit>(*f, "edtSmtpPassword")->isEnabled());
    EXPECT_FALSE(Get<QAction>(*f, "actApply")->isEnabled());
    EXPECT_EQ(Get<QComboBox>(*f, "cbxLanguage")->currentText(), "English");
    // Column 2 holds the folder without the file name: "/opt/p/scanner.so" appears as "/opt/p/".
    EXPECT_EQ(Get<QTreeWidget>(*f, "lstPlugin")->topLevelItem(0)->text(2), "/opt/p/");
    // Categories merge ignoring case, in sorted order.
    auto* inspector = Get<QTreeWidget>(*f, "inspDataFeed");
    // Three parameters give two groups: "Connection" and "connection" become one with Port and
    // Compress in it, and "Login" sorts after it with Password.
    ASSERT_EQ(inspector->topLevelItemCount(), 2);
    EXPECT_EQ(inspector->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Get<QLineEdit>(*inspector, "Password")->echoMode(), QLineEdit::Password);
}

TEST_F(OptionsTest, OkWritesExactlyTheChangedValuesAndADamagedValueKeepsTheOthers)
{
    Env.WriteString("Port", "not a number"); // of another type: read as the default
    Env.WriteString("Server Name", "smtp.example.org");
    // Stored numbers need not be valid list positions: 7 is shown as entry 3, and the 9 below as
    // entry 1. The 7 must still be in the store after OK, since the user did not touch that list.
    Env.WriteInteger("Startup action", 7);
    Env.WriteInteger("Clock Time Zone", 9);
    Env.WriteString("Smtp Password", "in clear");
    Secret.Value = "s3cret";
    auto f = Form();
    EXPECT_EQ(Get<QComboBox>(*f, "cbxStartupAction")->currentIndex(), 3);
    EXPECT_EQ(Get<QComboBox>(*f, "cbxTimeZone")->currentIndex(), 1);
    EXPECT_EQ(Get<QLineEdit>(*f, "edtSmtpPassword")->text(), "in clear");

    Get<QLineEdit>(*f, "edtBackAddress")->setText("me@example.org");
    EXPECT_FALSE(Get<QAction>(*f, "actApply")->isEnabled()) << "the reply-to address sets no modified flag";
    // click() toggles the box and emits clicked as a user would, whereas setChecked would change
    // the state without that signal. The box starts checked by default, so this turns it off.
    Get<QCheckBox>(*f, "cbxAlertsDialog")->click();
    auto* compress = Get<QComboBox>(*Get<QTreeWidget>(*f, "inspDataFeed"), "Compress");
    compress->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to raise it itself for the form to notice the change.
    emit compress->activated(1);
    Get<QPushButton>(*f, "btnOK")->click();

    // The port box showed a default, yet that default must not replace the unreadable text,
    // because the user never edited the port.
    EXPECT_EQ(Env.ReadString("Port"), "not a number");
    EXPECT_EQ(Env.ReadString("Server Name"), "smtp.example.org");
    EXPECT_EQ(Env.ReadInteger("Startup action", 0), 7);
    EXPECT_EQ(Env.ReadString("Back Address"), "me@example.org");
    EXPECT_FALSE(Env.ReadBool("Show alerts dialog", true));
    // Values that were absent stay absent: showing a default in the dialog does not write it on
    // OK.
    for (const char* untouched :
         {"Load HeadLines", "Show Time Clock", "Global Tickers", "Smtp Login", "Trading Web Site"})
        EXPECT_FALSE(Env.ValueExists(untouched)) << untouched;
    // The password kept in clear earlier is now stored protected.
    EXPECT_NE(Env.ReadString("Smtp Password"), "in clear");
    // The password is the one value rewritten without an edit. It must differ from the clear text
    // and still turn back into it through UnprotectText.
    EXPECT_EQ(UnprotectText(Env.ReadString("Smtp Password")), "in clear");
    EXPECT_FALSE(Compress.Value);
    EXPECT_EQ(Secret.Value, "s3cret"); // the masked value goes back unchanged
    // The flag starts false, so true here proves that OK passed the checked clock box on to the
    // ShowClock callback.
    EXPECT_TRUE(Clock);
    EXPECT_TRUE(Prompts.Shown.empty());
}

TEST_F(OptionsTest, ALanguageChangeIsStoredAndWarnsOnce)
{
    // A stored language that is not in the list falls back to the first entry, index 0.
    Language.WriteString("Current Language", "Klingon");
    auto f = Form();
    auto* list = Get<QComboBox>(*f, "cbxLanguage");
    EXPECT_EQ(list->currentIndex(), 0);
    list->setCurrentIndex(1);
    emit list->activated(1);
    EXPECT_TRUE(Get<QAction>(*f, "actApply")->isEnabled());
    Get<QAction>(*f, "actApply")->trigger();
    EXPECT_EQ(Language.ReadString("Current Language"), "Deutsch");
    EXPECT_EQ(Prompts.Shown, std::vector<std::string>{
                                 "In order to apply the selected Language, you need to restart the Application."});
    EXPECT_FALSE(Get<QAction>(*f, "actApply")->isEnabled());
    // Apply has already stored the language and shown the warning, so OK straight afterwards finds
    // no new change and the count stays at one.
    Get<QPushButton>(*f, "btnOK")->click();
    EXPECT_EQ(Prompts.Shown.size(), 1u);
}

// ---- mail

class TSmtpServer {
public:
    // The certificate and key must already be in dir; the SetUp of MailFormsTest creates them. The
    // script prints its port as the first line of output, and reading it also means the start-up
    // has been waited for. On a failed start, a timeout or a line that is no number, Port is 0,
    // which the test asserts against.
    TSmtpServer(const std::string& dir) : Out(dir + "/smtp.log")
    {
        FProcess.start("/usr/bin/python3",
                       {HV_SMTP_SERVER, "--out", QString::fromStdString(Out), "--user", "mailer", "--password",
                        "pa55word", "--cert", QString::fromStdString(dir + "/cert.pem"), "--key",
                        QString::fromStdString(dir + "/key.pem")});
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(20000))
            Port = FProcess.readLine().trimmed().toInt();
    }
    ~TSmtpServer()
    {
        // Closing the script's standard input is the request to stop; it is killed only if it has
        // not ended after ten seconds.
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    // Every received mail as "recipient|subject|body|attachment name:size,...", read with Python's email package.
    QStringList Mails() const
    {
        // The log has one JSON object per line, and those without "data" are skipped. A part with
        // a file name counts as an attachment, even if it is plain text, and its size is taken
        // after decoding, so it equals the size of the file on disk.
        QProcess p;
        p.start("/usr/bin/python3", {"-c", R"(
import email, json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if "data" not in r:
        continue
    m = email.message_from_string(r["data"])
    body, files = "", []
    for part in m.walk():
        if part.get_filename():
            files.append("%s:%d" % (part.get_filename(), len(part.get_payload(decode=True))))
        elif part.get_content_type() == "text/plain":
            body = part.get_payload(decode=True).decode("cp1252").strip()
    print("%s|%s|%s|%s" % (",".join(r["rcpt_tos"]), m["Subject"], body, ",".join(files)))
)",
                                     QString::fromStdString(Out)});
        p.waitForFinished(20000);
        // Each mail is one printed line, so this split holds as long as subject and body have no
        // line breaks, as in the tests here.
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    std::string Out;
    int Port = 0;

private:
    QProcess FProcess;
};

class MailFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                                QString::fromStdString(Dir + "/key.pem"), "-out",
                                                QString::fromStdString(Dir + "/cert.pem")}),
                  0);
    }
    // Login and password must match those on the command line in TSmtpServer, and the CA file is
    // the server's own self-signed certificate. Call it before creating the wizard, which already
    // shows the server name when it opens.
    void UseServer(int port)
    {
        Env.WriteString("Server Name", "127.0.0.1");
        Env.WriteInteger("Port", port);
        Env.WriteBool("Smtp Authentification", true);
        Env.WriteString("Smtp Login", "mailer");
        Env.WriteString("Smtp Password", ProtectText("pa55word"));
        Env.WriteString("Smtp CA File", Dir + "/cert.pem");
        Env.WriteString("Back Address", "me@example.org");
        Env.WriteString("User Name", "Alice");
    }
    std::string File(const std::string& name, size_t size)
    {
        const std::string path = Dir + "/" + name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << std::string(size, 'w');
        return path;
    }
    TMailRecipientForm* Bar(QWidget& parent)
    {
        TMailRecipientHost h;
        h.AnyUnsaved = [this] { return Unsaved; };
        h.SaveAll = [this] { ++SaveAlls; };
        // Without the "all" flag only the first entry is returned, so Workspaces must not be empty
        // when a test sends.
        h.Workspaces = [this](bool all) { return all ? Workspaces : decltype(Workspaces){Workspaces.front()}; };
        // The dialog really runs, and its event loop keeps Send from returning until it closes.
        // The count lets tests show that no sending dialog was opened.
        h.Exec = [this](QDialog& d) {
            ++Dialogs;
            return d.exec();
        };
        h.Sent = [this] { ++SentCount; };
        h.Environment = &Env;
        h.Prompts = &Prompts;
        return new TMailRecipientForm(&parent, std::move(h));
    }

    TTempHome Home{"hv-mailforms"};
    // Initialised from Home, so it has to stay declared after it.
    const std::string Dir = Home.Path();
    TSettingsStore Env{rkCurrentUser, "Software\\Orvel\\Halvern\\2.0\\Environment"};
    TRecordedPrompts Prompts;
    // Pairs of workspace name and file path; an empty path stands for a workspace that was never
    // saved.
    std::vector<std::pair<std::string, std::string>> Workspaces;
    bool Unsaved = false;
    int SaveAlls = 0, Dialogs = 0, SentCount = 0;
};

TEST_F(MailFormsTest, WorkspacesAndABugReportReachTheServerWithTheirAttachments)
{
    TSmtpServer server(Dir);
    ASSERT_GT(server.Port, 0);
    UseServer(server.Port);
    Workspaces = {{"Active", File("active.hvw", 70000)}, {"Other", File("other.hvw", 12)}};
    QWidget parent;
    TMailRecipientForm* bar = Bar(parent);
    EXPECT_FALSE(bar->SendAction()->isEnabled());
    bar->findChild<QComboBox*>("cbxTo")->setEditText("you@example.org");
    bar->findChild<QLineEdit*>("edtSubject")->setText("One");
    EXPECT_TRUE(bar->SendAction()->isEnabled());
    bar->Send();
    bar->findChild<QLineEdit*>("edtSubject")->setText("All");
    // Switches the callback to its "all" form, so the second mail carries both files where the
    // first carried just active.hvw.
    bar->findChild<QToolButton*>("btnAll")->setChecked(true);
    bar->Send();
    // Can be checked at once because Send returns after its dialog has closed. On failure the last
    // prompt shown is printed as the reason.
    EXPECT_EQ(SentCount, 2) << (Prompts.Shown.empty() ? "" : Prompts.Shown.back());

    TBugListForm wizard(nullptr, Env, Prompts, {});
    EXPECT_EQ(wizard.Page(), TBugListForm::bpDescription);
    EXPECT_EQ(wizard.findChild<QLabel*>("lblServer")->text(), "127.0.0.1");
    wizard.findChild<QPlainTextEdit*>("memError")->setPlainText("The chart froze");
    wizard.Next();
    EXPECT_EQ(wizard.Page(), TBugListForm::bpSettings);
    wizard.Next();
    // Unlike the bar, the wizard sends in the background: Next returns at once and the page
    // changes when sending ends, so the test has to wait before looking at it.
    ASSERT_TRUE(WaitUntilTrue([&] { return !wizard.Sending(); }));
    EXPECT_EQ(wizard.Page(), TBugListForm::bpFinish);
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnBack")->isEnabled());
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnCancel")->isEnabled());
    EXPECT_EQ(wizard.findChild<QPushButton*>("btnNext")->text(), "Finish");

    // The mails are expected in the order sent. The report has no attachment, hence the empty last
    // field after its final bar.
    EXPECT_EQ(server.Mails(), (QStringList{"you@example.org|One|Here is workspace|active.hvw:70000",
                                           "you@example.org|All|Here is workspace|active.hvw:70000,other.hvw:12",
                                           QString(DefaultBugReportAddress) + "|Bug Report|The chart froze|"}));
}

// Without a mail server the user learns that none is set and which setting
// to fill in, and no sending starts: Send by Email, and the bug report,
// which stays on its settings page.
TEST_F(MailFormsTest, WithoutAMailServerTheWarningNamesTheSetting)
{
    // UseServer is not called here, so Env holds no server name.
    Workspaces = {{"Active", File("active.hvw", 10)}};
    QWidget parent;
    TMailRecipientForm* bar = Bar(parent);
    bar->findChild<QComboBox*>("cbxTo")->setEditText("you@example.org");
    bar->Send();
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_EQ(Prompts.Shown.back(), SNoOutgoingMailServer);
    EXPECT_NE(Prompts.Shown.back().find("Outgoing Mail Server"), std::string::npos) << Prompts.Shown.back();
    EXPECT_EQ(Dialogs, 0);
    EXPECT_EQ(SentCount, 0);

    // Cleared so that the exact comparison at the end sees only what the wizard shows.
    Prompts.Shown.clear();
    TBugListForm wizard(nullptr, Env, Prompts, {});
    wizard.findChild<QPlainTextEdit*>("memError")->setPlainText("The chart froze");
    wizard.Next();
    wizard.Next();
    // No wait is needed: the missing server is noticed within Next itself, before any sending
    // starts.
    EXPECT_FALSE(wizard.Sending());
    EXPECT_EQ(wizard.Page(), TBugListForm::bpSettings);
    EXPECT_EQ(Prompts.Shown, std::vector<std::string>{SNoOutgoingMailServer});
}

TEST_F(MailFormsTest, NothingIsSentWhenTheUserDeclinesToSaveOrAWorkspaceHasNoFile)
{
    Workspaces = {{"Active", ""}};
    QWidget parent;
    TMailRecipientForm* bar = Bar(parent);
    bar->findChild<QComboBox*>("cbxTo")->setEditText("you@example.org");
    Unsaved = true;
    // The recorded prompts reply "no" to the question about saving, so Send gives up before
    // SaveAll is called.
    Prompts.Answer = false;
    bar->Send();
    EXPECT_EQ(SaveAlls, 0);
    Prompts.Answer = true;
    bar->Send(); // Save All was cancelled: still no file
    // SaveAll only counts in this fixture and leaves the path empty, just as a cancelled save
    // would, so Send goes on to the warning about the missing file.
    EXPECT_EQ(SaveAlls, 1);
    EXPECT_EQ(Prompts.Shown.back(), "The workspace 'Active' has no file to send. Save it first.");
    EXPECT_EQ(Dialogs, 0);
}

TEST_F(MailFormsTest, AFailedReportLeavesTheWizardOnTheSettingsPage)
{
    UseServer(1); // nothing listens there
    TBugListForm wizard(nullptr, Env, Prompts, {});
    wizard.Back();
    EXPECT_EQ(wizard.Page(), TBugListForm::bpWelcome);
    // The wizard is never shown, so isVisible would be false for any child. isVisibleTo tells
    // whether the panel would appear if the wizard were.
    EXPECT_FALSE(wizard.findChild<QWidget*>("pnlTop")->isVisibleTo(&wizard));
    EXPECT_FALSE(wizard.findChild<QPushButton*>("btnBack")->isEnabled());
    // Three steps: welcome to description, description to settings, and the last one starts the
    // sending. The description is left blank, which does not stop the wizard.
    wizard.Next();
    wizard.Next();
    wizard.Next();
    ASSERT_TRUE(WaitUntilTrue([&] { return !wizard.Sending(); }));
    EXPECT_EQ(wizard.Page(), TBugListForm::bpSettings);
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    // With the stored port gone, reloading shows the default 25 in place of the 1 set above.
    Env.DeleteValue("Port");
    wizard.LoadSettings();
    EXPECT_EQ(wizard.findChild<QLabel*>("lblPort")->text(), "25");
}

} // namespace
