#pragma once
// Carries arrays of values from any thread to OnData in the GUI thread:
// posted (the caller goes on), sent (the caller waits until OnData has run)
// or queued (delivered in order by a 100 ms timer). Each array is a copy,
// freed after its event, also when the event raises.
#include <QObject>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class TMessageReceiver;

using TSynchroValues = QVariantList;

class TThreadSynchronizer : public QObject {
    Q_OBJECT
public:
    // Made in the GUI thread.
    explicit TThreadSynchronizer(QObject* owner = nullptr);
    ~TThreadSynchronizer() override;

    void PostArray(const TSynchroValues& values);
    void SendArray(const TSynchroValues& values);
    // Sent with the extended message; returns the Rslt that OnDataEx set.
    int SendArrayEx(const TSynchroValues& values);
    void QueueArray(const TSynchroValues& values);

    template <class... A> void Post(const A&... values) { PostArray(TSynchroValues{QVariant::fromValue(values)...}); }
    template <class... A> void Send(const A&... values) { SendArray(TSynchroValues{QVariant::fromValue(values)...}); }
    template <class... A> void Queue(const A&... values) { QueueArray(TSynchroValues{QVariant::fromValue(values)...}); }

    std::function<void(TThreadSynchronizer* Sender, const TSynchroValues& Values)> OnData;
    std::function<void(TThreadSynchronizer* Sender, const TSynchroValues& Values, int& Rslt)> OnDataEx;

    static constexpr int QueueInterval = 100; // ms

private:
    void DrainQueue();

    std::unique_ptr<TMessageReceiver> FWindow;
    QTimer* FTimer;
    std::mutex FQueueLock;
    std::deque<TSynchroValues> FQueue;
};
