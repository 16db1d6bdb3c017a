// The application's last guard: an exception that an event handler lets
// through is journalled and shown in one box that does not hold the loop,
// and the dispatch goes on.
#include "app/ConsoleApplication.h"
#include "core/ApplicationData.h"
#include "core/api/FeedClientService.h"
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "platform/Exception.h"
#include "tests/TempFolder.h"
#include "tests/app/RecordedPrompts.h"
#include "tests/core/GuiTestApp.h"

#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

// An object whose event handler throws what it is given.
class TThrowingObject : public QObject {
public:
    std::string Message;

protected:
    // Every event type ends in the throw, and Message is read at delivery, so one object can raise
    // a different text on each send.
    bool event(QEvent*) override { throw EConvertError(Message); }
};

TEST(ConsoleApplication, AnExceptionLeftByAHandlerIsJournalledAndShownOnceAndTheLoopGoesOn)
{
    GuiTestApp();
    TTempHome home{"hv-console-app"};
    // Declared before the module because options keeps its address: locals are destroyed in
    // reverse order, so prompts outlives the module.
    TRecordedPrompts prompts;
    TMainDataModuleOptions options;
    options.Prompts = &prompts;
    options.BuildNumber = 1;
    // Both factories return null, so the module gets neither service from them.
    options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
    options.CreateApiServer = [](TMainDataModule&) { return std::unique_ptr<IFeedClientService>(); };
    TMainDataModule module(std::move(options));
    ASSERT_TRUE(WaitUntilTrue([&] { return module.Activated(); }));

    TThrowingObject target;
    // sendEvent delivers on this call stack, so the throw unwinds into DispatchGuarded; a posted
    // event would throw later, outside the guard. The stack event is fine because sendEvent takes
    // no ownership.
    auto send = [&](const char* message) {
        target.Message = message;
        return DispatchGuarded([&] {
            QEvent e(QEvent::User);
            return QCoreApplication::sendEvent(&target, &e);
        });
    };
    EXPECT_FALSE(send("Invalid argument to date encode"));
    TJournalMessages& journal = *module.ApplicationData().Journal();
    // Stops the test before GetItem(0) could read an empty journal. Index 0 is the newest entry:
    // the second throw is looked up there too.
    ASSERT_GT(journal.Count(), 0);
    EXPECT_EQ(journal.GetItem(0)->Text, "Exception EConvertError: Invalid argument to date encode");
    // Looks afresh on each call and skips hidden boxes, since topLevelWidgets lists those as well.
    auto boxes = [] {
        QList<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                shown << box;
        return shown;
    };
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_FALSE(boxes()[0]->isModal()) << "the loop goes on under the box";
    EXPECT_EQ(boxes()[0]->text(), "Exception EConvertError: Invalid argument to date encode");

    // Thrown while the first box is still open, so the count stays 1 and only the text changes.
    EXPECT_FALSE(send("a second one"));
    EXPECT_EQ(journal.GetItem(0)->Text, "Exception EConvertError: a second one");
    ASSERT_EQ(boxes().size(), 1) << "boxes do not stack";
    EXPECT_EQ(boxes()[0]->text(), "Exception EConvertError: a second one");
    EXPECT_TRUE(prompts.Shown.empty()) << "no modal prompt";
    boxes()[0]->close();
    // deleteLater merely posts an event, so pending deletions are delivered here by hand, for all
    // receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(DispatchGuarded([] { return true; })) << "a handler that returns hands its result on";
}

} // namespace
