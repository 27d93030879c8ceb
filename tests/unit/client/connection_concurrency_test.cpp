/*
 * Lets several threads call Invoke on one Connection at the same time, against a FakeManager that
 * returns each request's first argument as its value, so that a thread can tell from the reply
 * alone whether the answer was its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fake_manager.h"
#include "kv5/client/connection.h"

namespace kv5::client {
namespace {

using test::FakeManager;
using Json = nlohmann::json;

// Threads of one program sharing a connection take turns: each gets the answer to its own
// request, never another thread's.
TEST(ConnectionConcurrencyTest, ThreadsSharingAConnectionEachGetTheirOwnAnswers) {
    FakeManager manager([](const Json& request) {
        const Json& args = request["params"]["args"];
        return FakeManager::Response::Send(
            FakeManager::Result(request, {{"hr", 0}, {"hrName", "S_OK"}, {"value", args.at(0)}}));
    });
    ConnectOptions options;
    options.token = "t";
    options.startManager = false;
    Connection connection(manager.Host(), options);

    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    // One counter a thread, read only after the joins, so no lock is needed.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Unique among all calls: thread 2 sends "2/7" in its eighth.
                const std::string mine = std::to_string(t) + "/" + std::to_string(i);
                const Reply reply = connection.Invoke(1, "LowSendMessageToPrinter", {mine});
                wrong[t] += reply.value != Value(mine) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    // 4 threads times 50 calls: 200 requests, none lost or sent twice.
    EXPECT_EQ(manager.Requests().size(), static_cast<std::size_t>(kThreads * kCalls));
}

}  // namespace
}  // namespace kv5::client
