// Queue-to-run latency of the task incubator beside a plain pool of
// std::threads taking calls from a condition-variable queue. One call is in
// flight at a time, so the figure is the wake-up path, not queueing.
#include "base/threads/TaskInc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int Samples = 20000;

int PoolSize()
{
    // hardware_concurrency may return 0 when the count is unknown; the pool still needs one
    // thread.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Sorts the caller's vector in place and picks by index, so it must hold at least one sample. With
// 20,000 samples the median is element 10000 and the 99th percentile element 19800.
void Report(benchmark::State& state, std::vector<double>& latencies)
{
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_us"] = latencies[latencies.size() / 2];
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

double Micros(TClock::time_point from)
{
    return std::chrono::duration<double, std::micro>(TClock::now() - from).count();
}

class TProbe : public TCustomTask {
public:
    void Run()
    {
        // Latency is a plain double, so it must be written before the release store to Ran; the
        // acquire load in the waiting loop then makes it visible to the reader.
        Latency = Micros(Queued);
        Ran.store(true, std::memory_order_release);
    }
    TClock::time_point Queued;
    double Latency = 0;
    std::atomic<bool> Ran{false};
};

void QueueToRun_TaskIncubator(benchmark::State& state)
{
    StartTaskIncubator(1);
    auto* probe = CreateTask<TProbe>();
    std::vector<double> latencies;
    latencies.reserve(Samples);
    for (auto _ : state) {
        // Each iteration starts over, so Report sees the last one only; the reserved capacity
        // stays, and push_back does not allocate.
        latencies.clear();
        for (int i = 0; i < Samples; ++i) {
            // Must come before QueueMethod: a reset after it could overwrite the true set by a
            // quick Run, and the loop below would spin forever.
            probe->Ran = false;
            probe->Queued = TClock::now();
            probe->QueueMethod(&TProbe::Run);
            while (!probe->Ran.load(std::memory_order_acquire))
                std::this_thread::yield();
            latencies.push_back(probe->Latency);
        }
    }
    probe->SetActive(true);
    StopTaskIncubator();
    Report(state, latencies);
}

// The baseline: workers wait on one condition variable for calls.
class TPlainPool {
public:
    explicit TPlainPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { Work(); });
    }
    ~TPlainPool()
    {
        {
            // FStop changes under the lock so that a worker between testing the predicate and
            // going to sleep cannot miss the wake-up.
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FCv.notify_all();
        for (auto& t : FThreads)
            t.join();
    }
    void Push(std::function<void()> call)
    {
        {
            std::lock_guard lock(FLock);
            FQueue.push_back(std::move(call));
        }
        // Notified after the lock is released, so the woken worker need not wait for this thread
        // to let go of it.
        FCv.notify_one();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(FLock);
                // The predicate covers spurious wake-ups and calls pushed before the wait began.
                // FStop is tested first, so calls still queued at shutdown are dropped.
                FCv.wait(lock, [this] { return FStop || !FQueue.empty(); });
                if (FStop)
                    return;
                call = std::move(FQueue.front());
                FQueue.pop_front();
            }
            // Run outside the lock, so other workers can take calls and Push is not held up
            // meanwhile.
            call();
        }
    }

    // Guards FQueue and FStop.
    std::mutex FLock;
    std::condition_variable FCv;
    std::deque<std::function<void()>> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

void QueueToRun_PlainThreadPool(benchmark::State& state)
{
    TPlainPool pool(PoolSize());
    std::vector<double> latencies;
    latencies.reserve(Samples);
    std::atomic<bool> ran{false};
    double latency = 0;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < Samples; ++i) {
            ran = false;
            const auto queued = TClock::now();
            // Captures latency and ran by reference, which works because the loop below waits for
            // the call to finish with them before going on.
            pool.Push([&, queued] {
                latency = Micros(queued);
                ran.store(true, std::memory_order_release);
            });
            while (!ran.load(std::memory_order_acquire))
                std::this_thread::yield();
            latencies.push_back(latency);
        }
    }
    Report(state, latencies);
}

} // namespace

// One iteration is enough, as it already takes all 20,000 samples.
BENCHMARK(QueueToRun_TaskIncubator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(QueueToRun_PlainThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
