// Alerts fire from ticks of the test feed, once, and again only after they are
// re-armed; each delivery's mail, pop-up and sound reach their fakes. Alert
// mail goes to a real SMTP server on loopback that requires STARTTLS and a
// login; a server without encryption never sees the password.
#include "tests/TempFolder.h"
#include "tests/feedkit/TestFeedPlugin.h"

#include "core/alerts/AlertMailer.h"
#include "core/alerts/AlertMonitor.h"
#include "core/alerts/AlertSound.h"
#include "core/alerts/Alerts.h"
#include "core/ApplicationData.h"
#include "core/host/DataFeedContainer.h"
#include "core/api/FeedClientService.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/ProtectedData.h"
#include "platform/Registry.h"
#include "platform/Stream.h"
#include "platform/SettingsStore.h"

#include <QProcess>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

namespace {

TEST(AlertConditionTest, EachOperationOnEachField)
{
    const struct {
        TAlert::TAlertOperation Op;
        bool Below, Equal, Above; // current 9.99, 10, 10.01 against 10
    } ops[] = {
        {TAlert::aoMore, false, false, true},  {TAlert::aoLess, true, false, false},
        {TAlert::aoEq, false, true, false},    {TAlert::aoMoreEq, false, true, true},
        {TAlert::aoLestEq, true, true, false}, {TAlert::aoNotEq, true, false, true},
    };
    // The record is packed: each field is set by name.
    void (*const fields[])(TTickData&, double) = {
        [](TTickData& t, double v) { t.Open = v; },        [](TTickData& t, double v) { t.High = v; },
        [](TTickData& t, double v) { t.Low = v; },         [](TTickData& t, double v) { t.Last = v; },
        [](TTickData& t, double v) { t.TotalVolume = v; }, [](TTickData& t, double v) { t.Bid = v; },
        [](TTickData& t, double v) { t.Ask = v; }};
    for (int f = 0; f < 7; ++f) {
        for (const auto& op : ops) {
            SCOPED_TRACE(std::to_string(f) + " " + std::to_string(op.Op));
            TAlert alert;
            // The loop index is cast to the enum, so the setters above must stand in the order of
            // TAlertField.
            alert.Field = TAlert::TAlertField(f);
            alert.Operation = op.Op;
            alert.Value = 10;
            const bool expected[] = {op.Below, op.Equal, op.Above};
            const double values[] = {9.99, 10, 10.01};
            for (int v = 0; v < 3; ++v) {
                TTickData t;
                ClearTickData(t);
                // Only the field under test is set. A condition that read a different field would
                // find it missing and would not fire.
                fields[f](t, values[v]);
                EXPECT_EQ(IsAlertTriggered(alert, t), expected[v]) << values[v];
                TTickData missing;
                ClearTickData(missing); // a missing field never fires, whatever the operation
                EXPECT_FALSE(IsAlertTriggered(alert, missing));
            }
        }
    }
    // A NaN value is unequal to every price and neither above nor below it;
    // a field or operation beyond the known ones (a damaged file) never fires.
    for (const auto& op : ops) {
        TAlert alert;
        alert.Operation = op.Op;
        alert.Value = std::numeric_limits<double>::quiet_NaN();
        TTickData t;
        ClearTickData(t);
        t.Last = 10;
        EXPECT_EQ(AlertConditionMet(alert, t), op.Op == TAlert::aoNotEq) << op.Op;
        alert.Value = 5;
        // The seven known fields are 0 to 6 and the six operations 0 to 5, so 7 and 6 are the
        // first values past them. With 10 against 5, "more" would hold if the bad field were taken
        // for Last.
        alert.Field = TAlert::TAlertField(7);
        EXPECT_FALSE(AlertConditionMet(alert, t)) << op.Op;
        alert.Field = TAlert::afLast;
        alert.Operation = TAlert::TAlertOperation(6);
        EXPECT_FALSE(AlertConditionMet(alert, t));
    }
    TAlert a;
    a.Field = TAlert::afVolume;
    a.Operation = TAlert::aoMoreEq;
    a.Value = 1000;
    a.ValueKind = TAlert::avkPercent;
    std::string text;
    GetAlertConditionText(a, text);
    EXPECT_EQ(text, "Volume More or Equal 1000 %");
    a.Field = TAlert::afLast;
    a.Operation = TAlert::aoMore;
    a.Value = 10.25;
    a.ValueKind = TAlert::avkPoint;
    GetAlertConditionText(a, text);
    // The point kind adds no sign, but the blank before the sign remains, so the text ends in a
    // space.
    EXPECT_EQ(text, "Last More 10.25 ");
}

// A tick reaches the armed alerts of its symbol at its own feed only, also
// where one identifier is alerted at two feeds, and alerts moved to another
// symbol are found there once the collection tells of the change.
TEST(AlertConditionTest, TheIndexFindsTheAlertsOfTheTicksFeedAndSymbol)
{
    TAlerts alerts;
    const auto add = [&](const char* feed, const char* ident, double value) {
        TAlert* a = alerts.Add();
        a->DataFeed = feed;
        a->SymbolIdent = ident;
        a->Field = TAlert::afLast;
        a->Operation = TAlert::aoMore;
        a->Value = value;
        a->Detecting = true;
        return a;
    };
    TAlert* a1 = add("{A}", "IBM", 10);
    TAlert* b1 = add("{B}", "IBM", 10);
    TAlert* a2 = add("{A}", "IBM", 1000); // not met
    TAlert* a3 = add("{A}", "MSFT", 10);
    // Built after the alerts were added. Later edits to an alert's fields do not reach it by
    // themselves; the collection has to announce them through Changed().
    TAlertIndex index(alerts);
    // No hook is set, so a firing shows only in the result and in Detecting.
    const TAlertHooks hooks;
    TTickData tick;
    ClearTickData(tick);
    tick.Last = 100;

    EXPECT_FALSE(TestAlerts(index, "{C}", "IBM", tick, hooks)) << "a feed with no alerts";
    EXPECT_FALSE(TestAlerts(index, "{A}", "ibm", tick, hooks)) << "identifiers compare with their case";
    // True means that at least one alert fired. Of the two IBM alerts at this feed, 100 is above
    // 10 but not above 1000, so just the first is disarmed.
    EXPECT_TRUE(TestAlerts(index, "{A}", "IBM", tick, hooks));
    EXPECT_FALSE(a1->Detecting);
    EXPECT_TRUE(b1->Detecting) << "the other feed's alert of the same symbol";
    EXPECT_TRUE(a2->Detecting) << "a condition not met";
    EXPECT_TRUE(a3->Detecting);
    EXPECT_FALSE(TestAlerts(index, "{A}", "IBM", tick, hooks)) << "fired alerts are disarmed";
    EXPECT_TRUE(TestAlerts(index, "{B}", "IBM", tick, hooks));
    EXPECT_FALSE(b1->Detecting);

    // The alert moves to another symbol and its limit drops from 1000 to 50. The tick of 100 now
    // meets both MSFT alerts, and one call fires the two.
    a2->SymbolIdent = "MSFT";
    a2->Value = 50;
    alerts.Changed();
    EXPECT_TRUE(TestAlerts(index, "{A}", "MSFT", tick, hooks));
    EXPECT_FALSE(a2->Detecting);
    EXPECT_FALSE(a3->Detecting);
}

// One object plays the pop-up, sound, mailer, editor and prompts. The first three and the prompts'
// messages share one log, so a test can compare the order of deliveries as well as their contents.
class TFakes : public IAlertPopup, public IAlertSound, public IAlertMailer, public IAlertEditor, public IUserPrompts {
public:
    void ShowCrossAlert(const TCrossAlertInfo& a, int kind) override
    {
        // The price is cut to a whole number, so 11.0 is logged as "11" and the expected text does
        // not depend on number formatting.
        Log.push_back("popup " + a.Name + " " + a.Text + " " + std::to_string(int(a.Price)) + " " +
                      std::to_string(kind));
    }
    void Play(const std::string& file, bool loop) override
    {
        Log.push_back("sound " + (file.empty() ? std::string("built-in") : ExtractFileName(file)) +
                      (loop ? " loop" : ""));
    }
    void Send(const std::string& recipient, const std::string& text) override
    {
        // Keeps the text up to the first " in ", so a test need not know what comes after it. Text
        // without " in " is logged whole.
        Log.push_back("mail " + recipient + " " + text.substr(0, text.find(" in ")));
    }
    bool EditNewAlert(const std::string& caption, const std::string&, const std::string&, TAlert& alert) override
    {
        // Recorded before the cancel check, so a cancelled dialog leaves its caption too.
        Captions.push_back(caption);
        if (int(Captions.size()) == CancelAt)
            return false;
        // An accepted dialog gives an armed "Last More 1" alert, which the tests' price of 5
        // meets.
        alert.Field = TAlert::afLast;
        alert.Operation = TAlert::aoMore;
        alert.Value = 1;
        alert.Detecting = true;
        return true;
    }
    void ShowError(const std::string& t) override { Log.push_back("error " + t); }
    void ShowWarning(const std::string& t) override { Log.push_back("warning " + t); }
    bool Confirm(const std::string&) override { return true; }

