#pragma once

#include <atomic>
#include <string>

#include "call_log.h"
#include "soak_client.h"
#include "soak_port.h"

namespace kv5::bench {

// A till killed while it holds the lock with a check open: a process of its own (this
// program run with --doomed-till), started over and over. Each one connects, waits its
// turn for the lock, opens a check of two lines, says so, and is killed (SIGKILL) there.
// Its check must be cancelled and never counted; the next till in line must get the lock
// soon after.
class DoomedTill : public SoakClient {
public:
    DoomedTill(SoakPort& port, CallLog& log);

    bool Begin() override { return true; }
    void Run(const std::atomic<bool>& stop) override;
    void End() override {}

    // The process's own part: returns its exit status.
    static int ChildMain(int port);

private:
    // One process, from its start to its death; false when it could not be done.
    bool Once();
    std::string Name() const;

    SoakPort& port_;
    CallLog& log_;
};

}  // namespace kv5::bench
