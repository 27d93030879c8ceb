#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation_object.h"
#include "event_loop.h"
#include "member_args.h"
#include "member_table.h"

namespace kv5::test {

// The main thread's event loop, as the server runs one: it brings results back from the
// ports' strands and drives the lock waits.
inline QCoreApplication& ObjectTestApp() {
    return TestApp();
}

inline bool RunEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return PumpUntil(condition, bound);
}

inline const MemberInfo& Korvel5Member(std::string_view name) {
    const MemberInfo* m = MemberTable::Find(MemberTable::Korvel5(), name);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// One member called on an object, answered now or later: as the transport calls it.
class PendingCall {
public:
    PendingCall(AutomationObject& object, std::string_view member, Args in = {}) {
        object.Invoke(Korvel5Member(member), std::move(in), [answer = answer_](InvokeResult r) {
            std::lock_guard lock(answer->mutex);
            ++answer->count;
            answer->result = std::move(r);
        });
    }

    bool Answered() const {
        std::lock_guard lock(answer_->mutex);
        return answer_->count > 0;
    }
    // Times `done` was called so far: never more than once.
    int Answers() const {
        std::lock_guard lock(answer_->mutex);
        return answer_->count;
    }
    // The answer, once it came within the bound.
    std::optional<InvokeResult> Wait(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        if (!RunEventsUntil([this] { return Answered(); }, bound)) {
            return std::nullopt;
        }
        std::lock_guard lock(answer_->mutex);
        return answer_->result;
    }

private:
    struct Answer {
        std::mutex mutex;
        int count = 0;
        InvokeResult result;
    };
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
};

// A call waited for; a call that never answers fails the test and reads as 0xFFFFFFFF.
inline InvokeResult Call(AutomationObject& object, std::string_view member, Args in = {}) {
    std::optional<InvokeResult> r = PendingCall(object, member, std::move(in)).Wait();
    EXPECT_TRUE(r.has_value()) << member << " was not answered";
    return r.value_or(InvokeResult{0xFFFFFFFF, std::nullopt});
}

inline Args InitArgs(std::int32_t port, const std::string& caller,
                     const std::string& cashier = "Іванова") {
    return {port, cashier, std::string("0000000000"), std::int32_t{0}, caller};
}

}  // namespace kv5::test