    // Hands over the log and empties it, so each check sees only what came after the one before.
    std::vector<std::string> Take() { return std::exchange(Log, {}); }
    std::vector<std::string> Log, Captions;
    // Number of the dialog to cancel, counting from 1. Zero cancels none, because the count is
    // already 1 when the first dialog is checked.
    int CancelAt = 0;
};

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
        // The module gets its feed plug-in from this value, so it has to be written before the
        // module is created.
        reg.WriteString("OnLine Data Feed", HV_TESTFEED_PATH);
        TMainDataModuleOptions options;
        options.Prompts = &Fakes;
        options.BuildNumber = 1;
        // Null services: the module runs here without time synchronisation or a lookup server.
        options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
        options.CreateLookupServer = [](TMainDataModule&) { return std::unique_ptr<IFeedClientService>(); };
        options.CreateAlerts = [this](TMainDataModule& m) {
            // The monitor gets pointers to the fixture's fakes and a callback that counts
            // repaints, so it must not outlive the fixture's members.
            TAlertHooks hooks{&Fakes, &Fakes, &Fakes, &Fakes, [this] { ++Repaints; }};
            return std::make_unique<TAlertMonitor>(m, hooks);
        };
        Module = std::make_unique<TMainDataModule>(std::move(options));
        // Activation completes later than the constructor, and the feed's identifier is read only
        // after it.
        ASSERT_TRUE(WaitFor([&] { return Module->Activated(); }));
        ASSERT_TRUE(Module->OnlineFeed());
        Feed = GUIDToString(Module->OnlineFeed()->GetIdent());
        // RTLD_NOLOAD opens nothing new: it returns the library that the module has already
        // loaded, so the command reaches the very feed that sends the ticks. The dlclose() gives
        // back just this extra reference, and Command stays usable while the module keeps the
        // plug-in loaded.
        void* m = ::dlopen(HV_TESTFEED_PATH, RTLD_NOW | RTLD_NOLOAD);
        Command = reinterpret_cast<void (*)(const char*)>(::dlsym(m, "TestFeedCommand"));
        ::dlclose(m);
    }
    // Destroys the module, and with it the monitor, while the fakes and the repaint counter it
    // points to still exist.
    void TearDown() override { Module.reset(); }
    // Puts an armed alert straight into the module's collection, past the dialog. It does not
    // subscribe the symbol; a test calls SubscribeAlertTicks() once its alerts are in place.
    TAlert* AddAlert(const char* ident, TAlert::TAlertField field, TAlert::TAlertOperation op, double value)
    {
        TAlert* a = Module->ApplicationData().Alerts()->Add();
        a->SymbolIdent = ident;
        a->SymbolDescription = QString(ident) + " Corp";
        a->DataFeed = QString::fromStdString(Feed);
        a->Field = field;
        a->Operation = op;
        a->Value = value;
        a->Detecting = true;
        return a;
    }
    // Sends ticks from the feed's thread and waits until the container has
    // handed them to the alert test.
    void Ticks(const std::string& ident, int count, double first)
    {
        int seen = 0;
        Module->Container().OnReceiveTick = [&](TDataFeedContainer*, const std::string& df, const std::string& id,
                                                bool exists, const TTickData& t) {
            // The test takes over the container's tick callback, so it has to pass the tick on to
            // the alert service itself. Counting afterwards means that once seen reaches count,
            // the last tick has been tested against the alerts.
            Module->AlertService()->TestTick(df, id, exists, t);
            ++seen;
        };
        // For two ticks from 11 the command reads "ticks MRVT 2 11.000000", and the feed sends 11
        // and then 12.
        Command(("ticks " + ident + " " + std::to_string(count) + " " + std::to_string(first)).c_str());
        ASSERT_TRUE(WaitFor([&] { return seen == count; }));
    }

    TTempHome Home{"hv-alerts"};
    std::string Feed;
    TFakes Fakes;
    int Repaints = 0;
    std::unique_ptr<TMainDataModule> Module;
    void (*Command)(const char*) = nullptr;
};

