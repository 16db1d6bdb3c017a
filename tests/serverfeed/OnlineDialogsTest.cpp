// The online feed's dialogs under the offscreen platform: the login dialog
// alone and in the feed's login round against the data server, and the
// about box.
#include "OnlineFeedHost.h"

#include "platform/SettingsStore.h"
#include "platform/Translator.h"
#include "serverfeed/dialogs/AboutForm.h"
#include "serverfeed/dialogs/LoginForm.h"
#include "serverfeed/dialogs/SearchForm.h"
#include "serverfeed/dialogs/ServerSettingsForm.h"
#include "serverfeed/feed/MainOnlineDataFeed.h"
#include "serverfeed/client/KvtClient.h"
#include "tools/dataserver/DataServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Searches the descendants at any depth and returns the first whose text is exactly the same, case
// and mnemonic mark included: "&Description" matches, "Description" does not. Returns null when
// nothing matches. The callers use the result without a test, so a caption changed in the form has
// to change here too.
template <class T> T* findChild(QWidget& parent, const QString& text)
{
    for (T* w : parent.findChildren<T*>())
        if (w->text() == text)
            return w;
    return nullptr;
}

// Plays the login round's side of the dialog without a network: it records what the dialog asks
// for and answers nothing itself, so each test posts the log lines and results to the form. The
// form is built on a reference to it, so declare the session first; it is then destroyed last.
struct TFakeSession : ILoginSession {
    void StartLogin(const std::string& login, const std::string& password, bool saveLogin) override
    {
        // One string carries all three arguments: "trader7", "secret" and true become
        // "trader7/secret/save", and without saving the suffix is missing.
        Started.push_back(login + "/" + password + (saveLogin ? "/save" : ""));
    }
    void StopLogin() override { ++Stops; }
    std::string ServerHost() const override { return Host; }
    int ServerPort() const override { return 6790; }
    // The mark tells a call from no call. The dialog hands back the very host it showed, so
    // storing the plain text would leave Host the same after OK and after Cancel.
    void SetServerHost(const std::string& host) override { Host = host + " (set)"; }
    std::vector<std::string> Started;
    int Stops = 0;
    std::string Host = "quotes*.example.net";
};

