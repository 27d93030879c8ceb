#include <benchmark/benchmark.h>

#include <array>
#include <thread>

#include "frame_codec.h"
#include "message_container.h"

namespace {

constexpr std::string_view kMessage = "FISC000001234500000000000000000000000";

// One thread: the cost of Add + Peek + Remove, event included.
void BM_QueueAddRemove(benchmark::State& state) {
    kv5::CMessageContainer queue(nullptr, 64);
    for (auto _ : state) {
        queue.Add(kMessage);
        benchmark::DoNotOptimize(queue.Peek());
        queue.Remove();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueAddRemove);

// A producer thread against a consumer waiting on the event, as the receive thread and
// the engine run.
void BM_QueueTwoThreads(benchmark::State& state) {
    constexpr int kBatch = 10000;
    for (auto _ : state) {
        kv5::CMessageContainer queue(nullptr, 64);
        std::thread producer([&] {
            for (int i = 0; i < kBatch; ++i) {
                while (!queue.Add(kMessage)) {
                    std::this_thread::yield();
                }
            }
        });
        for (int got = 0; got < kBatch;) {
            queue.WaitForMessage(std::chrono::seconds(1));
            while (!queue.Peek().empty()) {
                queue.Remove();
                ++got;
            }
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_QueueTwoThreads)->Unit(benchmark::kMillisecond);

}  // namespace