TEST_F(AlertTest, AnAlertFiresOnceAndAgainOnlyAfterItIsRearmed)
{
    TAlert* last = AddAlert("MRVT", TAlert::afLast, TAlert::aoMore, 10);
    last->SendLetter = true;
    last->Address = "me@example.org";
    last->ShowDialog = true;
    last->PlayMusic = true;
    // Shows up as the " loop" at the end of the sound's log entry.
    last->Cyclically = true;
    TAlert* second = AddAlert("MRVT", TAlert::afLast, TAlert::aoMoreEq, 11);
    second->PlayMusic = true;
    second->PlayExternalFile = true;
    second->SoundFile = QString::fromStdString(Home.Path() + "/missing.wav"); // a missing file plays nothing
    TAlert* bid = AddAlert("MRVT", TAlert::atBid, TAlert::aoMore, 0);         // the test feed sends no bid
    // Fourth in the collection, so item 3 below; its symbol gets no tick in this test.
    AddAlert("IVR", TAlert::afLast, TAlert::aoMore, 0);
    Module->SubscribeAlertTicks();

    Ticks("MRVT", 1, 10); // 10 is not more than 10
    EXPECT_EQ(Fakes.Take(), std::vector<std::string>{});
    Ticks("MRVT", 2, 11); // 11 fires both MRVT alerts, 12 fires nothing more
    // Two alerts fire but only three entries appear: the second alert has neither mail nor pop-up,
    // and its sound file is missing.
    EXPECT_EQ(Fakes.Take(),
              (std::vector<std::string>{"mail me@example.org New alert for symbol MRVT",
                                        "popup MRVT Price alert for MRVT Corp 11 0", "sound built-in loop"}));
    EXPECT_FALSE(last->Detecting);
    EXPECT_FALSE(second->Detecting);
    EXPECT_GT(last->LastFound, 40000);
    EXPECT_TRUE(bid->Detecting); // a tick without a bid never fires it
    // Both alerts fired on the same tick, and that asks for one repaint, not two.
    EXPECT_EQ(Repaints, 1);

    last->Detecting = true; // the user arms it again
    // Only the first alert was armed again. The second stays silent although 13 is above its limit
    // of 11.
    Ticks("MRVT", 1, 13);
    EXPECT_EQ(Fakes.Take().size(), 3u);
    EXPECT_TRUE(Module->ApplicationData().Alerts()->GetItem(3)->Detecting); // IVR heard no tick
}

