/*
 * Keeps one port's state in separately guarded groups: client names and serial number under
 * mutex_, the lock and its queue under lockQueueMutex_, and the login list on the main thread
 * alone. Engine work passes through the strand, and each job ends by copying out what other
 * threads may read. A client tries TryLock first; if that fails it takes a ticket with
 * JoinLockQueue and repeats TryLockInTurn until it succeeds or calls LeaveLockQueue. Retire closes
 * the strand with a final job that destroys the engine and then signals the port's next engine.
 */
#include "kv5_port_descriptor.h"

#include <algorithm>
#include <utility>

namespace kv5 {

CKV5PortDescriptor::CKV5PortDescriptor(int portNumber, std::unique_ptr<CKV5Core> engine,
                                       std::shared_ptr<const ManualResetEvent> predecessorReleased)
    : portNumber_(portNumber), engine_(std::move(engine)) {
    // Posted from the constructor, before anyone can reach the descriptor, so this wait runs ahead
    // of every engine job. The captured pointer keeps the event alive after the old descriptor is
    // gone.
    if (predecessorReleased) {
        strand_.Post([predecessorReleased] { predecessorReleased->Wait(kPredecessorWait); });
    }
}

CKV5PortDescriptor::~CKV5PortDescriptor() {
    Retire();
    // The strand, the last member, is destroyed first: it runs the engine's end and joins.
}

void CKV5PortDescriptor::AddClient(const std::string& name) {
    std::lock_guard lock(mutex_);
    clientNames_.push_back(name);
    clientCount_.fetch_add(1);
}

std::int32_t CKV5PortDescriptor::RemoveClient(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(clientNames_.begin(), clientNames_.end(), name);
    if (it != clientNames_.end()) {
        clientNames_.erase(it);
    }
    std::int32_t count = clientCount_.load();
    // A failed exchange reloads count, so the loop retries with the current value and stops at 0:
    // 2 becomes 1, while 0 stays 0.
    while (count > 0 && !clientCount_.compare_exchange_weak(count, count - 1)) {
    }
    return clientCount_.load();
}

std::vector<std::string> CKV5PortDescriptor::ClientNames() const {
    std::lock_guard lock(mutex_);
    return clientNames_;
}

bool CKV5PortDescriptor::TryLock(Owner owner, const std::string& ownerName) {
    {
        std::lock_guard lock(lockQueueMutex_);
        // A free lock is still refused while anyone queues, which covers the gap between Unlock
        // and the front waiter's next attempt. The queue is tested first because TakeLocked really
        // takes the lock.
        if (!lockQueue_.empty() || !TakeLocked(owner, ownerName)) {
            return false;
        }
    }
    Changed();
    return true;
}

bool CKV5PortDescriptor::TakeLocked(Owner owner, const std::string& ownerName) {
    std::int32_t expected = 0;
    // Succeeds only from 0 to 1, so a second attempt by the holder itself also fails and leaves
    // owner and name untouched.
    if (!lockCount_.compare_exchange_strong(expected, 1)) {
        return false;
    }
    lockOwner_ = owner;
    lockOwnerName_ = ownerName;
    return true;
}

void CKV5PortDescriptor::Changed() const {
    if (changeListener_) {
        changeListener_();
    }
}

std::uint64_t CKV5PortDescriptor::JoinLockQueue() {
    std::lock_guard lock(lockQueueMutex_);
    lockQueue_.push_back(nextTicket_);
    return nextTicket_++;
}

bool CKV5PortDescriptor::TryLockInTurn(std::uint64_t ticket, Owner owner,
                                       const std::string& ownerName) {
    {
        std::lock_guard lock(lockQueueMutex_);
        // With tickets 4 and 5 queued, 5 gets false even when the lock is free. The place is given
        // up only once the lock is taken, under the same mutex.
        if (lockQueue_.empty() || lockQueue_.front() != ticket || !TakeLocked(owner, ownerName)) {
            return false;
        }
        lockQueue_.pop_front();
    }
    Changed();
    return true;
}

void CKV5PortDescriptor::LeaveLockQueue(std::uint64_t ticket) {
    std::lock_guard lock(lockQueueMutex_);
    const auto place = std::find(lockQueue_.begin(), lockQueue_.end(), ticket);
    if (place != lockQueue_.end()) {
        lockQueue_.erase(place);
    }
}

bool CKV5PortDescriptor::Unlock(Owner owner) {
    {
        std::lock_guard lock(lockQueueMutex_);
        if (owner == 0 || lockCount_.load() == 0 || lockOwner_ != owner) {
            return false;
        }
        lockOwner_ = 0;
        lockOwnerName_.clear();
        // The queue is left as it is: the lock becomes free, and the front waiter takes it at its
        // next TryLockInTurn.
        lockCount_.store(0);
    }
    Changed();
    return true;
}

bool CKV5PortDescriptor::HoldsLock(Owner owner) const {
    std::lock_guard lock(lockQueueMutex_);
    return owner != 0 && lockCount_.load() > 0 && lockOwner_ == owner;
}

bool CKV5PortDescriptor::LockedByOther(Owner owner, std::string& holderName) const {
    std::lock_guard lock(lockQueueMutex_);
    if (lockCount_.load() == 0 || lockOwner_ == owner) {
        return false;
    }
    holderName = lockOwnerName_;
    return true;
}

void CKV5PortDescriptor::NoteCheckOwner(Owner owner, bool openBefore, bool openAfter) {
    // A check that was open before and after the call keeps its owner: if client 7 opened it and
    // client 9 adds to it, 7 stays.
    if (!openAfter) {
        checkOwner_.store(0);
    } else if (!openBefore) {
        checkOwner_.store(owner);
    }
}

CKV5PortDescriptor::Owner CKV5PortDescriptor::CheckOwner() const {
    return checkOwner_.load();
}

void CKV5PortDescriptor::ForgetCheckOwner(Owner owner) {
    Owner expected = owner;
    checkOwner_.compare_exchange_strong(expected, 0);
}

void CKV5PortDescriptor::AfterLogin(std::function<void(bool)> then) {
    if (login_ == Login::Running) {
        loginWaiters_.push_back(std::move(then));
    } else {
        then(login_ == Login::Connected);
    }
}

void CKV5PortDescriptor::LoginEnded(bool connected) {
    // Set before the waiters run, so one that calls AfterLogin again is answered at once instead
    // of joining the list.
    login_ = connected ? Login::Connected : Login::Failed;
    // Moved out first: a waiter that detaches may end the port, and this descriptor with it.
    std::vector<std::function<void(bool)>> waiters;
    waiters.swap(loginWaiters_);
    for (auto& waiter : waiters) {
        waiter(connected);
    }
}

bool CKV5PortDescriptor::Post(std::function<void(CKV5Core&)> job) {
    return strand_.Post([this, job = std::move(job)] {
        job(*engine_);
        NoteEngineState();
    });
}

void CKV5PortDescriptor::NoteEngineState() {
    checkOpen_.store(engine_->CheckOpen());
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = serialNumber_ != engine_->PrinterInfo().SerialNumber;
        serialNumber_ = engine_->PrinterInfo().SerialNumber;
    }
    // The connections page names the device by it: a login that has just read it is news.
    if (changed) {
        // Called after mutex_ is released, because a listener that reads SerialNumber() would
        // otherwise deadlock.
        Changed();
    }
}

std::string CKV5PortDescriptor::SerialNumber() const {
    std::lock_guard lock(mutex_);
    return serialNumber_;
}

void CKV5PortDescriptor::Retire() {
    std::call_once(retireOnce_, [this] {
        // The engine's destructor runs Done: the line drops and the device's pause passes
        // here, on the strand, not on the caller's thread.
        strand_.PostLast([this] {
            // The engine must go before the signal: set earlier, it would let the next engine
            // start while this one still holds the line.
            engine_.reset();
            released_->Set();
        });
    });
}

bool CKV5PortDescriptor::WaitRetired(std::chrono::milliseconds bound) {
    Retire();
    return strand_.Join(bound);
}

}  // namespace kv5
