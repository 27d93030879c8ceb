#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "kv5_core.h"
#include "manual_reset_event.h"
#include "strand.h"

namespace kv5 {

// One serial port in use: the port's engine, shared by every client of the port, the strand
// its operations run on, the clients' application names for the connections page, and the
// advisory lock clients take with LockPrinter.
//
// The engine is touched only from the strand: callers hand it jobs with Post or Submit.
// That keeps one client's slow device call from holding up the server's main thread, and
// two clients of one port from driving the engine at once.
//
// Ending a port must not keep the caller waiting: the engine's Done lets the line drop and
// then waits a device-required pause (2.5 s by default). Retire queues the engine's
// destruction (which runs Done) on the strand and returns; Released() is signalled once the
// line is free. The engine that a new first client of the same port gets is handed that
// signal and waits for it before its first job, so that a program which reconnects at
// once finds the line free instead of busy.
//
// The lock has no owner: any client can release it, and detaching never does. It is not
// taken through the strand, so the holder's Unlock is served while another client waits.
class CKV5PortDescriptor {
public:
    // How long a new engine waits for its predecessor on the same port. Done takes the
    // port's pause plus at most the cancelling of an open check; a predecessor that is still
    // busy after this (a message box nobody answers) is not waited for any longer, and the new
    // engine's Init then meets a busy port like any other.
    static constexpr std::chrono::milliseconds kPredecessorWait{30000};

    // The engine is built by the caller for this port (without talking to the device);
    // `predecessorReleased`, when given, is the previous engine's Released().
    CKV5PortDescriptor(int portNumber, std::unique_ptr<CKV5Core> engine,
                       std::shared_ptr<const ManualResetEvent> predecessorReleased = nullptr);
    // Retires, then waits for the strand without a bound. The port manager never lets it
    // come to that: it keeps a retired descriptor until WaitRetired says it is over.
    ~CKV5PortDescriptor();
    CKV5PortDescriptor(const CKV5PortDescriptor&) = delete;
    CKV5PortDescriptor& operator=(const CKV5PortDescriptor&) = delete;

    int PortNumber() const { return portNumber_; }

    // --- clients. Names are compared byte for byte; duplicates are kept.
    void AddClient(const std::string& name);
    // Removes the first entry equal to the name (if any) and lowers the count (never below
    // 0), whether or not the name was found. The count that remains.
    std::int32_t RemoveClient(const std::string& name);
    std::int32_t ClientCount() const { return clientCount_.load(); }
    // In attach order.
    std::vector<std::string> ClientNames() const;

    // --- the advisory lock: 0 free, 1 locked, never anything else.
    // Clients that wait for it queue up and get it in the order they came: a caller that
    // arrives as the lock is released must not take it from one that has waited for seconds
    // (with a busy port the one that waits could otherwise lose every time and time out).
    // One attempt for a caller not in the queue: true when the lock was free, nobody waited
    // for it, and it is now taken.
    bool TryLock();
    // A place at the end of the queue for a caller whose attempt failed; it keeps the place
    // until it takes the lock or leaves.
    std::uint64_t JoinLockQueue();
    // One attempt for a queued caller: true when the lock was free, `ticket` was first in
    // the queue, and the lock is now taken (and the place given up).
    bool TryLockInTurn(std::uint64_t ticket);
    // Gives up a place (the wait timed out or was abandoned); an unknown ticket is ignored.
    void LeaveLockQueue(std::uint64_t ticket);
    // Releases the lock if it is held, by whoever took it. Always true.
    bool Unlock();
    std::int32_t LockCount() const { return lockCount_.load(); }
    // Called after the lock changed hands (taken, released, handed on), on the thread that
    // changed it, outside the descriptor's own mutexes. Set once, before the port is shared.
    void SetLockListener(std::function<void()> listener) { lockListener_ = std::move(listener); }

    // --- the engine, through the strand.
    // The job runs on the strand with the engine; false once the descriptor is retired.
    bool Post(std::function<void(CKV5Core&)> job);
    // The job's result through a future; an invalid future once the descriptor is retired.
    template <class F>
    auto Submit(F f) -> std::future<std::invoke_result_t<F&, CKV5Core&>> {
        using Result = std::invoke_result_t<F&, CKV5Core&>;
        return strand_.Submit([this, f = std::move(f)]() mutable -> Result {
            if constexpr (std::is_void_v<Result>) {
                f(*engine_);
                NoteEngineState();
            } else {
                Result result = f(*engine_);
                NoteEngineState();
                return result;
            }
        });
    }
    // The engine itself, for code that already runs on the strand (inside a job); gone once
    // the retired port's last job has run.
    CKV5Core& GetCore() { return *engine_; }

    // The device's serial number as the engine knew it after its latest job; empty before
    // a configuration was read. Safe from any thread.
    std::string SerialNumber() const;

    // --- the end of the port.
    // Refuses further jobs and queues the engine's destruction behind the jobs already
    // queued. Returns at once; calling it again does nothing.
    void Retire();
    bool IsRetired() const { return strand_.Closed(); }
    // Retires, then waits up to `bound` for the engine to be gone and the strand to end.
    bool WaitRetired(std::chrono::milliseconds bound);
    // Signalled once the engine is destroyed and the line is free again.
    std::shared_ptr<const ManualResetEvent> Released() const { return released_; }

private:
    // Runs on the strand after every job, so that other threads read the engine's state
    // from a copy instead of racing with the next job.
    void NoteEngineState();
    void LockChanged() const;

    const int portNumber_;
    std::atomic<std::int32_t> clientCount_{0};
    std::atomic<std::int32_t> lockCount_{0};
    std::mutex lockQueueMutex_;
    std::deque<std::uint64_t> lockQueue_;  // tickets, first come first
    std::function<void()> lockListener_;
    std::uint64_t nextTicket_ = 1;
    mutable std::mutex mutex_;
    std::vector<std::string> clientNames_;
    std::string serialNumber_;
    std::unique_ptr<CKV5Core> engine_;
    std::shared_ptr<ManualResetEvent> released_ = std::make_shared<ManualResetEvent>();
    std::once_flag retireOnce_;
    // Last, so that its thread ends before anything a job touches goes away.
    Strand strand_;
};

}  // namespace kv5
