#pragma once
// Registered messages, hidden windows and posting to the GUI thread.
//
// A message type is registered by name once per process. A TMessageReceiver
// plays the hidden window: it lives in the thread that created it and handles
// there, in order, the messages that any thread posts or sends to it. A
// message may carry a record; the record is owned by the message and freed
// once the message has been handled (also when the handler raises, and when
// the receiver is destroyed with the message still queued).
#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// The same name gives the same type for the life of the process; distinct
// names give distinct types. Raises Exception when Qt has no type left.
QEvent::Type RegisterWindowMessage(const std::string& name);

// Base of the records that messages carry.
class TMessageData {
public:
    virtual ~TMessageData() = default;
};

// A record holding one value, for callers that need no class of their own.
template <class T> class TMessageRecord : public TMessageData {
public:
    explicit TMessageRecord(T value) : Value(std::move(value)) {}
    T Value;
};

struct TMessage {
    QEvent::Type Msg = QEvent::None;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    std::unique_ptr<TMessageData> Data;
    intptr_t Result = 0; // what SendMessage returns
};

class TMessageReceiver : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(TMessage&)>;

    explicit TMessageReceiver(QObject* parent = nullptr);
    ~TMessageReceiver() override;

    // Handler of one message type; messages without a handler are dropped
    // (their records freed). An exception from a handler goes to the
    // process-wide exception display.
    void SetHandler(QEvent::Type msg, THandler handler);

    // Queues the message and returns at once. Messages posted by one thread
    // are handled in the order posted.
    void PostMessage(QEvent::Type msg, std::unique_ptr<TMessageData> data = nullptr, intptr_t wParam = 0,
                     intptr_t lParam = 0);

    // Handles the message in the receiver's thread and waits for it; in the
    // receiver's own thread the handler is called directly. Returns the
    // handler's Result (0 when the receiver went away first).
    intptr_t SendMessage(QEvent::Type msg, std::unique_ptr<TMessageData> data = nullptr, intptr_t wParam = 0,
                         intptr_t lParam = 0);

protected:
    bool event(QEvent* e) override;

private:
    void Dispatch(TMessage& m);

    std::mutex FLock;
    std::unordered_map<int, THandler> FHandlers;
};

// Runs fn in the GUI thread (the thread of the application object) and waits
// for it; the GUI thread itself, or a process without an application object,
// runs it directly. An exception from fn is raised again in the caller.
void Synchronize(const std::function<void()>& fn);

// True in the thread of the application object (or when there is none).
bool IsMainThread();
