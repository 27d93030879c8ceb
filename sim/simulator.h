#pragma once

#include <time.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control_interpreter.h"
#include "control_server.h"
#include "cp866.h"
#include "device.h"
#include "frame_reader.h"
#include "line_timing.h"
#include "link_counters.h"
#include "parent_watch.h"
#include "pty_link.h"
#include "reader_event.h"
#include "replay_device.h"
#include "signal_watch.h"
#include "sim_log.h"
#include "sim_options.h"
#include "speed_gate.h"
#include "state_file.h"
#include "symlink_guard.h"
#include "tape.h"
#include "wire_queue.h"

namespace kv5sim {

// The running simulator: the line, the device behind it and the control socket, all
// served from one poll loop. The constructor throws, leaving nothing behind, if the
// simulator cannot start; once it returns, the link exists and the simulator is ready.
class Simulator {
public:
    explicit Simulator(const SimOptions& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Serves until SIGTERM or SIGINT; returns the exit status.
    int run();

private:
    void loadReplies(const std::string& path);
    void loadReplay(const std::string& path);
    void watchParent(const std::string& pid);
    void keepState(const std::string& path);
    void turnKey(const std::string& position);
    void saveState(const DeviceState& state);
    void print(std::string_view text);
    void setFaults(const SimOptions& options);
    using Clock = WireQueue::Clock;

    // How long poll may wait before a held byte is due; nothing: until an event.
    std::optional<timespec> pollTimeout() const;
    void serveLine(short revents);
    // Moves the bytes whose time has come across the simulated line, both ways.
    void carry();
    Clock::duration byteTime() const;
    void onEvent(const ReaderEvent& event);
    void onFrame(const std::string& message);
    void onProbe();
    std::vector<std::string> replayCommand(const std::string& message);
    // False, saying so in the log, when the device cannot make out what the host sent.
    bool heard();
    void answer(const std::vector<std::string>& replies);
    // Queues the text as a frame to go out no sooner than earliest; returns why it could
    // not, or nothing.
    std::string send(std::string_view text, Clock::time_point earliest);
    // Queues bytes to go out as they are (noise, a damaged or cut frame); returns why it
    // could not, or nothing.
    std::string sendRaw(std::span<const std::uint8_t> bytes);
    std::string control(std::string_view line);

    SimLog log_;
    SignalWatch signals_;
    Tape tape_;
    Device device_;
    std::optional<StateFile> stateFile_;
    Cp866 codePage_;
    LinkCounters counters_;
    LineTiming timing_;
    WireQueue inbound_;
    WireQueue outbound_;
    // When the line delivered the last of what the device is now answering.
    Clock::time_point heardAt_{};
    FrameReader reader_;
    PtyLink pty_;
    SpeedGate speedGate_;
    ControlInterpreter interpreter_;
    std::optional<ControlServer> control_;
    std::optional<ReplayDevice> replay_;
    std::optional<ParentWatch> parent_;
    std::optional<SymlinkGuard> link_;
};

}  // namespace kv5sim
