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
// The lock is not taken through the strand, so the holder's Unlock is served while another
// client waits.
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
    // The lock belongs to the client object that took it, named by an owner number the
    // object keeps for its life (never 0). Only its owner releases it: a lock anyone could
    // open would let a till that never waited for it cancel the holder's check. A holder
    // that goes (Done, release, its connection or process ended) gives it up with Unlock,
    // so a lock is never left to somebody who is gone.
    //
    // Clients that wait for it queue up and get it in the order they came: a caller that
    // arrives as the lock is released must not take it from one that has waited for seconds
    // (with a busy port the one that waits could otherwise lose every time and time out).
    // A waiter that goes leaves the queue at once, and so can never take the lock later.
    using Owner = std::uint64_t;
    // One attempt for a caller not in the queue: true when the lock was free, nobody waited
    // for it, and it is now the owner's.
    bool TryLock(Owner owner, const std::string& ownerName);
    // A place at the end of the queue for a caller whose attempt failed; it keeps the place
    // until it takes the lock or leaves.
    std::uint64_t JoinLockQueue();
    // One attempt for a queued caller: true when the lock was free, `ticket` was first in
    // the queue, and the lock is now the owner's (and the place given up).
    bool TryLockInTurn(std::uint64_t ticket, Owner owner, const std::string& ownerName);
    // Gives up a place (the wait timed out or was abandoned); an unknown ticket is ignored.
    void LeaveLockQueue(std::uint64_t ticket);
    // Releases the lock when `owner` holds it: true then; false, and nothing changes, when
    // somebody else holds it or nobody does.
    bool Unlock(Owner owner);
    std::int32_t LockCount() const { return lockCount_.load(); }
    bool HoldsLock(Owner owner) const;
    // True, with the holder's application name, when somebody other than `owner` holds the
    // lock.
    bool LockedByOther(Owner owner, std::string& holderName) const;
    // Called after the lock changed hands (taken, released, handed on) and when the device's
    // serial number became known or changed: what the connections page shows of the port.
    // On the thread that changed it, outside the descriptor's own mutexes. Set once, before
    // the port is shared.
    void SetChangeListener(std::function<void()> listener) {
        changeListener_ = std::move(listener);
    }

    // --- the open check's owner: the client object whose call opened the check the engine
    // holds, 0 when none is open or nobody is known to have opened it. Noted on the strand
    // after each client call; read from any thread.
    void NoteCheckOwner(Owner owner, bool openBefore, bool openAfter);
    Owner CheckOwner() const;
    // Forgets the owner when it is `owner` (its check is being cancelled).
    void ForgetCheckOwner(Owner owner);

    // --- the first client's login, told to the clients that attach while it runs. Touched
    // only on the server's main thread, where every Init runs.
    enum class Login { Running, Connected, Failed };
    // Runs `then` with the login's outcome once it is known (at once when it is).
    void AfterLogin(std::function<void(bool connected)> then);
    // The login ended; the clients waiting for it are told, in the order they came.
    void LoginEnded(bool connected);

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
    // Whether the engine held an open check after its latest job. Safe from any thread.
    bool CheckOpen() const { return checkOpen_.load(); }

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
    void Changed() const;
    // Under lockQueueMutex_: takes a free lock for the owner.
    bool TakeLocked(Owner owner, const std::string& ownerName);

    const int portNumber_;
    std::atomic<std::int32_t> clientCount_{0};
    std::atomic<std::int32_t> lockCount_{0};
    mutable std::mutex lockQueueMutex_;
    std::deque<std::uint64_t> lockQueue_;  // tickets, first come first
    Owner lockOwner_ = 0;                  // under lockQueueMutex_
    std::string lockOwnerName_;
    std::function<void()> changeListener_;
    std::atomic<Owner> checkOwner_{0};
    std::atomic<bool> checkOpen_{false};
    Login login_ = Login::Running;
    std::vector<std::function<void(bool)>> loginWaiters_;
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
