/*
 * Value arrays reach the handlers by two routes. PostArray, SendArray and SendArrayEx wrap a copy
 * in a record for FWindow, whose handlers unpack it again; QueueArray only appends to FQueue under
 * FQueueLock, and the timer's DrainQueue delivers from there. The routes are not ordered against
 * each other, so a posted array can overtake one queued earlier.
 */
#include "base/threads/ThreadSynchronizer.h"

#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"

#include <QTimer>

namespace {

QEvent::Type DataMessage()
{
    static const QEvent::Type t = RegisterWindowMessage("ddddddd");
    return t;
}

QEvent::Type DataExMessage()
{
    static const QEvent::Type t = RegisterWindowMessage("dddddddex");
    return t;
}

using TValuesRecord = TMessageRecord<TSynchroValues>;

const TSynchroValues& ValuesOf(const TMessage& m)
{
    // Stands in for a message without a record, so the returned reference is valid even then.
    static const TSynchroValues none;
    const auto* r = static_cast<const TValuesRecord*>(m.Data.get());
    return r ? r->Value : none;
}

} // namespace

TThreadSynchronizer::TThreadSynchronizer(QObject* owner)
    : QObject(owner), FWindow(std::make_unique<TMessageReceiver>()), FTimer(new QTimer(this))
{
    FWindow->SetHandler(DataMessage(), [this](TMessage& m) {
        if (OnData)
            OnData(this, ValuesOf(m));
    });
    FWindow->SetHandler(DataExMessage(), [this](TMessage& m) {
        // Seeded from the message, so without OnDataEx the result stays as it was.
        int rslt = int(m.Result);
        if (OnDataEx)
            OnDataEx(this, ValuesOf(m), rslt);
        m.Result = rslt;
    });
    FTimer->setInterval(QueueInterval);
    connect(FTimer, &QTimer::timeout, this, [this] { DrainQueue(); });
    FTimer->start();
}

TThreadSynchronizer::~TThreadSynchronizer() = default;

void TThreadSynchronizer::PostArray(const TSynchroValues& values)
{
    FWindow->PostMessage(DataMessage(), std::make_unique<TValuesRecord>(values));
}

void TThreadSynchronizer::SendArray(const TSynchroValues& values)
{
    FWindow->SendMessage(DataMessage(), std::make_unique<TValuesRecord>(values));
}

int TThreadSynchronizer::SendArrayEx(const TSynchroValues& values)
{
    return int(FWindow->SendMessage(DataExMessage(), std::make_unique<TValuesRecord>(values)));
}

void TThreadSynchronizer::QueueArray(const TSynchroValues& values)
{
    std::lock_guard lock(FQueueLock);
    FQueue.push_back(values);
}

void TThreadSynchronizer::DrainQueue()
{
    for (;;) {
        TSynchroValues values;
        {
            // Held only while taking one array: OnData may itself call QueueArray, and that array
            // goes out in this same drain.
            std::lock_guard lock(FQueueLock);
            if (FQueue.empty())
                return;
            values = std::move(FQueue.front());
            FQueue.pop_front();
        }
        try {
            if (OnData)
                OnData(this, values);
        } catch (...) {
            // Caught per array, so one failure does not hold up those behind it.
            HandleException(std::current_exception());
        }
    }
}
