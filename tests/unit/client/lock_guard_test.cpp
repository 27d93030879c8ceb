#include "kv5/client/lock_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_manager.h"
#include "member_table.h"

namespace kv5::client {
namespace {

using test::FakeManager;
using Json = nlohmann::json;
using Response = FakeManager::Response;

constexpr std::uint32_t kSynchTimeout = hresult::kSynchTimeout;

ConnectOptions LockOptions() {
    ConnectOptions options;
    options.token = "s3cret";
    options.startManager = false;
    return options;
}

// The members the object was called with, in order, with LockPrinter's time-out.
std::vector<std::string> Calls(const FakeManager& manager) {
    std::vector<std::string> calls;
    for (const Json& r : manager.Requests()) {
        if (r["method"] == "invoke") {
            const Json& args = r["params"]["args"];
            calls.push_back(r["params"]["member"].get<std::string>() +
                            (args.empty() ? "" : " " + args[0].dump()));
        }
    }
    return calls;
}

// Another till holds the lock: LockPrinter answers the time-out status with its reason.
FakeManager::Handler LockHeldElsewhere() {
    return [](const Json& request) {
        if (request["params"].value("member", "") == "LockPrinter") {
            return Response::Send(FakeManager::Result(
                request,
                {{"hr", kSynchTimeout},
                 {"hrName", "CONTEXT_E_SYNCH_TIMEOUT"},
                 {"reason",
                  {{"code", "LOCKED"}, {"message", "заблоковано"}, {"source", "manager"}}}}));
        }
        return FakeManager::Echo(request);
    };
}

struct ScopeCase {
    const char* what;
    bool lockFree;
    bool throwInside;
    std::vector<std::string> calls;
};

// Unlocked at the end of the scope, by an exception as by the scope's end, and only when
// the lock was had.
TEST(LockGuardTest, UnlocksWhateverEndsTheScopeOnlyWhenItHeldTheLock) {
    const ScopeCase cases[] = {
        {"the scope ends", true, false, {"LockPrinter 5000", "Feed 1", "UnlockPrinter"}},
        {"an exception leaves it", true, true, {"LockPrinter 5000", "Feed 1", "UnlockPrinter"}},
        {"the lock was not had", false, false, {"LockPrinter 5000", "Feed 1"}},
    };
    for (const ScopeCase& c : cases) {
        FakeManager manager(c.lockFree ? FakeManager::Handler(FakeManager::Echo)
                                       : LockHeldElsewhere());
        Connection connection(manager.Host(), LockOptions());
        Korvel5 till(connection);
        try {
            LockGuard guard(till, 5000);
            EXPECT_EQ(guard.Ok(), c.lockFree) << c.what;
            if (!c.lockFree) {
                EXPECT_EQ(guard.Status().hr, kSynchTimeout) << c.what;
                ASSERT_TRUE(guard.Status().reason.has_value()) << c.what;
                EXPECT_EQ(guard.Status().reason->code, "LOCKED") << c.what;
            }
            EXPECT_TRUE(till.Feed(1).Ok()) << c.what;
            if (c.throwInside) {
                throw std::runtime_error("the sale went wrong");
            }
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(Calls(manager), c.calls) << c.what;
    }
}

// Unlock() gives the lock back at once with UnlockPrinter's status; the guard's end then
// sends nothing more.
TEST(LockGuardTest, AnEarlyUnlockIsNotRepeated) {
    FakeManager manager;
    Connection connection(manager.Host(), LockOptions());
    Korvel5 till(connection);
    {
        LockGuard guard(till, 0);
        EXPECT_TRUE(guard.Unlock().Ok());
    }
    EXPECT_EQ(Calls(manager), (std::vector<std::string>{"LockPrinter 0", "UnlockPrinter"}));
}

// The connection fails while the lock is held: the guard's end throws nothing (the manager
// has released the object and its lock with the connection).
TEST(LockGuardTest, AConnectionLostWhileLockedEndsTheGuardQuietly) {
    FakeManager manager([](const Json& request) {
        return request["params"].value("member", "") == "Feed" ? Response::Drop()
                                                               : FakeManager::Echo(request);
    });
    Connection connection(manager.Host(), LockOptions());
    Korvel5 till(connection);
    EXPECT_NO_THROW({
        LockGuard guard(till, 5000);
        ASSERT_TRUE(guard.Ok());
        EXPECT_THROW((void)till.Feed(1), Error);
    });
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(Calls(manager), (std::vector<std::string>{"LockPrinter 5000", "Feed 1"}));
}

}  // namespace
}  // namespace kv5::client
