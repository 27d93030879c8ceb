/*
 * Runs the simulated register on a pseudo-terminal from one poll loop. Bytes from the host wait in
 * inbound_ until the paced line has carried them; the reader then turns them into frames, probes
 * or junk. Replies come from the device, or from a replay log if one is loaded, and wait in
 * outbound_ until they may leave. Control commands are served in the same loop and send through
 * the same queue. The constructor loads rules, replay and state before it makes the link.
 */
#include "simulator.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "baud_rate.h"
#include "frame_writer.h"
#include "log_mask.h"
#include "reply_file_error.h"
#include "rule_parser.h"
#include "state_codec.h"
#include "text_escape.h"
#include "wire_format.h"

namespace kv5sim {
namespace {

// Read in binary so the bytes arrive unchanged; what only names the file's role in the error.
std::string readFile(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + what + " " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Bytes read from the host and not yet carried by the paced line.
constexpr std::size_t kInboundRoom = 4096;

}  // namespace

// The lambdas capture this and use the members only when called, so the order in which members are
// built matters to a call made during construction.
Simulator::Simulator(const SimOptions& options)
    : log_(options.log),
      signals_({SIGTERM, SIGINT}),
      tape_(options.tape),
      device_(ModelCatalog::find(options.model)),
      speedGate_([this] { return pty_.lineSpeed(); }),
      interpreter_(
          device_, speedGate_, counters_, timing_,
          [this](std::string_view text) { return send(text, Clock::now()); },
          [this](std::span<const std::uint8_t> bytes) { return sendRaw(bytes); }) {
    setFaults(options);
    if (!options.replies.empty()) {
        loadReplies(options.replies);
    }
    if (!options.replay.empty()) {
        loadReplay(options.replay);
    }
    if (!options.state.empty()) {
        keepState(options.state);
    }
    if (!options.parentPid.empty()) {
        watchParent(options.parentPid);
    }
    // Comes after keepState, or restoring would put the saved key position over the one asked for.
    if (!options.key.empty()) {
        turnKey(options.key);
    }
    device_.setPrinter([this](std::string_view text) { print(text); });
    if (!options.control.empty()) {
        control_.emplace(options.control, [this](std::string_view line) { return control(line); });
    }
    // Made once the rules, state and key are in place, so a host that opens the link meets a
    // prepared register, and an option refused earlier leaves no link behind.
    link_.emplace(pty_.serialPath(), options.link);
    const DeviceModel& model = device_.model();
    log_.write("START model " + std::string(model.name) + " (class " +
               std::to_string(model.modelClass) + "), " + options.link + " -> " +
               pty_.serialPath());
}

// Runs only if the constructor finished, so a start that threw logs no STOP.
Simulator::~Simulator() {
    log_.write("STOP");
}

void Simulator::setFaults(const SimOptions& options) {
    device_.setPassword(options.password);
    device_.setModePasswords(ModePasswords::parse(options.modePasswords));
    // An option not given is not passed on, and the device keeps its own answer to a probe.
    if (!options.probeReply.empty()) {
        device_.setProbeReply(options.probeReply);
    }
    if (!options.onlySpeed.empty()) {
        speedGate_.answerOnlyAt(BaudRate::parse(options.onlySpeed));
    }
    device_.setSilentAfterLogin(options.silentAfterLogin);
    timing_.pace = options.pace;
    if (!options.latency.empty()) {
        const auto latency = LineTiming::parseLatency(options.latency);
        if (!latency) {
            throw std::invalid_argument("--latency takes milliseconds, up to " +
                                        std::to_string(LineTiming::kMaxLatency.count()));
        }
        timing_.latency = *latency;
    }
}

// The key set at start stands wherever the state file left it.
void Simulator::turnKey(const std::string& position) {
    // Only the length is tested here; the letter itself goes to the device as it is.
    if (position.size() != 1) {
        throw std::invalid_argument("--key takes one of R, X, Z, P and O");
    }
    device_.turnKey(position.front());
}

void Simulator::loadReplies(const std::string& path) {
    try {
        // The rules own their strings, so the file's text may be gone by the time the loop runs.
        for (const ReplyRule& rule : RuleParser::parseFile(readFile(path, "replies file"))) {
            try {
                device_.setRule(rule);
            } catch (const std::invalid_argument& e) {
                // The device knows what is wrong with a rule but not where it stands, so the line
                // is added here. The outer handler then adds the path, for these errors and the
                // parser's alike.
                throw ReplyFileError(rule.line, e.what());
            }
        }
    } catch (const ReplyFileError& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

// A log that cannot be read is the caller's mistake, like a bad option: ReplayLogError
// goes up, naming the file.
void Simulator::loadReplay(const std::string& path) {
    try {
        replay_.emplace(ReplayScript::parse(readFile(path, "replay log")));
    } catch (const ReplayLogError& e) {
        throw ReplayLogError(e.line(), path + ": " + e.what());
    }
    // From here on frames and probes are answered from the replay, not by the device.
    interpreter_.showReplay([this] { return replay_->status(); });
}

void Simulator::watchParent(const std::string& pid) {
    parent_.emplace(static_cast<pid_t>(std::stol(pid)));
}

// A state file that cannot be read back is left as it is for a person to look at: the
// simulator does not start rather than lose the registers in it.
void Simulator::keepState(const std::string& path) {
    stateFile_.emplace(path);
    if (const auto text = stateFile_->read()) {
        try {
            device_.restore(StateCodec::decode(*text, device_.model()));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("state file " + path + " is corrupt: " + e.what() +
                                     "; fix or remove it");
        }
    } else {
        // With no saved state the current one is written at once, so a path that cannot be written
        // stops the start instead of showing up at a later save.
        stateFile_->write(StateCodec::encode(device_.state(), device_.model()));
    }
    // Set after the restore, so that loading the state does not write it back.
    device_.setStateSink([this](const DeviceState& state) { saveState(state); });
}

// Once running, a failed write is logged and the device goes on with its state in memory, whereas
// the first write in keepState lets the error through.
void Simulator::saveState(const DeviceState& state) {
    try {
        stateFile_->write(StateCodec::encode(state, device_.model()));
    } catch (const std::system_error& e) {
        log_.write(std::string("STATE NOT SAVED ") + e.what());
    }
}

void Simulator::print(std::string_view text) {
    if (const std::string error = tape_.print(text); !error.empty()) {
        log_.write("NOT PRINTED " + error);
    }
}

// The list is built anew on each pass, and its order is relied on below: signals at 0, the line at
// 1, the parent at 2 if it has a descriptor, then the control entries. A new entry in between
// moves the indexes used after ppoll.
int Simulator::run() {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        fds.push_back({.fd = signals_.fd(), .events = POLLIN, .revents = 0});
        // Like a real port's buffer, the line takes only so much ahead of what it has
        // carried; the host's writes then wait, as they would on a slow line.
        const short lineEvents = static_cast<short>((inbound_.size() < kInboundRoom ? POLLIN : 0) |
                                                    (pty_.wantsWrite() ? POLLOUT : 0));
        fds.push_back({.fd = pty_.fd(), .events = lineEvents, .revents = 0});
        // A watched parent may have no descriptor. Then slot 2 is not its own, gone gets 0 for its
        // events, and the recheck in pollTimeout wakes the loop instead.
        const bool pidfd = parent_ && parent_->fd() >= 0;
        if (pidfd) {
            fds.push_back({.fd = parent_->fd(), .events = POLLIN, .revents = 0});
        }
        if (control_) {
            control_->addPollFds(fds);
        }
        const std::optional<timespec> wait = pollTimeout();
        // ppoll is used for its finer timeout: a ten-bit character at 115200 baud takes about 87
        // microseconds, far below the millisecond step of poll. A null timeout waits until a
        // descriptor is ready.
        if (ppoll(fds.data(), fds.size(), wait ? &*wait : nullptr, nullptr) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // take is called only when the descriptor reported something, and a 0 from it lets the
        // loop go on.
        if (const int signal = fds[0].revents != 0 ? signals_.take() : 0; signal != 0) {
            log_.write("SIGNAL " + std::to_string(signal));
            return 0;
        }
        if (parent_ && parent_->gone(pidfd ? fds[2].revents : 0)) {
            log_.write("PARENT GONE " + std::to_string(parent_->pid()));
            return 0;
        }
        serveLine(fds[1].revents);
        if (control_) {
            // Skips the entries that are not the control's own: three with a parent descriptor,
            // two without.
            control_->handle(std::span(fds).subspan(pidfd ? 3 : 2));
        }
        // Runs even when ppoll timed out with no events, since the timeout is what marks bytes as
        // due. It comes last, so output queued by a control command in this pass can leave at
        // once.
        carry();
    }
}

// The time until the earliest of three events: the next byte due from the host, the next due to
// it, and the next look at the parent. Nothing is returned when none is expected, and run then
// waits without limit.
std::optional<timespec> Simulator::pollTimeout() const {
    auto due = inbound_.nextDue();
    for (const auto& also :
         {outbound_.nextDue(), parent_ && parent_->recheck()
                                   ? std::optional(Clock::now() + *parent_->recheck())
                                   : std::nullopt}) {
        if (also && (!due || *also < *due)) {
            due = also;
        }
    }
    if (!due) {
        return std::nullopt;
    }
    // A moment already past gives zero, because ppoll rejects a negative timeout.
    const auto wait = std::max(*due - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    // The wait is split into whole seconds and the rest: 1.25 seconds become 1 and 250000000
    // nanoseconds.
    return timespec{
        .tv_sec = static_cast<time_t>(seconds.count()),
        .tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
}

// Asked afresh for each push, since the host can change the speed of the line while the simulator
// runs.
Simulator::Clock::duration Simulator::byteTime() const {
    return timing_.byteTime(pty_.lineSpeed());
}

void Simulator::serveLine(short revents) {
    if ((revents & POLLOUT) != 0) {
        pty_.flush();
    }
    // Input is tested before a hang-up, so when both are reported the waiting bytes are read
    // first.
    if ((revents & POLLIN) != 0) {
        inbound_.push(pty_.read(), Clock::now(), byteTime());
    } else if ((revents & (POLLHUP | POLLERR)) != 0) {
        // Cannot happen while the simulator holds the serial side open; if it does,
        // polling again would only spin.
        throw std::runtime_error("the pseudo-terminal hung up");
    }
}

// What the host wrote reaches the device only once the line has carried it, and a reply
// leaves no sooner than the line takes it; unpaced and without latency, both at once.
void Simulator::carry() {
    const std::vector<std::uint8_t> heard = inbound_.take(Clock::now());
    if (!heard.empty()) {
        counters_.bytesIn += heard.size();
        // The moment the line carried the last of these bytes, not the moment the loop woke.
        // Latency counts from it, so a late wake-up does not lengthen the delay.
        heardAt_ = inbound_.lastOut();
        for (const ReaderEvent& event : reader_.feed(heard)) {
            onEvent(event);
        }
    }
    // The clock is read again, so replies queued just above that are already due leave in this
    // same pass.
    const std::vector<std::uint8_t> said = outbound_.take(Clock::now());
    if (!said.empty()) {
        counters_.bytesOut += said.size();
        pty_.write(said);
    }
}

void Simulator::onEvent(const ReaderEvent& event) {
    switch (event.kind) {
        case ReaderEventKind::Frame:
            onFrame(event.message);
            break;
        case ReaderEventKind::Probe:
            onProbe();
            break;
        case ReaderEventKind::Junk:
            counters_.junkBytes += event.bytes.size();
            log_.write("JUNK " + SimLog::hex(event.bytes));
            break;
        case ReaderEventKind::BadFrame:
            ++counters_.badFrames;
            // Masked like the messages in onFrame, before the bytes reach the log.
            log_.write("BAD FRAME " + event.reason + ": " +
                       SimLog::hex(LogMask::hideInFrame(event.bytes)));
            break;
    }
}

void Simulator::onFrame(const std::string& message) {
    ++counters_.framesReceived;
    // Counted and logged before heard is asked, so a frame sent at the wrong speed leaves a trace
    // although it gets no answer. Masking applies to the log alone.
    log_.write("RX " + TextEscape::printable(codePage_.decode(LogMask::hide(message))));
    if (heard()) {
        // The replay gets the message in the bytes of the line, the device gets it decoded.
        answer(replay_ ? replayCommand(message) : device_.answer(codePage_.decode(message)));
    }
}

std::vector<std::string> Simulator::replayCommand(const std::string& message) {
    ReplayDevice::Answer answer = replay_->command(message);
    if (!answer.report.empty()) {
        log_.write(answer.report);
    }
    // The move is needed because a member of a local object is not moved on return by itself.
    return std::move(answer.replies);
}

void Simulator::onProbe() {
    ++counters_.probes;
    log_.write("PROBE");
    if (heard()) {
        answer(replay_ ? replay_->probe() : device_.answerProbe());
    }
}

bool Simulator::heard() {
    if (speedGate_.open()) {
        return true;
    }
    log_.write("NOT HEARD " + speedGate_.closedReason());
    return false;
}

void Simulator::answer(const std::vector<std::string>& replies) {
    for (const std::string& reply : replies) {
        // The replies share one earliest time, and outbound_ spaces them by the byte time. The
        // error text can be ignored here because send has logged it.
        send(reply, heardAt_ + timing_.latency);
    }
}

// The limit on what a host that stopped reading leaves waiting counts what the line
// still holds back as well.
std::string Simulator::send(std::string_view text, Clock::time_point earliest) {
    // The size limit is tested on the encoded bytes, one for each character in this code page, not
    // on the longer UTF-8 text.
    const auto wire = codePage_.encode(text);
    std::string error;
    if (!wire) {
        error = "not UTF-8 text that code page 866 can hold";
    } else if (wire->size() > kMaxMessageSize) {
        error = "longer than " + std::to_string(kMaxMessageSize) + " characters";
    } else if (const auto frame = FrameWriter::encode(*wire);
               outbound_.size() + pty_.pending() + frame.size() > PtyLink::kMaxPending) {
        error = "the host is not reading; output queue full";
    } else {
        // Reached only if the whole frame fits beside what is waiting; a frame is never queued in
        // part. An exact fit is still taken.
        outbound_.push(frame, earliest, byteTime());
    }
    if (!error.empty()) {
        log_.write("NOT SENT " + TextEscape::printable(text) + ": " + error);
        return error;
    }
    ++counters_.framesSent;
    // Decoded back from the encoded bytes, so the log shows what the line carries.
    log_.write("TX " + TextEscape::printable(codePage_.decode(*wire)));
    return {};
}

// Sends bytes as they are, with no framing or encoding, and does not count them in framesSent.
// They may leave at once, without the latency, but are still paced and held to the same queue
// limit as send.
std::string Simulator::sendRaw(std::span<const std::uint8_t> bytes) {
    if (outbound_.size() + pty_.pending() + bytes.size() > PtyLink::kMaxPending) {
        log_.write("NOT SENT RAW " + SimLog::hex(bytes) + ": output queue full");
        return "the host is not reading; output queue full";
    }
    outbound_.push(bytes, Clock::now(), byteTime());
    log_.write("TX RAW " + SimLog::hex(bytes));
    return {};
}

std::string Simulator::control(std::string_view line) {
    std::string answer = interpreter_.execute(line);
    log_.write("CONTROL " + TextEscape::printable(line) + " -> " + answer);
    return answer;
}

}  // namespace kv5sim
