#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frame_checksum.h"
#include "reader_event.h"

namespace kv5sim {

// Splits what the host writes into frames, probes and junk, one byte at a time, so a
// frame may arrive in any number of pieces. Unlike a host, the simulator checks every
// frame strictly: a host bug in the length byte, trailer or check byte must show up as a
// BadFrame, not be answered as if nothing were wrong.
class FrameReader {
public:
    std::vector<ReaderEvent> feed(std::span<const std::uint8_t> bytes);

private:
    enum class State { Idle, Body, Zero, Check };
    using Events = std::vector<ReaderEvent>;
    using Step = void (FrameReader::*)(std::uint8_t, Events&);

    void step(std::uint8_t byte, Events& out);
    void onIdle(std::uint8_t byte, Events& out);
    void onBody(std::uint8_t byte, Events& out);
    void onZero(std::uint8_t byte, Events& out);
    void onCheck(std::uint8_t byte, Events& out);

    void startFrame();
    void endBody();
    bool lengthByteMatches() const;
    bool mayBeLengthByte() const;
    std::string lengthProblem() const;
    void flushJunk(Events& out);
    void report(Events& out, std::string reason);

    static constexpr std::array<Step, 4> kSteps{&FrameReader::onIdle, &FrameReader::onBody,
                                                &FrameReader::onZero, &FrameReader::onCheck};

    State state_ = State::Idle;
    // The frame so far, from FD on.
    std::vector<std::uint8_t> frame_;
    std::vector<std::uint8_t> junk_;
    FrameChecksum checksum_;
    std::string lengthProblem_;
    // Set after an oversize frame, whose tail is skipped up to its trailer.
    bool discarding_ = false;
};

}  // namespace kv5sim
