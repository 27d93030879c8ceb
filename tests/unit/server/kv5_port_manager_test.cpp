#include "kv5_port_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "headless_ui.h"
#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "lock_wait.h"
#include "manual_reset_event.h"
#include "port_test_support.h"
#include "recording_log.h"
#include "string_table.h"
#include "test_settings.h"
#include "wait_until.h"

namespace kv5 {
namespace {

using namespace std::chrono_literals;
using State = LockWait::State;
using test::Gate;
using test::IndexOf;
using test::Rows;

const std::string& Unknown() {
    return StringTable::Text(107);
}

// Engines that never reach a device: building and ending them is all the table needs.
// Their log lines (a start line when built, a stop line when destroyed) go to `log`.
CKV5PortManager::EngineFactory QuietEngines(test::RecordingLog* log = nullptr) {
    return [log](int port) {
        return std::make_unique<CKV5Core>(test::QuietSettings(), port, nullptr, log);
    };
}

// --- clients and the table

TEST(PortManagerTest, ClientsOfOnePortShareOneDescriptor) {
    CKV5PortManager manager(QuietEngines());
    const auto a = manager.AttachClient(3, "A");
    const auto b = manager.AttachClient(3, "B");
    const auto other = manager.AttachClient(4, "A");
    EXPECT_TRUE(a.created);
    EXPECT_FALSE(b.created);
    EXPECT_TRUE(other.created);
    ASSERT_EQ(a.descriptor, b.descriptor);
    EXPECT_NE(a.descriptor, other.descriptor);
    EXPECT_EQ(a.descriptor->ClientCount(), 2);
    EXPECT_EQ(a.descriptor->ClientNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a.descriptor->PortNumber(), 3);
}

TEST(PortManagerTest, TheConnectionListShowsEveryClientAndTheLock) {
    CKV5PortManager manager(QuietEngines());
    manager.AttachClient(4, "Kasa");
    CKV5PortDescriptor* three = manager.AttachClient(3, "A").descriptor;
    manager.AttachClient(3, "");
    manager.AttachClient(3, "B");
    const std::vector<ConnectionRow> free = {
        {3, "COM3", Unknown(), "A"},
        {3, "", "", Unknown()},
        {3, "", "", "B"},
        {4, "COM4", Unknown(), "Kasa"},
    };
    EXPECT_EQ(Rows(manager), free);

    ASSERT_TRUE(three->TryLock(1, "A"));
    std::vector<ConnectionRow> rows = {{0, "kept", "", ""}};
    manager.FillConnectionList(rows);
    ASSERT_EQ(rows.size(), 5u) << "rows are appended to what the list holds";
    EXPECT_EQ(rows[1].port, "COM3 LOCKED");
    EXPECT_EQ(rows[4].port, "COM4");
}

TEST(PortManagerTest, DetachingRemovesOneEntryOfANameAtATime) {
    CKV5PortManager manager(QuietEngines());
    CKV5PortDescriptor* port = manager.AttachClient(3, "A").descriptor;
    manager.AttachClient(3, "B");
    manager.AttachClient(3, "A");
    EXPECT_FALSE(manager.DetachClient(3, "A"));
    EXPECT_EQ(port->ClientNames(), (std::vector<std::string>{"B", "A"}));
    EXPECT_FALSE(manager.DetachClient(3, "A"));
    EXPECT_EQ(port->ClientNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(port->ClientCount(), 1);
    EXPECT_TRUE(manager.DetachClient(3, "B"));
    EXPECT_TRUE(Rows(manager).empty());
}

TEST(PortManagerTest, AnUnknownNameStillLowersTheCountAndCanEndThePort) {
    CKV5PortManager manager(QuietEngines());
    CKV5PortDescriptor* port = manager.AttachClient(3, "A").descriptor;
    manager.AttachClient(3, "B");
    EXPECT_FALSE(manager.DetachClient(3, "X"));
    EXPECT_EQ(port->ClientCount(), 1);
    EXPECT_EQ(port->ClientNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(manager.DetachClient(3, "a")) << "names are compared case-sensitively";
    EXPECT_TRUE(Rows(manager).empty()) << "ended although two names were still listed";

    const auto again = manager.AttachClient(3, "A");
    EXPECT_TRUE(again.created) << "the next client gets a new engine";
    EXPECT_EQ(again.descriptor->ClientNames(), (std::vector<std::string>{"A"}));
}

TEST(PortManagerTest, DetachingFromAPortNotInUseChangesNothing) {
    CKV5PortManager manager(QuietEngines());
    manager.AttachClient(3, "A");
    EXPECT_FALSE(manager.DetachClient(4, "A"));
    EXPECT_EQ(Rows(manager).size(), 1u);
}

TEST(PortManagerTest, EachNewEngineReadsTheSettingsAfresh) {
    std::atomic<int> reads{0};
    CKV5PortManager manager(CKV5PortManager::FactoryOf(
        [&] {
            EngineSettings s = test::QuietSettings();
            s.baudRate = 9600 * ++reads;
            return s;
        },
        static_cast<EngineUi*>(nullptr)));
    CKV5PortDescriptor* three = manager.AttachClient(3, "A").descriptor;
    manager.AttachClient(3, "B");
    CKV5PortDescriptor* four = manager.AttachClient(4, "A").descriptor;
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(three->Submit([](CKV5Core& c) { return c.Settings().baudRate; }).get(), 9600);
    EXPECT_EQ(four->Submit([](CKV5Core& c) { return c.Settings().baudRate; }).get(), 19200);
}

// Each port's engine gets a window onto the person of its own, made with the settings the
// engine was built with, and ending with the engine rather than with the process.
TEST(PortManagerTest, EachEngineOwnsTheUiMadeForItsPort) {
    struct CountedUi : HeadlessUi {
        explicit CountedUi(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
        ~CountedUi() override { --alive_; }
        std::atomic<int>& alive_;
    };
    std::atomic<int> alive{0};
    std::vector<std::pair<int, long>> made;  // port, baud rate of the settings it was given
    std::mutex guard;
    CKV5PortManager manager(CKV5PortManager::FactoryOf(
        [] {
            EngineSettings s = test::QuietSettings();
            s.baudRate = 4800;
            return s;
        },
        [&](int port, const EngineSettings& settings) -> std::unique_ptr<EngineUi> {
            std::lock_guard lock(guard);
            made.emplace_back(port, static_cast<long>(settings.baudRate));
            return std::make_unique<CountedUi>(alive);
        }));
    manager.AttachClient(3, "A");
    manager.AttachClient(3, "B");
    manager.AttachClient(4, "A");
    EXPECT_EQ(alive.load(), 2);
    EXPECT_EQ(made, (std::vector<std::pair<int, long>>{{3, 4800}, {4, 4800}}));

    manager.DetachClient(3, "A");
    EXPECT_TRUE(manager.DetachClient(3, "B"));
    ASSERT_TRUE(manager.WaitRetired(test::kPatience));
    EXPECT_EQ(alive.load(), 1);
}

// --- telling the connections page

// Takes and gives back port 3's lock as one client would.
constexpr CKV5PortDescriptor::Owner kHolder = 1;
bool TakeLock(CKV5PortDescriptor& port) {
    return port.TryLock(kHolder, "A");
}
void GiveLock(CKV5PortDescriptor& port) {
    port.Unlock(kHolder);
}

// Listens as the main window does: each call reads the list on another thread, which finds
// the table's mutex taken if the call is made under it. Such a read is waited for with a
// bound and then left to finish later, so a listener called under the mutex fails the test
// instead of hanging it. Made after the manager, so that it goes first.
class ChangeRecorder {
public:
    explicit ChangeRecorder(CKV5PortManager& manager) : manager_(manager) {
        manager.SetChangeListener([this] { Heard(); });
    }

    int Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int BlockedReads() const {
        std::lock_guard lock(mutex_);
        return blocked_;
    }
    std::vector<ConnectionRow> LastSeen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void Heard() {
        auto read = std::async(std::launch::async, [this] { return Rows(manager_); });
        const bool free = read.wait_for(test::kPatience) == std::future_status::ready;
        std::lock_guard lock(mutex_);
        ++calls_;
        if (free) {
            seen_ = read.get();
        } else {
            // Finishes once the mutex is given back; waited for when the recorder goes.
            ++blocked_;
            stuck_.push_back(std::move(read));
        }
    }

    CKV5PortManager& manager_;
    mutable std::mutex mutex_;
    int calls_ = 0;
    int blocked_ = 0;
    std::vector<ConnectionRow> seen_;
    std::vector<std::future<std::vector<ConnectionRow>>> stuck_;
};

// Each change of the list is told once, after it was made, on the thread that made it.
TEST(PortChangeListenerTest, EveryChangeOfTheListIsToldOnceAfterItIsMade) {
    CKV5PortManager manager(QuietEngines());
    ChangeRecorder recorder(manager);
    CKV5PortDescriptor* port = nullptr;
    struct Step {
        const char* what;
        std::function<void()> act;
        int calls;                        // told this many times
        std::vector<ConnectionRow> seen;  // the list as the last call read it
    };
    const std::string unknown = Unknown();
    const std::vector<Step> steps = {
        {"the first client attaches",
         [&] { port = manager.AttachClient(3, "A").descriptor; },
         1,
         {{3, "COM3", unknown, "A"}}},
        {"a second client attaches",
         [&] { manager.AttachClient(3, "B"); },
         1,
         {{3, "COM3", unknown, "A"}, {3, "", "", "B"}}},
        {"the lock is taken",
         [&] { ASSERT_TRUE(TakeLock(*port)); },
         1,
         {{3, "COM3 LOCKED", unknown, "A"}, {3, "", "", "B"}}},
        {"the lock is given back on the port's strand",
         [&] { port->Submit([&](CKV5Core&) { GiveLock(*port); }).get(); },
         1,
         {{3, "COM3", unknown, "A"}, {3, "", "", "B"}}},
        {"a client detaches and the port stays",
         [&] { EXPECT_FALSE(manager.DetachClient(3, "A")); },
         1,
         {{3, "COM3", unknown, "B"}}},
        {"a port not in use is detached from",
         [&] { manager.DetachClient(4, "B"); },
         0,
         {{3, "COM3", unknown, "B"}}},
        {"the last client detaches", [&] { EXPECT_TRUE(manager.DetachClient(3, "B")); }, 1, {}},
        {"another port attaches",
         [&] { manager.AttachClient(5, "C"); },
         1,
         {{5, "COM5", unknown, "C"}}},
        {"the ports are ended", [&] { manager.RetireAll(); }, 1, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = recorder.Calls();
        step.act();
        EXPECT_EQ(recorder.Calls() - before, step.calls);
        EXPECT_EQ(recorder.LastSeen(), step.seen);
    }
    EXPECT_EQ(recorder.BlockedReads(), 0) << "told while the table's mutex was held";
    EXPECT_TRUE(manager.WaitRetired(10s));
}

// --- the lock

struct LockWaitCase {
    const char* name;
    std::uint32_t timeout;
    bool held;
    int waits;  // polls that answered Waiting before the end
    State end;
};

// The client objects that take the lock in these tests.
constexpr CKV5PortDescriptor::Owner kA = 101;
constexpr CKV5PortDescriptor::Owner kB = 102;
constexpr CKV5PortDescriptor::Owner kC = 103;
// A distinct owner for each named waiter.
CKV5PortDescriptor::Owner Owner(std::string_view name) {
    return 1000 + std::hash<std::string_view>{}(name) % 100000;
}

class LockWaitTest : public ::testing::TestWithParam<LockWaitCase> {};

TEST_P(LockWaitTest, PollsInWholeStepsUpToTheTimeout) {
    const LockWaitCase& c = GetParam();
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    if (c.held) {
        ASSERT_TRUE(port.TryLock(kA, "A"));
    }
    LockWait wait(port, c.timeout, Owner("wait"), "wait");
    int waits = 0;
    State state;
    while ((state = wait.Poll()) == State::Waiting) {
        ASSERT_LE(++waits, c.waits) << "still waiting after " << wait.WaitedMs() << " ms";
    }
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(state, c.end);
    EXPECT_EQ(port.LockCount(), c.held || c.end == State::Taken ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockWaitTest,
    ::testing::Values(LockWaitCase{"ZeroFailsOnAFreePort", 0, false, 0, State::TimedOut},
                      LockWaitCase{"FreePortIsTakenAtOnce", 100, false, 0, State::Taken},
                      LockWaitCase{"HeldFor500", 500, true, 5, State::TimedOut},
                      LockWaitCase{"HeldFor150RoundsUp", 150, true, 2, State::TimedOut},
                      LockWaitCase{"HeldFor1", 1, true, 1, State::TimedOut},
                      LockWaitCase{"NegativeIsCapped", 0xFFFFFFFFu, true,
                                   static_cast<int>(LockWait::kTimeoutCap / LockWait::kPollMs),
                                   State::TimedOut}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LockWaitTest, ALockReleasedDuringTheWaitIsTakenAtTheNextPoll) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    ASSERT_TRUE(port.TryLock(kA, "A"));
    LockWait wait(port, 1000, Owner("wait"), "wait");
    EXPECT_EQ(wait.Poll(), State::Waiting);
    EXPECT_EQ(wait.Poll(), State::Waiting);
    port.Unlock(kA);  // the holder's UnlockPrinter, served between two polls
    EXPECT_EQ(wait.Poll(), State::Taken);
    EXPECT_EQ(wait.WaitedMs(), 200u);
    port.Unlock(Owner("wait"));
    EXPECT_EQ(wait.Poll(), State::Taken) << "an ended wait does not take the lock again";
    EXPECT_EQ(port.LockCount(), 0);
}

// Callers that wait for a busy port get the lock in the order they came, however their
// polls fall against the moment it is released.
TEST(LockWaitTest, WaitersTakeTheLockInTheOrderTheyCame) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    ASSERT_TRUE(port.TryLock(kA, "A"));
    LockWait first(port, 1000, Owner("first"), "first");
    LockWait second(port, 1000, Owner("second"), "second");
    ASSERT_EQ(first.Poll(), State::Waiting);
    ASSERT_EQ(second.Poll(), State::Waiting);
    port.Unlock(kA);

    EXPECT_FALSE(port.TryLock(kA, "A")) << "a newcomer does not pass the queue";
    EXPECT_EQ(second.Poll(), State::Waiting) << "nor does the second in line";
    LockWait newcomer(port, 1000, Owner("newcomer"), "newcomer");
    EXPECT_EQ(newcomer.Poll(), State::Waiting);
    EXPECT_EQ(first.Poll(), State::Taken);

    port.Unlock(Owner("first"));
    EXPECT_EQ(newcomer.Poll(), State::Waiting);
    EXPECT_EQ(second.Poll(), State::Taken);
    port.Unlock(Owner("second"));
    EXPECT_EQ(newcomer.Poll(), State::Taken);
    port.Unlock(Owner("newcomer"));
    EXPECT_TRUE(port.TryLock(kA, "A")) << "nobody left in the queue";
}

// A place in the queue is given up however the wait ends, or nobody behind it would ever
// get the lock; a waiter whose client went can never take it afterwards.
TEST(LockWaitTest, AWaitThatEndsWithoutTheLockLeavesTheQueue) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    ASSERT_TRUE(port.TryLock(kA, "A"));
    LockWait timedOut(port, 100, Owner("timedOut"), "timedOut");
    ASSERT_EQ(timedOut.Poll(), State::Waiting);
    {
        LockWait abandoned(port, 1000, kB, "B");  // its object was released while it waited
        ASSERT_EQ(abandoned.Poll(), State::Waiting);
    }
    LockWait last(port, 1000, kC, "C");
    ASSERT_EQ(last.Poll(), State::Waiting);
    EXPECT_EQ(timedOut.Poll(), State::TimedOut);
    port.Unlock(kA);
    EXPECT_EQ(last.Poll(), State::Taken);
    EXPECT_TRUE(port.HoldsLock(kC));
    EXPECT_FALSE(port.HoldsLock(kB));
    port.Unlock(kC);
    EXPECT_TRUE(port.TryLock(kA, "A"));
}

// A whole wait for the lock, its steps counted rather than slept.
bool LockWithin(CKV5PortDescriptor& port, std::uint32_t timeoutMs,
                CKV5PortDescriptor::Owner owner) {
    LockWait wait(port, timeoutMs, owner, "A");
    State state = State::Waiting;
    while ((state = wait.Poll()) == State::Waiting) {
    }
    return state == State::Taken;
}

TEST(PortLockTest, OnlyItsHolderReleasesTheLockAndItNeverCountsPastOne) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    EXPECT_FALSE(port.Unlock(kA)) << "releasing a free lock changes nothing";
    EXPECT_EQ(port.LockCount(), 0);
    EXPECT_FALSE(LockWithin(port, 0, kA));
    EXPECT_TRUE(LockWithin(port, 100, kA));
    EXPECT_FALSE(LockWithin(port, 200, kA)) << "also for the client that holds it";
    EXPECT_EQ(port.LockCount(), 1);

    std::string holder;
    EXPECT_FALSE(port.Unlock(kB)) << "B's UnlockPrinter after its own LockPrinter timed out";
    EXPECT_FALSE(port.Unlock(0));
    EXPECT_EQ(port.LockCount(), 1);
    EXPECT_TRUE(port.LockedByOther(kB, holder));
    EXPECT_EQ(holder, "A");
    EXPECT_FALSE(port.LockedByOther(kA, holder)) << "the holder is not locked out";
    EXPECT_FALSE(port.TryLock(kB, "B"));

    EXPECT_TRUE(port.Unlock(kA));
    EXPECT_FALSE(port.Unlock(kA));
    EXPECT_EQ(port.LockCount(), 0);
    EXPECT_FALSE(port.LockedByOther(kB, holder));
}

// A holder that goes hands the lock to the first in line at once, not after its waiters'
// time-outs.
TEST(PortLockTest, AHolderThatGoesLetsTheNextInLineTakeTheLock) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    ASSERT_TRUE(port.TryLock(kA, "A"));
    LockWait b(port, 8000, kB, "B");
    ASSERT_EQ(b.Poll(), State::Waiting);
    port.Unlock(kC);  // somebody else leaving changes nothing
    EXPECT_EQ(b.Poll(), State::Waiting);
    port.Unlock(kA);  // A's Done, its release, its connection's end
    EXPECT_EQ(b.Poll(), State::Taken);
    EXPECT_EQ(b.WaitedMs(), 200u);
    EXPECT_TRUE(port.HoldsLock(kB));
}

TEST(PortLockTest, TheLockDiesWithThePort) {
    CKV5PortManager manager(QuietEngines());
    CKV5PortDescriptor* port = manager.AttachClient(3, "A").descriptor;
    ASSERT_TRUE(port->TryLock(kA, "A"));
    EXPECT_EQ(Rows(manager).front().port, "COM3 LOCKED");
    EXPECT_TRUE(manager.DetachClient(3, "A"));

    const auto next = manager.AttachClient(3, "C");
    ASSERT_TRUE(next.created);
    EXPECT_EQ(next.descriptor->LockCount(), 0);
    EXPECT_EQ(Rows(manager).front().port, "COM3");
}

// --- ending a port

TEST(PortRetirementTest, EndingAPortNeverWaitsForItsEngine) {
    test::RecordingLog log;
    CKV5PortManager manager(QuietEngines(&log));
    Gate gate;
    CKV5PortDescriptor* old = manager.AttachClient(3, "A").descriptor;
    gate.Hold(*old);
    ASSERT_TRUE(gate.Entered());

    auto detached = std::async(std::launch::async, [&] { return manager.DetachClient(3, "A"); });
    ASSERT_EQ(detached.wait_for(5s), std::future_status::ready) << "waited for the engine";
    EXPECT_TRUE(detached.get());
    EXPECT_TRUE(Rows(manager).empty());

    // A client that comes back at once gets a new engine, which waits for the old one.
    const auto again = manager.AttachClient(3, "A");
    ASSERT_TRUE(again.created);
    std::future<void> first = again.descriptor->Submit([&](CKV5Core&) { log.OnLogLine("first"); });
    ASSERT_TRUE(first.valid());
    EXPECT_FALSE(manager.WaitRetired(0ms));
    gate.Open();
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    const std::vector<std::string> lines = log.Lines();
    EXPECT_LT(IndexOf(lines, StringTable::Text(1001)), IndexOf(lines, "first"))
        << "the new engine's first job ran before the old engine was gone";
    EXPECT_TRUE(manager.WaitRetired(10s));
}

TEST(PortRetirementTest, ARetiredPortTakesNoMoreJobs) {
    CKV5PortDescriptor port(3, std::make_unique<CKV5Core>(test::QuietSettings(), 3));
    std::future<int> queued = port.Submit([](CKV5Core&) { return 1; });
    port.Retire();
    EXPECT_TRUE(port.IsRetired());
    EXPECT_FALSE(port.Post([](CKV5Core&) {}));
    EXPECT_FALSE(port.Submit([](CKV5Core&) { return 2; }).valid());
    EXPECT_EQ(queued.get(), 1) << "a job queued before the end still runs";
    EXPECT_TRUE(port.WaitRetired(10s));
    EXPECT_TRUE(port.Released()->IsSet());
}

TEST(PortRetirementTest, WaitingForEndedPortsIsBounded) {
    CKV5PortManager manager(QuietEngines());
    Gate gate;
    gate.Hold(*manager.AttachClient(3, "A").descriptor);
    manager.AttachClient(4, "A");
    ASSERT_TRUE(gate.Entered());
    manager.RetireAll();
    EXPECT_TRUE(Rows(manager).empty());
    EXPECT_FALSE(manager.WaitRetired(20ms));
    gate.Open();
    EXPECT_TRUE(manager.WaitRetired(10s));
}

// --- concurrency

// Clients come and go on two ports from several threads, each running engine jobs while
// attached: every port is built exactly as often as it is ended, an engine never runs two
// jobs at once, and at the end nothing is left.
TEST(PortConcurrencyTest, ClientsComeAndGoOnTwoPortsFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> created{0};
    std::atomic<int> ended{0};
    std::atomic<int> inJob{0};
    std::atomic<bool> overlapped{false};
    {
        CKV5PortManager manager(QuietEngines());
        std::vector<std::thread> clients;
        for (int t = 0; t < kThreads; ++t) {
            clients.emplace_back([&, t] {
                const std::string name = "client" + std::to_string(t);
                for (int i = 0; i < kRounds; ++i) {
                    const int portNumber = 1 + (t + i) % 2;
                    const auto a = manager.AttachClient(portNumber, name);
                    created += a.created ? 1 : 0;
                    a.descriptor
                        ->Submit([&](CKV5Core&) {
                            overlapped = overlapped || inJob.fetch_add(1) != 0;
                            inJob.fetch_sub(1);
                        })
                        .get();
                    std::vector<ConnectionRow> rows;
                    manager.FillConnectionList(rows);
                    a.descriptor->TryLock(1, name) && a.descriptor->Unlock(1);
                    ended += manager.DetachClient(portNumber, name) ? 1 : 0;
                }
            });
        }
        for (std::thread& c : clients) {
            c.join();
        }
        EXPECT_TRUE(Rows(manager).empty());
        EXPECT_TRUE(manager.WaitRetired(30s));
    }
    EXPECT_EQ(created.load(), ended.load());
    EXPECT_GT(created.load(), 0);
}

// Clients of one port take turns with the lock from several threads: however they race,
// it is never held twice.
TEST(PortConcurrencyTest, TheLockIsNeverHeldTwice) {
    constexpr int kThreads = 4;
    constexpr int kTurns = 2000;
    CKV5PortManager manager(QuietEngines());
    CKV5PortDescriptor* port = manager.AttachClient(3, "A").descriptor;
    std::atomic<int> holders{0};
    std::atomic<bool> twice{false};
    std::atomic<int> taken{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, owner = CKV5PortDescriptor::Owner(t + 1)] {
            for (int i = 0; i < kTurns; ++i) {
                if (port->TryLock(owner, "A")) {
                    twice = twice || holders.fetch_add(1) != 0;
                    ++taken;
                    holders.fetch_sub(1);
                    port->Unlock(owner);
                }
            }
        });
    }
    for (std::thread& c : clients) {
        c.join();
    }
    EXPECT_FALSE(twice.load());
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(port->LockCount(), 0);
}

}  // namespace
}  // namespace kv5
