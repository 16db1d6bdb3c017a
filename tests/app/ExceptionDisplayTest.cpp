// The program's exception display: what HandleException is given, on the
// GUI thread or a worker's, reaches the user in a message box with its
// reason, one box at a time, each reason once, and the journal; the windows
// that report through it (a symbol list, a chart's properties) show their
// failures so.
#include "app/ExceptionDisplay.h"

#include "app/ConsoleApplication.h"
#include "app/SymbolListDialogs.h"
#include "chartui/WindowProperties.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/TimeSyncService.h"
#include "core/api/FeedClientService.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "tests/TempFolder.h"
#include "tests/app/RecordedPrompts.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class ExceptionDisplayTest : public ::testing::Test, public TGuiTestAppFirst {
protected:
    ExceptionDisplayTest()
    {
        TMainDataModuleOptions options;
        options.Prompts = &Prompts;
        options.BuildNumber = 1;
        options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
        options.CreateApiServer = [](TMainDataModule&) { return std::unique_ptr<IFeedClientService>(); };
        Module = std::make_unique<TMainDataModule>(std::move(options));
        EXPECT_TRUE(WaitUntilTrue([&] { return Module->Activated(); }));
    }
    ~ExceptionDisplayTest() override
    {
        Display.reset();
        Module.reset();
    }
    // The message boxes on screen, once the posted failures were taken.
    static std::vector<QMessageBox*> Boxes()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        std::vector<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                shown.push_back(box);
        return shown;
    }
    // The text of the one box shown, which is then closed.
    static std::string CloseTheBox()
    {
        const std::vector<QMessageBox*> shown = Boxes();
        EXPECT_EQ(shown.size(), 1u) << "one box at a time";
        if (shown.empty())
            return {};
        const std::string text = shown.front()->text().toStdString();
        shown.front()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }
    bool Journalled(const std::string& line) const
    {
        const TJournalMessages& journal = *Module->ApplicationData().Journal();
        for (int i = 0; i < journal.Count(); ++i)
            if (journal.GetItem(i)->Text.toStdString() == line)
                return true;
        return false;
    }

    TTempHome Home{"hv-exception-display"};
    TRecordedPrompts Prompts;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TExceptionDisplay> Display = std::make_unique<TExceptionDisplay>();
};

// Failures of the GUI thread, of a worker thread and of an event handler
// (the application's last guard) each show once, in turn, and are journalled.
TEST_F(ExceptionDisplayTest, EachFailureShowsItsReasonOnceInItsOwnBoxInTurn)
{
    HandleException(std::make_exception_ptr(EConvertError("Invalid argument to date encode")));
    std::thread([] { HandleException(std::make_exception_ptr(Exception("The worker's file is damaged"))); }).join();
    HandleException(std::make_exception_ptr(EConvertError("Invalid argument to date encode"))); // the same again
    struct TThrowing : QObject {
        bool event(QEvent*) override { throw Exception("A handler failed"); }
    } throwing;
    EXPECT_FALSE(DispatchGuarded([&] {
        QEvent e(QEvent::User);
        return QCoreApplication::sendEvent(&throwing, &e);
    })) << "the guard returns at once, the loop goes on";
    EXPECT_TRUE(DispatchGuarded([] { return true; })) << "a handler that returns hands its result on";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(Boxes().front()->isModal()) << "with no modal dialog open it holds nothing";
    EXPECT_EQ(CloseTheBox(), "Invalid argument to date encode");
    EXPECT_EQ(CloseTheBox(), "The worker's file is damaged");
    EXPECT_EQ(CloseTheBox(), "A handler failed");
    EXPECT_TRUE(Boxes().empty()) << "each reason is shown once";
    EXPECT_TRUE(Journalled("Exception EConvertError: Invalid argument to date encode"));
    EXPECT_TRUE(Journalled("Exception Exception: The worker's file is damaged"));
    EXPECT_TRUE(Journalled("Exception Exception: A handler failed"));
    EXPECT_TRUE(Prompts.Shown.empty());

    // Over a modal dialog open (the one that failed, as a rule) the box is
    // modal to it, so that it can be answered.
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    HandleException(std::make_exception_ptr(Exception("A dialog failed")));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes().front()->parentWidget(), &dialog);
    EXPECT_EQ(Boxes().front()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(CloseTheBox(), "A dialog failed");
}