// Runs three attempts on one form, ended by a failure, by a stop and by a success, so each of the
// first two endings must leave the dialog usable for the next.
TEST(OnlineLoginForm, SavedLoginFillsTheEditsAndConnectLocksUntilTheResult)
{
    // Comes before the form, since Qt lets no widget be built without an application object.
    TestApplication();
    TFakeSession session;
    TLoginForm form(session, "trader7", "secret", true);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    EXPECT_EQ(form.LoginEdit()->text(), "trader7");
    EXPECT_EQ(form.PasswordEdit()->text(), "secret");
    EXPECT_EQ(form.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form.SaveLoginBox()->isChecked());
    // On a top-level window focusWidget() names the child that gets the focus once the window is
    // active, so the check doesn't depend on the offscreen platform activating it.
    EXPECT_EQ(form.focusWidget(), form.PasswordEdit()) << "the focus goes to the password";

    // click() runs its handlers before it returns, so StartLogin is already recorded on the next
    // line. Result 0, 3 or a stop then has to be posted by the test.
    form.ConnectButton()->click();
    ASSERT_EQ(session.Started, std::vector<std::string>{"trader7/secret/save"});
    // The controls stay locked while a login is under way, so a second click can't start another
    // one beside it.
    EXPECT_FALSE(form.ConnectButton()->isEnabled());
    EXPECT_FALSE(form.OfflineButton()->isEnabled());
    EXPECT_FALSE(form.LoginEdit()->isEnabled());

    // The log line is posted before the result so that it comes first in the log. Effects of
    // posted calls are waited for, not expected at once.
    form.PostLog("Connected...");
    form.PostLoginResult(3);
    ASSERT_TRUE(WaitFor([&] { return form.ConnectButton()->isEnabled(); }));
    EXPECT_EQ(form.Log()->toPlainText(), "Connected...\nUser already logged");
    EXPECT_TRUE(form.isVisible()) << "a failed login keeps the dialog open";
    // The failure has to end the attempt with exactly one StopLogin.
    EXPECT_EQ(session.Stops, 1);
    EXPECT_EQ(form.LoginEdit()->text(), "trader7") << "the typed values stay";

    form.ConnectButton()->click();
    form.PostStopped();
    ASSERT_TRUE(WaitFor([&] { return form.ConnectButton()->isEnabled(); }));
    // Only the end is compared, so the check holds whether or not a new attempt clears the earlier
    // lines.
    EXPECT_TRUE(form.Log()->toPlainText().endsWith("Stopped"));

    form.ConnectButton()->click();
    form.PostLoginResult(0);
    // Result 0 is the one that closes the dialog, and it closes as accepted, which sets it apart
    // from the two button endings in the next test.
    ASSERT_TRUE(WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The form gets the same name and password as above but with saving off, and must drop both. Each
// row needs a new form because the button ends the dialog, while the session is shared: Started
// has to stay empty over both rows.
TEST(OnlineLoginForm, WithoutSaveLoginTheEditsStartEmptyAndTheButtonsEndIt)
{
    TestApplication();
    TFakeSession session;
    const struct {
        const char* Button;
        int Result;
    } cases[] = {{"Work Offline", TLoginForm::ResultIgnore}, {"Close", QDialog::Rejected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        TLoginForm form(session, "trader7", "secret", false);
        form.show();
        EXPECT_TRUE(form.LoginEdit()->text().isEmpty());
        EXPECT_TRUE(form.PasswordEdit()->text().isEmpty());
        (std::string(c.Button) == "Close" ? form.CloseButton() : form.OfflineButton())->click();
        // Read right after the click, with no wait: these two buttons set the result within
        // click() itself.
        EXPECT_EQ(form.result(), c.Result);
        EXPECT_TRUE(session.Started.empty());
    }
}

// "Settings..." is hidden; when pressed it shows the host and port read-only,
// and only OK hands the host back.
TEST(OnlineLoginForm, ServerSettingsShowTheHostAndOnlyOkHandsItBack)
{
    TestApplication();
    TFakeSession session;
    TLoginForm form(session, "", "", false);
    form.show();
    // Hidden and yet pressed below: click() needs an enabled button, not a visible one. The form
    // is shown first because children of a hidden window count as invisible anyway.
    EXPECT_FALSE(form.SettingsButton()->isVisible());
    // Cancel has to go first. After OK the session's host carries the " (set)" mark, and a later
    // Cancel round would no longer find the plain host it expects.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString shownHost, shownPort;
        // Starts as true so that the check after the click fails if the step below never ran.
        bool editable = true;
        QObject scope; // the step below never outlives what it captures
        // The settings dialog is modal, so the click further down returns only when it has closed.
        // The step that reads and closes it must therefore be queued beforehand; the zero timer
        // fires inside the dialog's own event loop.
        QTimer::singleShot(0, &scope, [&] {
            auto* settings = qobject_cast<TServerSettingsForm*>(QApplication::activeModalWidget());
            // Leaves only this lambda when it fails; the test itself goes on to the checks after
            // the click.
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->windowTitle(), "Server Settings");
            shownHost = settings->HostBox()->currentText();
            shownPort = settings->PortEdit()->text();
            editable = settings->HostBox()->isEnabled() || settings->PortEdit()->isEnabled();
            // Ends the modal loop, so it comes last, after the values were read from the dialog.
            ok ? settings->accept() : settings->reject();
        });
        form.SettingsButton()->click();
        EXPECT_EQ(shownHost, "quotes*.example.net");
        EXPECT_EQ(shownPort, "6790");
        EXPECT_FALSE(editable);
        EXPECT_EQ(session.Host, ok ? "quotes*.example.net (set)" : "quotes*.example.net");
    }
}

// The dialogs and the feed's messages take their texts from the program's
// language; a text without a translation stays as it is.
TEST(OnlineLoginForm, TextsComeInTheProgramsLanguage)
{
    TestApplication();
    TScratchHome home;
    const std::string folder = home.Path() + "/Languages/";
    std::filesystem::create_directories(folder);
    {
        // The block ends the stream's life, which writes out and closes the file before the
        // language is loaded from it.
        std::ofstream f(folder + "Italian.sib");
        // A section is named after the class, a key is the original text and its value the
        // translation. "Close" is left out on purpose for the untranslated case below.
        f << "[TLoginForm]\nConnect=Connetti\nUser already logged=Utente gi\u00e0 collegato\n"
             "[TMainOnlineDataFeed]\nUser %s is already logged.=Utente %s gi\u00e0 collegato.\n";
    }
    TLanguageDispatcher& languages = TLanguageDispatcher::Instance();
    // The dispatcher is shared by the whole process, so the old folder is remembered and put back
    // for the tests that run later.
    const std::string oldFolder = languages.LanguageFolder();
    languages.SetLanguageFolder(folder);
    languages.SetLanguage("Italian");
    {
        // The form is built after the switch to Italian and gone before the switch back, so it
        // lives in one language only.
        TFakeSession session;
        TLoginForm form(session, "", "", false);
        EXPECT_EQ(form.ConnectButton()->text(), "Connetti");
        EXPECT_EQ(form.CloseButton()->text(), "Close");
        form.ConnectButton()->click();
        form.PostLoginResult(3);
        ASSERT_TRUE(WaitFor([&] { return form.ConnectButton()->isEnabled(); }));
        EXPECT_EQ(form.Log()->toPlainText(), QString::fromUtf8("Utente gi\u00e0 collegato"));
        // The pattern has to be looked up before the name goes in: the file's key is "User %s is
        // already logged.", and no key holds "trader7".
        EXPECT_EQ(TMainOnlineDataFeed::LoginResultText(3, "trader7"), "Utente trader7 gi\u00e0 collegato.");
    }
    languages.SetLanguage(BuiltInLanguage);
    languages.SetLanguageFolder(oldFolder);
}

// Counts the confirmations of the search page. The constant reference counts fit an object on the
// test's stack, which no Release may delete.
struct TConfirmCounter : ILookupListener {
    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void ConfirmSelection() override { ++Confirmed; }
    int Confirmed = 0;
};

// The request the search page's controls make: field, option, market and
// category each add their part; the text is cut to 14 characters.
TEST(OnlineSearchPage, ControlsMakeTheRequest)
{
    TestApplication();
    // No listener is needed, as nothing is confirmed here. The function supplies the markets as
    // "code=name", shown as "NAM (North America)"; two markets make three entries because index 0
    // is the entry without a filter.
    TSearchForm form(nullptr, [] { return std::vector<std::string>{"NAM=North America", "EUR=Europe"}; });
    ASSERT_EQ(form.CategoryBox()->count(), 15);
    EXPECT_EQ(form.CategoryBox()->itemText(0), "<All Categories>");
    EXPECT_EQ(form.CategoryBox()->itemText(1), "Bond");
    EXPECT_EQ(form.CategoryBox()->itemText(14), "Warrant") << "sorted by name";
    ASSERT_EQ(form.MarketBox()->count(), 3);
    EXPECT_EQ(form.MarketBox()->itemText(1), "NAM (North America)");
    EXPECT_FALSE(form.SearchButton()->isEnabled()) << "no text, no search";

    // The box is sorted by name, so a position says nothing about the category's number: Stock
    // ends up as mask bit 9 and Bond as bit 0. That is why the indexes are looked up by text.
    const int stock = form.CategoryBox()->findText("Stock");
    const int bond = form.CategoryBox()->findText("Bond");
    // The expected options add up from the controls: 1 for starting with, 2 for symbol or 4 for
    // description, 0x80 with a market and 0x10 with a category. The last row gives 4 + 1 + 0x80 +
    // 0x10 = 0x95. Its category is number 0, whose mask is 1, while no category at all gives mask
    // 0.
    const struct {
        const char* Name;
        const char* Text;
        bool Symbol, StartWith;
        int Market, Category;
        uint16_t Options;
        const char* Pattern;
        const char* Exchange;
        uint16_t Mask;
    } cases[] = {
        {"symbol starting with, no filters", "ab", true, true, 0, 0, 3, "ab", "", 0},
        {"description including", "acme", false, false, 0, 0, 4, "acme", "", 0},
        {"text cut to 14", "ABCDEFGHIJKLMNOPQRST", false, false, 0, 0, 4, "ABCDEFGHIJKLMN", "", 0},
        {"a market", "ab", true, false, 1, 0, 2 | 0x80, "ab", "NAM", 0},
        {"a category", "ab", true, false, 0, stock, 2 | 0x10, "ab", "", 1u << 9},
        {"category 0", "ab", false, true, 2, bond, 5 | 0x80 | 0x10, "ab", "EUR", 1},
    };
    // All rows share one form, so each row sets every control and nothing is left over from the
    // row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        form.TextEdit()->setText(c.Text);
        (c.Symbol ? form.SymbolField() : findChild<QRadioButton>(form, "&Description"))->setChecked(true);
        c.StartWith ? form.StartWithOption()->setChecked(true) : (void)0;
        // A radio button is switched off by checking its neighbour, so the other choice needs its
        // own button, found here by its caption.
        if (!c.StartWith)
            findChild<QRadioButton>(form, "Include")->setChecked(true);
        form.MarketBox()->setCurrentIndex(c.Market);
        form.CategoryBox()->setCurrentIndex(c.Category);
        const TSearchRequest r = form.Request();
        EXPECT_EQ(r.Options, c.Options);
        EXPECT_EQ(r.Pattern, c.Pattern);
        EXPECT_EQ(r.Exchange, c.Exchange);
        EXPECT_EQ(r.CategoryMask, c.Mask);
    }
}

