#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "call_log.h"
#include "kv5/client/value.h"
#include "soak_client.h"
#include "soak_port.h"
#include "till_session.h"

namespace kv5::bench {

// A till that does not keep the rules, beside the well-behaved ones on its port:
//   - Leaves: takes the lock, opens a check, and calls Done or lets its object go with the
//     check open; it logs in again and does it again;
//   - FalseUnlock: asks for the lock with a short time-out; when it did not get it, unlocks
//     anyway and moves cash as if it held the lock;
//   - IgnoresLock: never asks for the lock; moves cash and reads the check's sum.
// What it does without the lock is one call at a time, cash in or out: a check begun
// without the lock would be the next holder's to trip over, which no manager can prevent.
// Every such call must go through, or be refused LOCKED; which one, and when, goes to the
// port's lock ledger, and cash that went through to the port's tally.
class RogueTill : public SoakClient {
public:
    enum class Kind { Leaves, FalseUnlock, IgnoresLock };

    RogueTill(SoakPort& port, Kind kind, CallLog& log);

    bool Begin() override;
    void Run(const std::atomic<bool>& stop) override;
    void End() override;

private:
    struct Behaviour {
        const char* name;
        void (RogueTill::*step)();
        std::chrono::milliseconds pause;  // between its steps
    };
    static const Behaviour& Of(Kind kind);

    void Leave();
    void FalseUnlock();
    void IgnoreLock();
    // Cash in with the lock held, as a well-behaved till would.
    void HeldCashIn(LockLedger::Time asked);
    // A change made without the lock; true when it went through.
    bool WithoutLock(const char* member, const std::function<client::Status()>& call);
    void CashWithoutLock(bool in);
    std::int64_t Drawer() const;

    SoakPort& port_;
    const Behaviour& behaviour_;
    TillSession session_;
    std::int64_t steps_ = 0;
    bool lost_ = false;
};

}  // namespace kv5::bench