// The modal dialog under a box goes before the box is answered: deleted (the
// box is deleted with it, with no answer) or hidden (rejected by a close).
// Its failure is shown again on its own, the one waiting behind it follows,
// and the same failure is shown again when it comes again.
TEST_F(ExceptionDisplayTest, ABoxWhoseDialogGoesIsShownAgainAndTheNextFollows)
{
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "the dialog deleted" : "the dialog hidden");
        auto dialog = std::make_unique<QDialog>();
        dialog->setModal(true);
        dialog->show();
        HandleException(std::make_exception_ptr(Exception("The dialog's data is damaged")));
        HandleException(std::make_exception_ptr(Exception("Waiting behind it")));
        ASSERT_EQ(Boxes().size(), 1u);
        ASSERT_EQ(Boxes().front()->parentWidget(), dialog.get());
        if (deleted)
            dialog.reset();
        else
            dialog->reject();
        EXPECT_EQ(CloseTheBox(), "The dialog's data is damaged");
        EXPECT_EQ(CloseTheBox(), "Waiting behind it");
        HandleException(std::make_exception_ptr(Exception("The dialog's data is damaged")));
        EXPECT_EQ(CloseTheBox(), "The dialog's data is damaged") << "it came again";
        EXPECT_TRUE(Boxes().empty());
    }
}

// A failure raised without a message says where it came from, in its box
// and in the journal.
TEST_F(ExceptionDisplayTest, AFailureWithoutAMessageSaysWhereItCameFrom)
{
    HandleException(std::make_exception_ptr(Exception("")));
    HandleException(std::make_exception_ptr(EConvertError("")));
    EXPECT_EQ(CloseTheBox(), "an error occurred in Exception");
    EXPECT_EQ(CloseTheBox(), "an error occurred in EConvertError");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Journalled("Exception Exception: an error occurred in Exception"));
    EXPECT_TRUE(Journalled("Exception EConvertError: an error occurred in EConvertError"));
}

// A worker that fails without end hands the GUI thread a bounded number of
// boxes: the failures past them are counted in the last one.
TEST_F(ExceptionDisplayTest, AFloodOfFailuresFromAWorkerIsBounded)
{
    constexpr int Failures = 500;
    std::thread([] {
        for (int i = 0; i < Failures; ++i)
            HandleException(std::make_exception_ptr(Exception("Failure " + std::to_string(i))));
    }).join();
    std::vector<std::string> shown;
    while (!Boxes().empty() && shown.size() <= TExceptionDisplay::MaxWaiting + 1)
        shown.push_back(CloseTheBox());
    ASSERT_EQ(shown.size(), TExceptionDisplay::MaxWaiting);
    EXPECT_EQ(shown.front(), "Failure 0");
    EXPECT_NE(shown.back().find(std::to_string(Failures - TExceptionDisplay::MaxWaiting) + " more failures"),
              std::string::npos)
        << shown.back();
}

// The windows that report through the display: what they refuse is shown
// with its reason.
TEST_F(ExceptionDisplayTest, ASymbolListAndAChartsPropertiesShowTheirFailures)
{
    TSymbolGroups groups;
    groups.Add()->Caption = "Metals";
    const TInputQuery query = SymbolListInputQuery;
    SymbolListInputQuery = [](QWidget*, const QString&, const QString&, QString& value) {
        value = "Metals";
        return true;
    };
    {
        TSymbolListManagementForm form(groups, {});
        form.actCreateGroup->trigger();
        EXPECT_EQ(CloseTheBox(), "Group Metals already exists");
    }
    SymbolListInputQuery = query;

    TfrmWindowProperties properties;
    EXPECT_FALSE(properties.ChoosePicture("/no/such/folder/back.png"));
    EXPECT_EQ(CloseTheBox().rfind("Background pictures are taken from the data folder", 0), 0u);
}

} // namespace
