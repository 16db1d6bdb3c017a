// The live-update wizard driven offscreen through its pages against a
// loopback HTTPS server.
#include "tests/updater/UpdateServer.h"
#include "tests/updater/UpdateWorld.h"

#include "tests/WidgetApp.h"
#include "updater/MainForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

// Font configuration keeps a cache for the process that it never frees.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by name, hence the C linkage. Only leaks with
    // libfontconfig in their stack are ignored; others still fail the run.
    return "leak:libfontconfig\n";
}

namespace {

// Two installed products, Alpha and Beta, each with an old file in [Bin],
// a 2 MB file that a throttled server takes seconds to send,
// and a release of both on the server.
struct TWizardWorld : TUpdateWorld {
    TWizardWorld(const QStringList& throttled = {}, const QStringList& trickled = {})
    {
        for (const char* p : {"Alpha", "Beta"}) {
            Bin[p] = Install(p, "Bin");
            WriteText(Bin[p] / "app", std::string("old ") + p);
            // The same file name as the installed one with other content, so a test can tell from
            // the text alone whether the update took place.
            WriteText(Release(p, "Bin") / "app", std::string("new ") + p);
            // 2 << 20 is 2,097,152 bytes, filled with the product's first letter. The release has
            // to be complete before Publish, which comes last in the loop.
            WriteText(Release(p, "Bin") / "big.dat", std::string(2 << 20, *p));
            Publish(p, {"Bin"});
        }
        // The server starts once both releases are laid out. The settings follow it because
        // BaseUrl contains the port that the server reports on starting.
        Server.emplace(ServerRoot(), Cert(), CertKey(), QStringList(), throttled, trickled);
        WriteSettings(Server->BaseUrl(), Cert());
    }
    std::map<std::string, fs::path> Bin;
    // Optional because it can be built only after the constructor has published the releases. As
    // the last member it is destroyed first, so the server process ends before the rest of the
    // world is torn down.
    std::optional<TUpdateServer> Server;
};

// A shown wizard whose buttons the tests click directly. Clicks act at once, but the update itself
// needs the event loop, so tests wait with ProcessUntil after StartUpdates.
struct TWizard {
    TWizard()
    {
        WidgetTestApp();
        Form = std::make_unique<LiveUpdate::TMainForm>();
        // Messages are gathered so that tests can count and read them, and no dialog waits for a
        // user. The lambda holds this, so a TWizard must stay where it was built.
        Form->ShowError = [this](const QString& text) { Errors << text; };
        Form->show();
    }
    QAbstractButton* Button(QWizard::WizardButton b) const { return Form->button(b); }
    // Goes from the welcome page through the product list to the updates.
    void StartUpdates(const QStringList& untick = {})
    {
        Button(QWizard::NextButton)->click();
        auto* list = Form->findChild<QListWidget*>("chbProducts");
        for (int i = 0; i < list->count(); ++i)
            if (untick.contains(list->item(i)->text()))
                list->item(i)->setCheckState(Qt::Unchecked);
        // The product page ends in a commit button, not Next: in a QWizard, the user cannot go
        // back past a committed page.
        Button(QWizard::CommitButton)->click();
    }
    template <typename T> T* Child(const char* name) const { return Form->findChild<T*>(name); }

    std::unique_ptr<LiveUpdate::TMainForm> Form;
    QStringList Errors;
};

TEST(UpdateWizard, TwoTickedProductsAreUpdatedOneAfterTheOtherThenTheFinishPageShows)
{
    TWizardWorld w;
    TWizard z;
    EXPECT_EQ(z.Form->windowTitle(), "Pyralis Live Update");
    EXPECT_EQ(z.Form->currentPage()->objectName(), "pgWellcome");
    EXPECT_TRUE(z.Form->currentPage()->title().contains("Welcome"));
    EXPECT_EQ(z.Form->currentPage()->subTitle(), "This Wizard will check for any upgrades to Pyralis products");
    EXPECT_EQ(z.Button(QWizard::NextButton)->text(), "&Next >");
    EXPECT_EQ(z.Button(QWizard::BackButton)->text(), "< &Back");

    z.Button(QWizard::NextButton)->click();
    ASSERT_EQ(z.Form->currentPage()->objectName(), "pgProductList");
    EXPECT_EQ(z.Form->currentPage()->subTitle(), "Select the product you want to update from internet");
    auto* list = z.Child<QListWidget>("chbProducts");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Alpha");
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // Back and forth keeps the list as the user left it.
    list->item(1)->setCheckState(Qt::Unchecked);
    z.Button(QWizard::BackButton)->click();
    z.Button(QWizard::NextButton)->click();
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);

