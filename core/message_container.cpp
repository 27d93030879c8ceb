#include "message_container.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "protocol_log.h"

namespace kv5 {

CMessageContainer::CMessageContainer(ProtocolLog* owner, std::int16_t capacity)
    : owner_(owner),
      capacity_(capacity < 2 ? std::int16_t{2} : capacity),
      slots_(static_cast<std::size_t>(capacity_) * kSlotSize, 0) {}

bool CMessageContainer::IsEmpty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
}

bool CMessageContainer::IsFull() const {
    return Next(write_.load(std::memory_order_acquire)) == read_.load(std::memory_order_acquire);
}

bool CMessageContainer::Add(std::string_view text) {
    if (text.empty() || text.size() > kMaxReceivedText || IsFull()) {
        return false;
    }
    const std::int16_t write = write_.load(std::memory_order_relaxed);
    std::uint8_t* slot = Slot(write);
    slot[0] = static_cast<std::uint8_t>(text.size() & 0xFF);
    slot[1] = static_cast<std::uint8_t>(text.size() >> 8);
    std::memcpy(slot + 2, text.data(), text.size());
    slot[2 + text.size()] = 0;
    if (owner_ != nullptr) {
        owner_->LogReceived(std::string_view(reinterpret_cast<const char*>(slot + 2), text.size()));
    }
    write_.store(Next(write), std::memory_order_release);
    event_.Set();
    return true;
}

std::string_view CMessageContainer::Peek() const {
    if (IsEmpty()) {
        return {};
    }
    const std::uint8_t* slot = Slot(read_.load(std::memory_order_relaxed));
    const std::size_t length = slot[0] | (std::size_t{slot[1]} << 8);
    return std::string_view(reinterpret_cast<const char*>(slot + 2), length);
}

bool CMessageContainer::Remove() {
    event_.Reset();
    if (IsEmpty()) {
        return false;
    }
    const std::int16_t read = read_.load(std::memory_order_relaxed);
    // Only the bytes the message used were ever written: the rest of the slot is still zero.
    std::uint8_t* slot = Slot(read);
    std::memset(slot, 0, 3 + (slot[0] | (std::size_t{slot[1]} << 8)));
    read_.store(Next(read), std::memory_order_release);
    // Checked after the reset, so a message added meanwhile is never slept past.
    if (!IsEmpty()) {
        event_.Set();
    }
    return true;
}

bool CMessageContainer::WaitForMessage(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (IsEmpty()) {
        if (InputEnded()) {
            return false;
        }
        // Rounded up: rounded down, a 5 ms wait would end after 4 ms, short of its limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !event_.Wait(left)) {
            return !IsEmpty();
        }
        if (IsEmpty()) {
            // A stale signal: clear it, and put it back if a message came meanwhile.
            event_.Reset();
            if (!IsEmpty()) {
                event_.Set();
            }
        }
    }
    return true;
}

void CMessageContainer::EndInput() {
    inputEnded_.store(true, std::memory_order_release);
    event_.Set();
}

void CMessageContainer::Drain() {
    while (Remove()) {
    }
}

}  // namespace kv5
