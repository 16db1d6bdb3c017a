#include "app/ExceptionDisplay.h"

#include "core/MainDataModule.h"
#include "platform/ExceptionHandler.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

// What waits for the GUI thread. Shared with the installed handler, which
// may still run on another thread while the display goes.
struct TExceptionDisplay::TQueue {
    struct TFailure {
        std::string Line;   // for the journal: "Exception <class>: <reason>"
        std::string Reason; // for the box; never empty
        bool Journal = true;
    };
    std::mutex Lock; // all below
    std::deque<TFailure> Waiting;
    size_t LeftOut = 0;         // failures past MaxWaiting
    bool DrainPosted = false;   // one drain waits in the GUI thread's queue at most
    std::string Shown;          // the reason of the box up now; empty when none is
    TExceptionDisplay* Display; // nullptr once it went; used on the GUI thread only
    TExceptionHandler Previous;
    bool Journaling = false; // the GUI thread writes the journal (a failure of that is not journalled again)
};

namespace {

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostDrain(const std::weak_ptr<void>& queue, std::function<void()> drain)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [queue, drain = std::move(drain)] {
                if (!queue.expired())
                    drain();
            },
            Qt::QueuedConnection);
}

} // namespace

TExceptionDisplay::TExceptionDisplay() : FQueue(std::make_shared<TQueue>())
{
    FQueue->Display = this;
    const std::weak_ptr<TQueue> weak = FQueue;
    FQueue->Previous = SetExceptionHandler([weak](std::exception_ptr e) {
        const std::string className = ExceptionClassName(e);
        std::string reason = ExceptionMessage(e);
        if (reason.empty()) // raised without a word: it still says where it came from
            reason = "an error occurred in " + className;
        const std::string line = "Exception " + className + ": " + reason;
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        const std::shared_ptr<TQueue> queue = weak.lock();
        if (!queue)
            return;
        std::lock_guard lock(queue->Lock);
        const bool known =
            reason == queue->Shown || std::any_of(queue->Waiting.begin(), queue->Waiting.end(),
                                                  [&](const TQueue::TFailure& f) { return f.Reason == reason; });
        if (known)
            return;
        if (queue->Waiting.size() >= MaxWaiting)
            ++queue->LeftOut;
        else
            queue->Waiting.push_back({line, reason, !(queue->Journaling && OnGuiThread())});
        if (!queue->DrainPosted) {
            queue->DrainPosted = true;
            PostDrain(weak, [weak] {
                if (const std::shared_ptr<TQueue> q = weak.lock()) {
                    {
                        std::lock_guard lock(q->Lock);
                        q->DrainPosted = false;
                    }
                    if (q->Display)
                        q->Display->ShowNext();
                }
            });
        }
    });
}

TExceptionDisplay::~TExceptionDisplay()
{
    SetExceptionHandler(FQueue->Previous);
    FQueue->Display = nullptr;
    if (FDialog)
        FDialog->removeEventFilter(this);
    if (FBox) {
        disconnect(FBox, nullptr, this, nullptr);
        delete FBox.data();
    }
}

void TExceptionDisplay::ShowNext()
{
    TQueue& queue = *FQueue;
    std::deque<TQueue::TFailure> journal;
    TQueue::TFailure next;
    bool show = false;
    size_t leftOut = 0;
    {
        std::lock_guard lock(queue.Lock);
        for (TQueue::TFailure& f : queue.Waiting)
            if (f.Journal) {
                journal.push_back(f);
                f.Journal = false;
            }
        show = !FBox && !queue.Waiting.empty();
        if (show) {
            next = queue.Waiting.front();
            queue.Waiting.pop_front();
            queue.Shown = next.Reason;
            if (queue.Waiting.empty())
                std::swap(leftOut, queue.LeftOut);
        }
        queue.Journaling = true;
    }
    if (MainDataModule)
        for (const TQueue::TFailure& f : journal)
            MainDataModule->AddJournalMessage(f.Line);
    {
        std::lock_guard lock(queue.Lock);
        queue.Journaling = false;
    }
    if (!show)
        return;
    QString text = QString::fromStdString(next.Reason);
    if (leftOut > 0)
        text += QString("\n\n%1 more failures came meanwhile; they were written to standard error.").arg(leftOut);
    // Over a modal dialog (the one that failed, as a rule) the box is modal
    // to it, so it can be answered; otherwise it holds nothing. It never runs
    // a loop of its own: whoever failed goes on.
    QWidget* dialog = QApplication::activeModalWidget();
    auto* box = new QMessageBox(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, dialog);
    FBox = box;
    FShowing = {next.Reason, leftOut};
    box->setObjectName("ExceptionBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(dialog ? Qt::WindowModal : Qt::NonModal);
    // The next waits for this one to be answered (or rejected by a close).
    connect(box, &QDialog::finished, this, [this, box] {
        disconnect(box, nullptr, this, nullptr);
        BoxGone(true);
    });
    // The box goes with the dialog under it, which deletes it (no answer
    // comes then) or hides it: it is shown again on its own.
    connect(box, &QObject::destroyed, this, [this] { BoxGone(false); });
    if (dialog) {
        FDialog = dialog;
        dialog->installEventFilter(this);
    }
    box->show();
}

bool TExceptionDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FDialog && event->type() == QEvent::Hide && !event->spontaneous() && FBox) {
        QMessageBox* box = FBox;
        disconnect(box, nullptr, this, nullptr);
        box->deleteLater();
        BoxGone(false);
    }
    return QObject::eventFilter(watched, event);
}

void TExceptionDisplay::BoxGone(bool answered)
{
    FBox.clear();
    if (FDialog)
        FDialog->removeEventFilter(this);
    FDialog.clear();
    {
        std::lock_guard lock(FQueue->Lock);
        TQueue& queue = *FQueue;
        queue.Shown.clear();
        if (!answered && std::none_of(queue.Waiting.begin(), queue.Waiting.end(),
                                      [&](const TQueue::TFailure& f) { return f.Reason == FShowing.Reason; })) {
            // First in line again, journalled already.
            queue.Waiting.push_front({{}, FShowing.Reason, false});
            queue.LeftOut += FShowing.LeftOut;
            if (queue.Waiting.size() > MaxWaiting) {
                queue.Waiting.pop_back();
                ++queue.LeftOut;
            }
        }
    }
    FShowing = {};
    QTimer::singleShot(0, this, [this] { ShowNext(); });
}