    // The checks from here to ProcessUntil see the wizard as the click leaves it, with both
    // products still queued and Cancel as the only way out.
    z.Button(QWizard::CommitButton)->click();
    EXPECT_EQ(z.Form->currentPage()->objectName(), "pgProgress");
    EXPECT_EQ(z.Form->ProductQueue(), QStringList({"Alpha", "Beta"}));
    EXPECT_FALSE(z.Button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(z.Button(QWizard::NextButton)->isEnabled() || z.Button(QWizard::CommitButton)->isEnabled());
    EXPECT_TRUE(z.Button(QWizard::CancelButton)->isEnabled());

    ASSERT_TRUE(ProcessUntil([&] { return z.Form->currentId() == LiveUpdate::TMainForm::pgFinishId; }))
        << z.Errors.join("\n").toStdString();
    EXPECT_TRUE(z.Errors.isEmpty());
    EXPECT_EQ(z.Form->currentPage()->subTitle(), LiveUpdate::SFinishUpdated);
    EXPECT_EQ(ReadText(w.Bin["Alpha"] / "app"), "new Alpha");
    EXPECT_EQ(ReadText(w.Bin["Beta"] / "app"), "new Beta");
    const QString report = z.Child<QPlainTextEdit>("memReport")->toPlainText();
    // The report is kept from one product to the next: each file name occurs once for Alpha and
    // once for Beta.
    EXPECT_EQ(report.count("app loaded."), 2) << report.toStdString();
    EXPECT_EQ(report.count("big.dat loaded."), 2);
    const QProgressBar* bar = z.Child<QProgressBar>("pbProgress");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(z.Button(QWizard::FinishButton)->isEnabled());
    EXPECT_FALSE(z.Button(QWizard::CancelButton)->isEnabled());
    EXPECT_FALSE(z.Button(QWizard::BackButton)->isEnabled());
    z.Button(QWizard::FinishButton)->click();
    EXPECT_FALSE(z.Form->isVisible());
    EXPECT_EQ(z.Form->result(), QDialog::Accepted);
}

// Two ways to an empty queue, no products at all and none left ticked, must end alike: the wizard
// closes as rejected, without a message and without the finish page.
TEST(UpdateWizard, NothingToUpdateClosesTheWizardOnTheProgressPage)
{
    struct TCase {
        const char* Name;
        bool Products;
        QStringList Untick;
    } cases[] = {
        {"no products key", false, {}},
        {"every product unticked", true, {"Alpha", "Beta"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new home in each round keeps a case from depending on the one before. It is declared
        // ahead of the wizard and so outlives it.
        TTempHome home("hv-wizard");
        if (c.Products) {
            // Bare keys without values are enough for the products to be listed. The inner block
            // closes the registry before the wizard opens.
            TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
            for (const char* p : {"Alpha", "Beta"})
                reg.CreateKey(std::string("\\") + LiveUpdate::ProductsKey + "\\" + p);
        }
        TWizard z;
        z.StartUpdates(c.Untick);
        EXPECT_EQ(z.Child<QListWidget>("chbProducts")->count(), c.Products ? 2 : 0);
        EXPECT_TRUE(ProcessUntil([&] { return !z.Form->isVisible(); }));
        EXPECT_EQ(z.Form->result(), QDialog::Rejected);
        EXPECT_TRUE(z.Errors.isEmpty());
    }
}

TEST(UpdateWizard, AnErrorIsShownAndEndsTheWizardBeforeTheNextProduct)
{
    TWizardWorld w;
    // Changed after publishing, so the signature no longer fits. "bad Alpha" has the same 9
    // characters as "new Alpha", so the size still matches and only the signature can give it
    // away.
    WriteText(w.Served("Alpha", "Bin/app"), "bad Alpha");
    TWizard z;
    z.StartUpdates();
    ASSERT_TRUE(ProcessUntil([&] { return !z.Form->isVisible(); }));
    ASSERT_EQ(z.Errors.size(), 1);
    EXPECT_TRUE(z.Errors[0].startsWith("The following error occured during process: the signature of \"[Bin]app\" "
                                       "does not verify"))
        << z.Errors[0].toStdString();
    EXPECT_TRUE(z.Errors[0].endsWith(". Please contact the software vendor."));
    EXPECT_EQ(ReadText(w.Bin["Alpha"] / "app"), "old Alpha");
    // Beta's release is intact, so its old file shows that the queue stopped at Alpha's error.
    EXPECT_EQ(ReadText(w.Bin["Beta"] / "app"), "old Beta");
}

// A server that trickles the control file ends the wizard with a message once
// the deadline has passed, and nothing is installed.
TEST(UpdateWizard, ATricklingServerEndsTheWizardWithAMessageWithinTheDeadline)
{
    // Alpha is first in the queue, so its control file is the first thing read. At two bytes a
    // second about three bytes arrive within the deadline: the connection is never idle for long,
    // and only a limit on the total time ends it.
    TWizardWorld w({}, {"liveupdate/Alpha/Alpha.INF"});
    const auto before = Tree(w.Installed());
    TWizard z;
    // Set before the update starts. The 1500 ms come back as "1.5 s" in the message, and the wait
    // of 15 s below leaves ten times the deadline before the test gives up.
    z.Form->TransferLimits().ControlDeadlineMs = 1500;
    z.StartUpdates();
    ASSERT_TRUE(ProcessUntil([&] { return !z.Form->isVisible(); }, 15000)) << "still reading the control file";
    ASSERT_EQ(z.Errors.size(), 1);
    EXPECT_TRUE(z.Errors[0].contains("the update server did not send the control file within 1.5 s"))
        << z.Errors[0].toStdString();
    EXPECT_EQ(Tree(w.Installed()), before);
}

// A server never reached ends the wizard with a message that says so, told
// apart from a server that sends slowly.
TEST(UpdateWizard, AServerNeverReachedEndsTheWizardSayingSo)
{
    TWizardWorld w;
    // The kernel completes the TCP connection from the backlog, but no TLS handshake follows. The
    // wizard must count this as not reached, although the connect itself succeeds.
    const TUnreachedServer unreached;
    // Replaces the address that the world's constructor wrote; its own server keeps running but is
    // no longer asked.
    w.WriteSettings(unreached.BaseUrl(), w.Cert());
    const auto before = Tree(w.Installed());
    TWizard z;
    z.Form->TransferLimits().ControlDeadlineMs = 1500;
    z.StartUpdates();
    ASSERT_TRUE(ProcessUntil([&] { return !z.Form->isVisible(); }, 15000)) << "still connecting";
    ASSERT_EQ(z.Errors.size(), 1);
    EXPECT_TRUE(z.Errors[0].contains("the update server could not be reached within 1.5 s"))
        << z.Errors[0].toStdString();
    EXPECT_EQ(Tree(w.Installed()), before);
}

TEST(UpdateWizard, CancelMidDownloadEndsOnNotUpdatedAndKeepsTheOldFiles)
{
    // The slow big.dat keeps the download going long enough for the cancel to fall in the middle
    // of it.
    TWizardWorld w({"liveupdate/Alpha/Bin/big.dat"});
    const auto before = Tree(w.Installed());
    TWizard z;
    z.StartUpdates();
    auto* label = z.Child<QLabel>("lblProgress");
    ASSERT_TRUE(ProcessUntil([&] { return z.Child<QProgressBar>("pbProgress")->value() > 0; }));
    EXPECT_TRUE(label->text().startsWith("Loading ")) << label->text().toStdString();
    // Cancelling only asks the download to stop. The form is still visible right after the click,
    // and the finish page comes once the event loop has run.
    z.Button(QWizard::CancelButton)->click();
    EXPECT_TRUE(z.Form->isVisible()) << "the wizard waits for the component to stop";
    ASSERT_TRUE(ProcessUntil([&] { return z.Form->currentId() == LiveUpdate::TMainForm::pgFinishId; }));
    EXPECT_EQ(z.Form->currentPage()->subTitle(), LiveUpdate::SFinishNotUpdated);
    EXPECT_TRUE(z.Form->currentPage()->subTitle().contains("not updated"));
    EXPECT_TRUE(z.Errors.isEmpty());
    // Beta, which was still waiting, is dropped too instead of being started after the cancel.
    EXPECT_TRUE(z.Form->ProductQueue().isEmpty());
    EXPECT_EQ(Tree(w.Installed()), before);
    z.Button(QWizard::FinishButton)->click();
    EXPECT_FALSE(z.Form->isVisible());
}

TEST(UpdateWizard, PathPrefixesAreReplacedByTheProductsFolders)
{
    // Stands in for the lookup of a product's folders: a known name gives a path with its closing
    // slash, an unknown one an empty string, and one name throws.
    const auto folders = [](const std::string& name) {
        if (name == "Bin" || name == "bin" || name == "BIN")
            return std::string("/opt/pyralis/bin/");
        if (name == "Throws")
            throw std::runtime_error("unreadable");
        return std::string();
    };
    // Every bracketed name is replaced, so "[Bin]a;[BIN]b" gets two folders. An unknown name is
    // replaced by nothing, which leaves "console", while a lookup that throws leaves the prefix as
    // it was. In "]x[Bin" no opening bracket has a closing one after it, so nothing changes.
    const struct {
        std::string Path, Expected;
    } cases[] = {
        {"[Bin]console", "/opt/pyralis/bin/console"},
        {"[bin]console", "/opt/pyralis/bin/console"},
        {"[Bin]a;[BIN]b", "/opt/pyralis/bin/a;/opt/pyralis/bin/b"},
        {"console", "console"},
        {"[Nope]console", "console"},
        {"[Throws]console", "[Throws]console"},
        {"]x[Bin", "]x[Bin"},
    };
    for (const auto& c : cases) {
        std::string path = c.Path;
        LiveUpdate::ConvertPathPrefix(path, folders);
        EXPECT_EQ(path, c.Expected) << c.Path;
    }
}

} // namespace