TEST_F(AlertTest, AddingStopsAtTheFirstCancelledDialog)
{
    TSymbols symbols;
    for (const char* id : {"MRVT", "IVR", "ORCL"}) {
        TSymbol& s = symbols.Add();
        s.Ident = id;
        s.DataFeed = Feed;
    }
    Fakes.CancelAt = 2;
    // Works through the symbols in order, one dialog each. The second is refused, so ORCL is never
    // asked about, although the captions count all three.
    Module->AddAlerts(symbols);
    // The test feed's synchronous answer has no description: the ident alone, no leading blank.
    EXPECT_EQ(Fakes.Captions, (std::vector<std::string>{"MRVT Properties - 1 of 3", "IVR Properties - 2 of 3"}));
    TAlerts* alerts = Module->ApplicationData().Alerts();
    ASSERT_EQ(alerts->Count(), 1);
    EXPECT_EQ(alerts->GetItem(0)->SymbolIdent, "MRVT");
    EXPECT_TRUE(alerts->GetItem(0)->Detecting);
    Ticks("MRVT", 1, 5); // the add subscribed the symbol
    // The alert does fire, as its cleared flag shows, but the dialog chose no mail, pop-up or
    // sound, so nothing is logged.
    EXPECT_EQ(Fakes.Take(), std::vector<std::string>{});
    EXPECT_FALSE(alerts->GetItem(0)->Detecting);
}

TEST_F(AlertTest, ANewAlertWhoseConditionAlreadyHoldsFiresWithoutAnotherTick)
{
    // Its limit of 100 is never reached. It is there to have the symbol subscribed and a price of
    // 5 received before the new alert is made.
    AddAlert("MRVT", TAlert::afLast, TAlert::aoMore, 100); // the symbol is already subscribed
    Module->SubscribeAlertTicks();
    Ticks("MRVT", 1, 5);
    TSymbols symbols;
    TSymbol& s = symbols.Add();
    s.Ident = "MRVT";
    s.DataFeed = Feed;
    Module->AddAlerts(symbols); // Last More 1: the price of 5 already meets it
    TAlerts* alerts = Module->ApplicationData().Alerts();
    ASSERT_EQ(alerts->Count(), 2);
    const TAlert* made = alerts->GetItem(1);
    // The firing may come after AddAlerts() returns, so the test waits for the flag and sends no
    // further tick.
    EXPECT_TRUE(WaitFor([&] { return !made->Detecting; }, 5000));
    EXPECT_TRUE(alerts->GetItem(0)->Detecting);
}

