#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "frame_codec.h"
#include "manual_reset_event.h"

namespace kv5 {

class ProtocolLog;

// The received messages of one port that nobody has consumed yet: a fixed ring of
// counted messages between exactly one producer (the receive thread, Add) and one
// consumer (the engine's strand: Peek, Remove, IsEmpty, waits on Event). No lock: each
// index is moved by one side only and published with release, read with acquire.
//
// The event is a wake-up hint, signalled after every Add and Remove exactly when a
// message is waiting. A ring of capacity N holds at most N-1 messages.
class CMessageContainer {
public:
    CMessageContainer(ProtocolLog* owner, std::int16_t capacity);
    CMessageContainer(const CMessageContainer&) = delete;
    CMessageContainer& operator=(const CMessageContainer&) = delete;

    // Appends a copy of a counted message; false (and nothing logged) when full or empty.
    bool Add(const std::uint8_t* counted);
    // The oldest counted message, left in place; nullptr when empty.
    const std::uint8_t* Peek() const;
    bool Remove();
    bool IsEmpty() const;
    bool IsFull() const;
    // Removes everything still queued, unread.
    void Drain();
    // The consumer's wait: true as soon as a message is queued, false when none arrives
    // within the timeout. The event can be left signalled with nothing queued (the receive
    // thread signals just after the consumer took the message); such a wake is not a message
    // and does not end the wait early.
    bool WaitForMessage(std::chrono::milliseconds timeout);

    const ManualResetEvent& Event() const { return event_; }
    std::int16_t Capacity() const { return capacity_; }
    std::int16_t ReadIndex() const { return read_.load(std::memory_order_acquire); }
    std::int16_t WriteIndex() const { return write_.load(std::memory_order_acquire); }

private:
    std::uint8_t* Slot(std::int16_t index) {
        return slots_.data() + static_cast<std::size_t>(index) * kCountedMessageSize;
    }
    const std::uint8_t* Slot(std::int16_t index) const {
        return slots_.data() + static_cast<std::size_t>(index) * kCountedMessageSize;
    }
    std::int16_t Next(std::int16_t index) const {
        return static_cast<std::int16_t>((index + 1) % capacity_);
    }

    ProtocolLog* owner_;
    const std::int16_t capacity_;
    std::vector<std::uint8_t> slots_;
    std::atomic<std::int16_t> read_{0};
    std::atomic<std::int16_t> write_{0};
    ManualResetEvent event_;
};

}  // namespace kv5
