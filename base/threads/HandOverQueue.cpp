/*
 * Wraps a repeating QTimer that starts on construction and runs the drain from its thread's event
 * loop until stopped or destroyed.
 */
#include "base/threads/HandOverQueue.h"

#include <QTimer>

TDrainTimer::TDrainTimer(int intervalMs, std::function<void()> drain) : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(intervalMs);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), std::move(drain));
    FTimer->start();
}

// Defined here because unique_ptr needs the complete QTimer type to delete it.
TDrainTimer::~TDrainTimer() = default;

int TDrainTimer::Interval() const
{
    return FTimer->interval();
}

void TDrainTimer::Stop()
{
    FTimer->stop();
}
