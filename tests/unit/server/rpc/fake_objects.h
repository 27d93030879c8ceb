#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "automation_object.h"
#include "manual_reset_event.h"
#include "member_table.h"
#include "strand.h"

namespace kv5::test {

// Objects with the real IKorvel5 member table but no device behind them, for testing the
// transport alone. They behave the way the transport must cope with:
//  - GetPortNumber answers at once, inside Invoke, on the main thread (7);
//  - every other member answers from a strand of its own, like a port's engine;
//  - ZReport waits on the gate first, like a device call that takes its time;
//  - GetLastErrorMessage fails with E_FAIL and no value;
//  - members with an out value give back what the call's arguments were: a Long out is
//    the sum of the Long arguments, a Text out the Text arguments joined with '|'.
// Every call is recorded, and the number of objects alive is counted.
class FakeWorld {
public:
    struct Recorded {
        std::string member;
        std::vector<AutomationValue> args;
    };

    FakeWorld() { gate.Set(); }

    // The factory the server is given: "KV5Manager.Korvel5" (and .1) only.
    std::unique_ptr<AutomationObject> Create(std::string_view progid);

    std::vector<Recorded> Calls() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    void Record(Recorded call) {
        const std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }

private:
    mutable std::mutex mutex_;
    std::vector<Recorded> calls_;

public:
    std::atomic<int> alive{0};
    std::atomic<int> started{0};  // calls that reached Invoke
    ManualResetEvent gate;        // set: ZReport goes through
    Strand strand;                // last: its thread ends before what its jobs touch
};

class FakeObject : public AutomationObject {
public:
    explicit FakeObject(FakeWorld& world) : world_(world) { ++world_.alive; }
    ~FakeObject() override { --world_.alive; }

    const InterfaceInfo& Interface() const override { return MemberTable::Korvel5(); }

    void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) override {
        ++world_.started;
        if (member.name == "GetPortNumber") {
            world_.Record({std::string(member.name), in});
            done({hresult::kOk, AutomationValue(std::int32_t{7})});
            return;
        }
        FakeWorld& world = world_;
        world_.strand.Post([&world, &member, in = std::move(in), done = std::move(done)] {
            if (member.name == "ZReport") {
                world.gate.Wait();
            }
            world.Record({std::string(member.name), in});
            done(Answer(member, in));
        });
    }

    static InvokeResult Answer(const MemberInfo& member, const std::vector<AutomationValue>& in) {
        if (member.name == "GetLastErrorMessage") {
            return {hresult::kFail, std::nullopt};
        }
        const ParamInfo* out = MemberTable::OutParam(member);
        if (out == nullptr) {
            return {hresult::kOk, std::nullopt};
        }
        if (out->type == ValueType::Text) {
            std::string joined;
            for (const AutomationValue& v : in) {
                if (const std::string* s = std::get_if<std::string>(&v)) {
                    joined += (joined.empty() ? "" : "|") + *s;
                }
            }
            return {hresult::kOk, AutomationValue(joined)};
        }
        std::int32_t sum = 0;
        for (const AutomationValue& v : in) {
            if (const std::int32_t* n = std::get_if<std::int32_t>(&v)) {
                sum += *n;
            }
        }
        return {hresult::kOk, AutomationValue(sum)};
    }

private:
    FakeWorld& world_;
};

inline std::unique_ptr<AutomationObject> FakeWorld::Create(std::string_view progid) {
    if (MemberTable::ForProgId(progid) != &MemberTable::Korvel5()) {
        return nullptr;
    }
    return std::make_unique<FakeObject>(*this);
}

}  // namespace kv5::test