// Enter searches and moves to the grid; the answer fills the grid sorted by
// symbol; the selection goes to the host, and a double click confirms it.
TEST(OnlineSearchPage, EnterSearchesAndTheAnswerFillsTheGrid)
{
    TestApplication();
    TConfirmCounter listener;
    TSearchForm form(&listener, [] { return std::vector<std::string>{"NAM=North America"}; });
    std::vector<TSearchRequest> sent;
    form.OnSearch = [&](const TSearchRequest& r) { sent.push_back(r); };
    form.resize(640, 360);
    form.show();
    ASSERT_TRUE(WaitFor([&] { return form.isVisible(); }));
    form.TextEdit()->setFocus();
    form.TextEdit()->setText("al");
    // Both halves of the keystroke go straight to the edit. Exactly one request may come of them,
    // so a form that acted on press and release alike would fail the size check.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(form.TextEdit(), &key);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Pattern, "al");
    // The search counts as running until SetRows brings the answer.
    EXPECT_TRUE(form.Searching());

    // The rows come in the wrong order to show the sorting. ALPH's first date of 0 must read
    // "n/a", and category 9 must read "Stock", the same number as mask bit 9 in the request.
    form.SetRows(
        {{"BRVO", "Bravo Industries", 40000, 46000, 9, "NAM"}, {"ALPH", "Alpha Corporation", 0, 46000, 9, "NAM"}});
    EXPECT_FALSE(form.Searching());
    QTreeWidget* grid = form.Grid();
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    EXPECT_EQ(grid->topLevelItem(0)->text(TSearchForm::colSymbol), "ALPH");
    EXPECT_EQ(grid->topLevelItem(0)->text(TSearchForm::colFirstDate), "n/a");
    EXPECT_EQ(grid->topLevelItem(0)->text(TSearchForm::colCategory), "Stock");
    // The lower row is selected first, and the expected list keeps that order: BRVO before ALPH,
    // not as sorted.
    grid->topLevelItem(1)->setSelected(true);
    grid->topLevelItem(0)->setSelected(true);
    // The entry already there shows that the call appends to the list and doesn't clear it.
    std::vector<std::string> chosen{"KEPT"};
    form.GetSelectedSymbols(chosen);
    EXPECT_EQ(chosen, (std::vector<std::string>{"KEPT", "BRVO", "ALPH"}));
    // The rectangle is in viewport coordinates, so the events go to the viewport and not to the
    // tree itself.
    const QRect row = grid->visualItemRect(grid->topLevelItem(0));
    // A double click as Qt delivers it: press, release, double click, release. One confirmation in
    // all means that the first, single click confirms nothing.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(row.center()), grid->viewport()->mapToGlobal(QPointF(row.center())),
                          Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    }
    EXPECT_EQ(listener.Confirmed, 1);
    // Only a null picture fails the test; the result of save() is not looked at.
    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save("/tmp/i21_search_page.png");
}

