#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frame_codec.h"
#include "manual_reset_event.h"

namespace kv5 {

class ProtocolLog;

// The received messages of one port that nobody has consumed yet: a fixed ring of
// messages between exactly one producer (the receive thread, Add) and one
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

    // Appends a copy of a message text; false (and nothing logged) when the ring is full,
    // the text is empty or longer than kMaxReceivedText.
    bool Add(std::string_view text);
    // The oldest message's text, left in place (zero-terminated in its slot); an empty view
    // when the queue is empty, since no message is.
    std::string_view Peek() const;
    bool Remove();
    bool IsEmpty() const;
    bool IsFull() const;
    // Removes everything still queued, unread.
    void Drain();
    // The consumer's wait: true as soon as a message is queued, false when none arrives
    // within the timeout. The event can be left signalled with nothing queued (the receive
    // thread signals just after the consumer took the message); such a wake is not a message
    // and does not end the wait early.
    // Once the producer has ended its input, an empty queue ends the wait at once.
    bool WaitForMessage(std::chrono::milliseconds timeout);

    // The producer's last word: its line is gone and nothing more will come, so a consumer
    // waiting for a reply need not wait out its time-out. A new producer takes it back.
    void EndInput();
    void ResumeInput() { inputEnded_.store(false, std::memory_order_release); }
    bool InputEnded() const { return inputEnded_.load(std::memory_order_acquire); }

    const ManualResetEvent& Event() const { return event_; }
    std::int16_t Capacity() const { return capacity_; }
    std::int16_t ReadIndex() const { return read_.load(std::memory_order_acquire); }
    std::int16_t WriteIndex() const { return write_.load(std::memory_order_acquire); }

private:
    // A slot: the text's length (two bytes, little-endian), the text, a terminating zero.
    static constexpr std::size_t kSlotSize = 2 + kMaxReceivedText + 1;

    std::uint8_t* Slot(std::int16_t index) {
        return slots_.data() + static_cast<std::size_t>(index) * kSlotSize;
    }
    const std::uint8_t* Slot(std::int16_t index) const {
        return slots_.data() + static_cast<std::size_t>(index) * kSlotSize;
    }
    std::int16_t Next(std::int16_t index) const {
        return static_cast<std::int16_t>((index + 1) % capacity_);
    }

    ProtocolLog* owner_;
    const std::int16_t capacity_;
    std::vector<std::uint8_t> slots_;
    std::atomic<std::int16_t> read_{0};
    std::atomic<std::int16_t> write_{0};
    std::atomic<bool> inputEnded_{false};
    ManualResetEvent event_;
};

}  // namespace kv5