TEST(AlertSoundTest, TheBuiltInToneIsAPcmWaveFile)
{
    TTempHome home("hv-sound");
    TMemoryStream m;
    m.LoadFromFile(BuiltInAlertSoundFile());
    const uint8_t* b = m.Memory();
    // Reads little-endian numbers byte by byte. The top byte is widened to unsigned first, because
    // shifting a value of 128 or more left by 24 does not fit a signed int.
    auto u32 = [&](int at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    auto u16 = [&](int at) { return uint16_t(b[at] | b[at + 1] << 8); };
    // An assertion, since the checks below read header bytes up to offset 43; it also requires
    // some sample data after the header.
    ASSERT_GT(m.GetSize(), 44);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "RIFF");
    // The RIFF size leaves out the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(u32(4), uint32_t(m.GetSize() - 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 8), 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);    // fmt chunk size
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 1);      // mono
    EXPECT_EQ(u32(24), 22050u); // samples a second
    // 22050 samples of 2 bytes each.
    EXPECT_EQ(u32(28), 44100u); // bytes a second
    EXPECT_EQ(u16(32), 2);      // block size
    EXPECT_EQ(u16(34), 16);     // bits a sample
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36), 4), "data");
    // The samples fill the rest of the file after the 44-byte header, with no further chunk behind
    // them.
    EXPECT_EQ(u32(40), uint32_t(m.GetSize() - 44));
}

// ---- a real SMTP server

class TSmtpServer {
public:
    // Starts the helper script and takes the port from the first line it prints, so the wait for
    // output is also the wait for a listening server. With tls set, cert.pem and key.pem must
    // already be in dir. If the start fails, Port stays 0, which the tests check before they send.
    TSmtpServer(const std::string& dir, bool tls) : Out(dir + "/smtp.log")
    {
        QStringList args{HV_TEST_DATA_DIR "/smtp_server.py",
                         "--out",
                         QString::fromStdString(Out),
                         "--user",
                         "alerts",
                         "--password",
                         "pa55word"};
        if (tls)
            args << "--cert" << QString::fromStdString(dir + "/cert.pem") << "--key"
                 << QString::fromStdString(dir + "/key.pem");
        FProcess.start("/usr/bin/python3", args); // Debian's, with python3-aiosmtpd
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(20000))
            Port = FProcess.readLine().trimmed().toInt();
    }
    ~TSmtpServer()
    {
        // Closing the script's input asks it to end; it is killed only if it has not done so
        // within ten seconds.
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    // Reads the file afresh on each call, so it returns what the server has logged up to that
    // moment.
    std::string Log() const
    {
        std::ifstream in(Out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Out;
    int Port = 0;

private:
    QProcess FProcess;
};

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // A certificate for 127.0.0.1 made for this test.
        const int rc = QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                                     "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                                     "-keyout", QString::fromStdString(Dir + "/key.pem"), "-out",
                                                     QString::fromStdString(Dir + "/cert.pem")});
        ASSERT_EQ(rc, 0);
    }
    // A message that the TLS server accepts as it stands. Each refusal test changes one field of
    // it, so the refusal has a single cause.
    TAlertMail Mail(int port) const
    {
        TAlertMail m;
        m.Host = "127.0.0.1";
        m.Port = port;
        m.Login = true;
        m.User = "alerts";
        m.Password = "pa55word";
        m.CAFile = Dir + "/cert.pem";
        m.Sender = "feed@example.org";
        m.SenderName = "console";
        m.Recipient = "me@example.org";
        m.Subject = "Alert Message";
        m.Body = "New alert for symbol MRVT";
        return m;
    }
    TTempHome Home{"hv-mail"};
    // Initialised from Home and therefore declared after it; members are built in order of
    // declaration.
    const std::string Dir = Home.Path();
};

