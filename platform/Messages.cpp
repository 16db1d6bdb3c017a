/*
 * Delivers typed messages to per-object handlers across threads on top of Qt's event queue. A
 * posted message travels inside an event, a sent one runs directly or through a blocking queued
 * call, and both end in Dispatch, which looks up the handler and contains its exceptions.
 * Synchronize uses the same blocking call for plain functions but carries the exception back to
 * the caller. The name registry and each receiver's handler map have their own locks.
 */
#include "platform/Messages.h"

#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"

#include <QCoreApplication>
#include <QThread>

namespace {

std::mutex GRegistryLock;
std::unordered_map<std::string, QEvent::Type>& Registry()
{
    static std::unordered_map<std::string, QEvent::Type> r;
    return r;
}

class TMessageEvent : public QEvent {
public:
    // The base class is initialized first, so m.Msg is read before m is moved into Message.
    explicit TMessageEvent(TMessage m) : QEvent(m.Msg), Message(std::move(m)) {}
    TMessage Message;
};

} // namespace

QEvent::Type RegisterWindowMessage(const std::string& name)
{
    // Held from lookup to insertion, so two threads registering one name cannot each take an event
    // type.
    std::lock_guard lock(GRegistryLock);
    auto it = Registry().find(name);
    if (it != Registry().end())
        return it->second;
    const int t = QEvent::registerEventType();
    if (t < 0)
        throw Exception("Cannot register message \"" + name + "\": no message type left");
    Registry().emplace(name, QEvent::Type(t));
    return QEvent::Type(t);
}

TMessageReceiver::TMessageReceiver(QObject* parent) : QObject(parent)
{
}

// Messages still queued are deleted by QObject's destructor, which frees
// their records.
TMessageReceiver::~TMessageReceiver() = default;

void TMessageReceiver::SetHandler(QEvent::Type msg, THandler handler)
{
    std::lock_guard lock(FLock);
    // Replaces an earlier handler. An empty function switches the message off, since Dispatch
    // returns when it finds nothing callable.
    FHandlers[int(msg)] = std::move(handler);
}

void TMessageReceiver::PostMessage(QEvent::Type msg, std::unique_ptr<TMessageData> data, intptr_t wParam,
                                   intptr_t lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Data = std::move(data);
    // The event queue takes ownership of the event, and with it the record.
    QCoreApplication::postEvent(this, new TMessageEvent(std::move(m)));
}

intptr_t TMessageReceiver::SendMessage(QEvent::Type msg, std::unique_ptr<TMessageData> data, intptr_t wParam,
                                       intptr_t lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Data = std::move(data);
    // A blocking queued call to the current thread would wait for itself forever, so this case
    // calls the handler directly.
    if (QThread::currentThread() == thread()) {
        Dispatch(m);
        return m.Result;
    }
    // A blocking queued call; Qt releases the caller when the receiver is
    // destroyed before the call ran, and then the result stays 0.
    auto shared = std::make_shared<TMessage>(std::move(m));
    QMetaObject::invokeMethod(
        this, [this, shared] { Dispatch(*shared); }, Qt::BlockingQueuedConnection);
    return shared->Result;
}

bool TMessageReceiver::event(QEvent* e)
{
    if (auto* me = dynamic_cast<TMessageEvent*>(e)) {
        Dispatch(me->Message);
        // Frees the record in the receiver's thread as soon as it is handled; Dispatch catches
        // what a handler throws, so this line is still reached.
        me->Message.Data.reset();
        return true;
    }
    return QObject::event(e);
}

void TMessageReceiver::Dispatch(TMessage& m)
{
    // The handler is copied under the lock and called outside it. It may then call SetHandler
    // without deadlocking on FLock, and replacing it from elsewhere does not destroy the function
    // while it runs.
    THandler handler;
    {
        std::lock_guard lock(FLock);
        auto it = FHandlers.find(int(m.Msg));
        if (it != FHandlers.end())
            handler = it->second;
    }
    if (!handler)
        return;
    try {
        handler(m);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const std::function<void()>& fn)
{
    if (IsMainThread()) {
        fn();
        return;
    }
    // The exception must not escape into Qt's event loop, so it is stored here and raised again in
    // the waiting thread. Capturing locals by reference works because this call blocks until the
    // function has run.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}