// Each memo starts with its title line, followed by one entry per line in the order given, with no
// line break at the end.
TEST(OnlineAboutBox, ListsExchangesAndNewsgroupsUnderTheirTitles)
{
    TestApplication();
    TAboutQuillonForm form({"Navrex", "NYVO"}, {"Headlines"});
    form.show();
    EXPECT_EQ(form.windowTitle(), "About Quillon Feed");
    EXPECT_EQ(form.ExchangesMemo()->toPlainText(), "Available exchanges:\nNavrex\nNYVO");
    EXPECT_EQ(form.NewsgroupsMemo()->toPlainText(), "Available newsgroups:\nHeadlines");
    const QImage shot = form.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    shot.save("/tmp/i21_about_box.png");
}

// The feed's login round through the dialog, as a user does it: the dialog
// opens because no login is saved, the typed login connects, and with
// "Save login" off nothing of the password is stored, while the session's
// re-login after a dropped connection still works.
TEST(OnlineLoginRound, TheDialogLogsInAndKeepsThePasswordOnlyForTheSession)
{
    TestApplication();
    // Declared before the server, the application and the feed, so it is destroyed after them and
    // the scratch settings outlast whatever uses them.
    TScratchHome home;
    dsrv::TDataServer server{9};
    server.AddUser("trader7", "secret");
    server.Start();
    // Needs the running server's port, hence after Start. The empty login with saving off is what
    // makes the feed open its dialog.
    TScratchHome::SaveLogin("127.0.0.1", server.Port(), "", "", false);
    TRecordingApplication app;
    TMainOnlineDataFeed feed;

    std::vector<std::string> log;
    QObject scope; // the step below never outlives what it captures
    // Activate blocks while the dialog is open, so the user's part is queued first and runs inside
    // the dialog's event loop.
    QTimer::singleShot(0, &scope, [&] {
        TLoginForm* form = feed.LoginForm();
        ASSERT_NE(form, nullptr);
        form->LoginEdit()->setText("trader7");
        form->PasswordEdit()->setText("wrong");
        form->ConnectButton()->click();
        // The refused password leaves the dialog open and unlocks the button, which is the sign
        // that the second attempt may start.
        WaitFor([&] { return form->ConnectButton()->isEnabled(); });
        // Copied before the second attempt can add lines and close the dialog. The list's size
        // later shows that this step was reached.
        log.push_back(form->Log()->toPlainText().toStdString());
        form->PasswordEdit()->setText("secret");
        form->ConnectButton()->click();
    });
    feed.Activate(&app); // modal until the dialog closes
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Connecting to 127.0.0.1...\nConnected...\nSending login and password...\n"
                      "Invalid name or password");
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn() && app.LastConnected(); }));

    TSettingsStore store(HKEY_CURRENT_USER, TMainOnlineDataFeed::UserKey);
    EXPECT_EQ(store.ReadString("User Name"), "trader7");
    EXPECT_EQ(store.ReadString("Password"), "") << "no stored password without Save login";

    // The store holds no password now, so the new login can only use the one the session keeps in
    // memory.
    server.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return server.Logins() >= 2 && feed.Client()->LoggedIn(); }));
    // Ends the session while the application object and the server are still there.
    feed.Deactivate();
}

} // namespace
