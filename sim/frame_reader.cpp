#include "frame_reader.h"

#include <cstdio>
#include <utility>

#include "wire_format.h"

namespace kv5sim {
namespace {

std::string hexByte(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// Bytes between FD and FE: the message followed by its length byte.
constexpr std::size_t kMaxBody = kMaxFrameSize - 4;

}  // namespace

std::vector<ReaderEvent> FrameReader::feed(std::span<const std::uint8_t> bytes) {
    Events out;
    for (const std::uint8_t byte : bytes) {
        step(byte, out);
    }
    flushJunk(out);
    return out;
}

void FrameReader::step(std::uint8_t byte, Events& out) {
    (this->*kSteps[static_cast<std::size_t>(state_)])(byte, out);
}

void FrameReader::onIdle(std::uint8_t byte, Events& out) {
    if (byte == kFrameStart) {
        flushJunk(out);
        startFrame();
    } else if (byte == kProbe) {
        flushJunk(out);
        out.push_back(ReaderEvent::probe());
    } else {
        junk_.push_back(byte);
    }
}

void FrameReader::onBody(std::uint8_t byte, Events& out) {
    if (discarding_) {
        if (byte == kFrameEnd) {
            state_ = State::Zero;
        }
        return;
    }
    // A message of 253 (+256k) bytes has FE as its length byte; the FE that follows it
    // is the real end.
    if (byte == kFrameEnd && (lengthByteMatches() || !mayBeLengthByte())) {
        checksum_.add(byte);
        frame_.push_back(byte);
        endBody();
        return;
    }
    if (frame_.size() - 1 >= kMaxBody) {
        report(out, "oversize: no FE within " + std::to_string(kMaxFrameSize) + " bytes");
        discarding_ = true;
        return;
    }
    checksum_.add(byte);
    frame_.push_back(byte);
}

void FrameReader::onZero(std::uint8_t byte, Events& out) {
    if (byte == kFrameZero) {
        state_ = State::Check;
        if (!discarding_) {
            frame_.push_back(byte);
        }
        return;
    }
    if (!discarding_) {
        report(out, "trailer: " + hexByte(byte) + " after FE instead of 00");
    }
    discarding_ = false;
    state_ = State::Idle;
    // The stray byte may well start the next frame.
    step(byte, out);
}

void FrameReader::onCheck(std::uint8_t byte, Events& out) {
    state_ = State::Idle;
    if (std::exchange(discarding_, false)) {
        return;
    }
    frame_.push_back(byte);
    std::string reason = lengthProblem_;
    const std::uint8_t expected = checksum_.checkByte();
    if (byte != expected) {
        reason += reason.empty() ? "" : "; ";
        reason += "check byte " + hexByte(byte) + ", expected " + hexByte(expected);
    }
    if (!reason.empty()) {
        report(out, std::move(reason));
        return;
    }
    // FD, then the message, then length, FE, 00, check.
    out.push_back(ReaderEvent::frame(std::string(frame_.begin() + 1, frame_.end() - 4)));
}

void FrameReader::startFrame() {
    state_ = State::Body;
    frame_.assign(1, kFrameStart);
    checksum_ = FrameChecksum{};
    checksum_.add(kFrameStart);
    lengthProblem_.clear();
}

void FrameReader::endBody() {
    lengthProblem_ = lengthProblem();
    state_ = State::Zero;
}

// frame_ holds FD and the body so far; the body's last byte would be the length byte.
bool FrameReader::lengthByteMatches() const {
    const std::size_t body = frame_.size() - 1;
    return body > 0 && frame_.back() == (body & 0xFFu);
}

bool FrameReader::mayBeLengthByte() const {
    const std::size_t message = frame_.size() - 1;
    return ((message + 1) & 0xFFu) == kFrameEnd;
}

// Called with the closing FE already in frame_.
std::string FrameReader::lengthProblem() const {
    const std::size_t body = frame_.size() - 2;
    if (body == 0) {
        return "length: no length byte before FE";
    }
    const std::uint8_t got = frame_[frame_.size() - 2];
    const auto expected = static_cast<std::uint8_t>(body & 0xFFu);
    if (got == expected) {
        return {};
    }
    return "length byte " + hexByte(got) + ", expected " + hexByte(expected);
}

void FrameReader::flushJunk(Events& out) {
    if (!junk_.empty()) {
        out.push_back(ReaderEvent::junk(std::exchange(junk_, {})));
    }
}

void FrameReader::report(Events& out, std::string reason) {
    out.push_back(ReaderEvent::badFrame(frame_, std::move(reason)));
}

}  // namespace kv5sim