TEST_F(MailTest, AlertMailArrivesOverStartTlsWithALogin)
{
    TSmtpServer server(Dir, true);
    ASSERT_GT(server.Port, 0);
    // Returns once the exchange is over and throws on failure, so the log can be read straight
    // away.
    SendAlertMail(Mail(server.Port));
    const std::string log = server.Log();
    // The login must be recorded with TLS already on, which shows that the password went out after
    // STARTTLS and not before it.
    EXPECT_NE(log.find("\"auth\": \"PLAIN\", \"tls\": true, \"ok\": true"), std::string::npos) << log;
    EXPECT_NE(log.find("\"mail_from\": \"feed@example.org\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"rcpt_tos\": [\"me@example.org\"]"), std::string::npos) << log;
    EXPECT_NE(log.find("Subject: Alert Message"), std::string::npos) << log;
    EXPECT_NE(log.find("New alert for symbol MRVT"), std::string::npos) << log;
    EXPECT_NE(log.find("\"authenticated\": true"), std::string::npos) << log;

    TAlertMail wrongPassword = Mail(server.Port);
    wrongPassword.Password = "wrong";
    EXPECT_THROW(SendAlertMail(wrongPassword), Exception);

    TAlertMail wrongCa = Mail(server.Port);
    // A file with a key but no certificate gives the client nothing to verify the server against.
    wrongCa.CAFile = Dir + "/key.pem"; // not the server's certificate: refused
    EXPECT_THROW(SendAlertMail(wrongCa), Exception);
}

TEST_F(MailTest, AServerWithoutEncryptionNeverSeesThePassword)
{
    TSmtpServer server(Dir, false);
    ASSERT_GT(server.Port, 0);
    EXPECT_THROW(SendAlertMail(Mail(server.Port)), Exception);
    // The search also matches "authenticated", which is logged with a delivered mail, so its
    // absence rules out both a login attempt and a delivery.
    EXPECT_EQ(server.Log().find("auth"), std::string::npos) << server.Log();
    TAlertMail header = Mail(server.Port);
    header.Recipient = "me@example.org>\r\nBcc: <other@example.org";
    EXPECT_THROW(SendAlertMail(header), Exception);
}

TEST_F(MailTest, TheMailerTakesItsSettingsAndTheFeedsSender)
{
    TSmtpServer server(Dir, true);
    ASSERT_GT(server.Port, 0);
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
    reg.WriteString("OnLine Data Feed", HV_TESTFEED_PATH);
    TSettingsStore env(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    // These settings have to be in place before the first Send().
    env.WriteString("Server Name", "127.0.0.1");
    env.WriteInteger("Port", server.Port);
    env.WriteBool("Smtp Authentification", true);
    env.WriteString("Smtp Login", "alerts");
    // Stored in protected form. The server accepts only the plain password, so the delivery below
    // shows that the mailer turned it back.
    env.WriteString("Smtp Password", ProtectText("pa55word"));
    env.WriteString("Smtp CA File", Dir + "/cert.pem");

    TFakes fakes;
    TMainDataModuleOptions options;
    options.Prompts = &fakes;
    options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
    // Declared after the fakes and before the mailer, so the mailer is destroyed first and the
    // prompts last.
    TMainDataModule module(std::move(options));
    ASSERT_TRUE(WaitFor([&] { return module.Activated(); }));
    TAlertMailer mailer(module);
    mailer.Send("me@example.org", "New alert for symbol MRVT");
    // Send() only queues the mail; Pending() falls to 0 when the delivery has ended, whether it
    // succeeded or not.
    ASSERT_TRUE(WaitFor([&] { return mailer.Pending() == 0; }));
    // The test feed's registration gives the sender.
    EXPECT_NE(server.Log().find("\"mail_from\": \"feed@example.org\""), std::string::npos) << server.Log();
    EXPECT_EQ(fakes.Take(), std::vector<std::string>{});

    mailer.Send("me@example.org\r\nBcc: x@example.org", "text"); // refused before anything is sent
    // Read without waiting, since the refusal happens inside Send(). It goes to the journal and
    // not to a prompt, as the single warning counted at the end confirms.
    EXPECT_NE(module.ApplicationData().Journal()->GetItem(0)->Text.indexOf("line break"), -1);

    // Changed while the mailer exists: the settings are read again for a later mail, not kept from
    // the first.
    env.WriteString("Smtp Password", ProtectText("wrong"));
    mailer.Send("me@example.org", "text");
    // Waits for both conditions, because the queue may be empty before the warning has reached the
    // prompts.
    ASSERT_TRUE(WaitFor([&] { return mailer.Pending() == 0 && !fakes.Log.empty(); }));
    ASSERT_EQ(fakes.Log.size(), 1u);
    // Finding the text at position 0 means that the warning starts with it; what follows is left
    // open.
    EXPECT_EQ(fakes.Log[0].rfind("warning tests has tried to send the alert by email.", 0), 0u) << fakes.Log[0];
}

} // namespace
