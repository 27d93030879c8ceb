#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv5sim {

enum class ReaderEventKind { Frame, Probe, Junk, BadFrame };

// One thing the frame reader found on the line.
struct ReaderEvent {
    ReaderEventKind kind = ReaderEventKind::Junk;
    // Frame: the message, still in code page 866.
    std::string message;
    // Junk and BadFrame: the bytes concerned, for the log.
    std::vector<std::uint8_t> bytes;
    // BadFrame: what was wrong with it.
    std::string reason;

    static ReaderEvent frame(std::string message) {
        ReaderEvent event;
        event.kind = ReaderEventKind::Frame;
        event.message = std::move(message);
        return event;
    }
    static ReaderEvent probe() {
        ReaderEvent event;
        event.kind = ReaderEventKind::Probe;
        return event;
    }
    static ReaderEvent junk(std::vector<std::uint8_t> bytes) {
        ReaderEvent event;
        event.kind = ReaderEventKind::Junk;
        event.bytes = std::move(bytes);
        return event;
    }
    static ReaderEvent badFrame(std::vector<std::uint8_t> bytes, std::string reason) {
        ReaderEvent event;
        event.kind = ReaderEventKind::BadFrame;
        event.bytes = std::move(bytes);
        event.reason = std::move(reason);
        return event;
    }
};

}  // namespace kv5sim
