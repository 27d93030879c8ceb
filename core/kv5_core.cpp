#include "kv5_core.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine_log.h"
#include "port_names.h"
#include "receive_buffer.h"

namespace kv5 {

namespace {

constexpr std::uint8_t kProbeByte = 0x55;
constexpr unsigned kPortWriteFailed = 3016;
constexpr unsigned kCommandTooLong = 3017;
// After the line reports a hang-up or an I/O error the thread waits this long (or for the
// stop event) before looking again, so a dead line does not spin a core.
constexpr int kErrorBackoffMs = 100;

const char* DropText(FrameDrop why) {
    switch (why) {
        case FrameDrop::NoText:
            return "Printer frame dropped: no message between the markers";
        case FrameDrop::TooLong:
            return "Printer frame dropped: message longer than 1020 bytes";
        case FrameDrop::Unterminated:
            return "Printer frame dropped: 4096 bytes without an end marker";
    }
    return "Printer frame dropped";
}

// The two bytes of a frame the device works out itself, as the damage line names them.
struct DamagePart {
    const char* name;
    bool (FrameDamage::*differs)() const;
    std::uint8_t FrameDamage::*got;
    std::uint8_t FrameDamage::*expected;
};

constexpr DamagePart kDamageParts[] = {
    {"length byte", &FrameDamage::LengthDiffers, &FrameDamage::length,
     &FrameDamage::expectedLength},
    {"check byte", &FrameDamage::CheckDiffers, &FrameDamage::check, &FrameDamage::expectedCheck},
};

// "Printer frame damaged: check byte 0x12, expected 0x34", each differing byte named; into
// the caller's buffer, since the receive thread allocates nothing.
std::string_view DamageText(const FrameDamage& damage, char (&text)[128]) {
    std::size_t n = 0;
    const char* separator = ":";
    const auto put = [&](int written) {
        n += written > 0 ? static_cast<std::size_t>(written) : 0;
        n = std::min(n, sizeof text - 1);
    };
    put(std::snprintf(text, sizeof text, "Printer frame damaged"));
    for (const DamagePart& part : kDamageParts) {
        if ((damage.*part.differs)()) {
            put(std::snprintf(text + n, sizeof text - n, "%s %s 0x%02X, expected 0x%02X", separator,
                              part.name, damage.*part.got, damage.*part.expected));
            separator = ";";
        }
    }
    return std::string_view(text, n);
}

// Shows in ps and top which of the engine's threads reads the line.
constexpr const char* kReceiveThreadName = "kv5-receive";

}  // namespace

// Hands decoded messages to the queue; reports what the decoder had to drop, and counts
// and reports the frames whose own length or check byte disagrees (they are delivered all
// the same).
class CKV5Core::QueueSink : public FrameSink {
public:
    explicit QueueSink(CKV5Core& core) : core_(core) {}
    void OnFrameMessage(std::string_view text) override { core_.messages_.Add(text); }
    void OnFrameDropped(FrameDrop why, std::size_t /*bytes*/) override {
        core_.log_.LogError(DropText(why));
    }
    void OnFrameDamaged(const FrameDamage& damage) override {
        core_.damagedFrames_.fetch_add(1, std::memory_order_relaxed);
        char text[128];
        core_.log_.LogError(DamageText(damage, text));
    }

private:
    CKV5Core& core_;
};

CKV5Core::CKV5Core(EngineSettings settings, int portNumber, EngineUi* ui, LogObserver* observer)
    : settings_(std::move(settings)),
      ui_(ui != nullptr ? ui : &headless_),
      log_(settings_, portNumber, observer),
      messages_(&log_, kQueueCapacity),
      closeRecord_(settings_.portCloseDirectory),
      portNumber_(portNumber),
      modePasswords_(settings_.modePasswords) {}

CKV5Core::CKV5Core(EngineSettings settings, int portNumber, std::unique_ptr<EngineUi> ownUi)
    : CKV5Core(std::move(settings), portNumber, ownUi.get()) {
    ownUi_ = std::move(ownUi);
}

CKV5Core::~CKV5Core() {
    Done();
}

bool CKV5Core::OpenPort(const std::string& portName) {
    log_.LogTrace("OpenPport: PortName = %s", portName.c_str());
    // Another device, or the same one used meanwhile: its last check is not known.
    lastCheckNumber_.reset();
    const std::string path = PortNames::PathOf(portName, settings_.ports);
    const std::string device = PortCloseRecord::DevicePathOf(path);
    const int rest = closeRecord_.RemainingMs(device, settings_.timings.portClosePause);
    if (rest > 0) {
        log_.LogTrace("OpenPort: the line was closed recently, waiting %d ms", rest);
        Pause(rest);
    }
    if (!port_.Open(path, settings_.baudRate)) {
        log_.LogError("Cannot open port " + portName + ": " + port_.Error());
        return false;
    }
    openDevice_ = device;
    // A line lost before is a new line now.
    lineLost_ = false;
    lineLossMessage_.clear();
    lineLossCause_.clear();
    lineLossError_.store(0, std::memory_order_release);
    return true;
}

bool CKV5Core::WriteBytes(const std::uint8_t* data, std::size_t size) {
    if (port_.Write(data, size, settings_.writeTimeoutMs)) {
        return true;
    }
    const int error = errno;
    const std::string reason = std::strerror(error);
    log_.LogError("Printer write failed: " + reason);
    if (port_.IsOpen() && SaysLineGone(error)) {
        MarkLineLost(error);
        RefuseOnLostLine();
        return false;
    }
    // The port's own words stay with the message: "Bad file descriptor" is a port that was
    // never opened, "Connection timed out" a line that takes nothing.
    RecordError(MessageText(kPortWriteFailed) + " (" + reason + ")", "PORTWRITEERROR");
    return false;
}

bool CKV5Core::SendToPrinter(std::string_view message) {
    if (RefuseOnLostLine() || !CheckPendingErrors()) {
        return false;
    }
    EncodedFrame frame;
    if (!EncodeFrame(message, frame)) {
        log_.LogError("Message of " + std::to_string(message.size()) +
                      " bytes is too long for a frame; not sent");
        SetLastError(kCommandTooLong, "TOOLONGCOMMAND");
        return false;
    }
    log_.LogSent(message);
    return WriteBytes(frame.bytes.data(), frame.size);
}

bool CKV5Core::WriteProbeByte() {
    return !RefuseOnLostLine() && WriteBytes(&kProbeByte, 1);
}

bool CKV5Core::StartReceiveThread() {
    if (!port_.IsOpen() || !stopEvent_.Valid() || receiveThread_.joinable()) {
        return false;
    }
    stopFlag_.store(false);
    stopEvent_.Reset();
    messages_.ResumeInput();
    receiveThread_ = std::thread([this] { ReceiveThread(); });
    return true;
}

void CKV5Core::StopReceiveThread() {
    if (!receiveThread_.joinable()) {
        return;
    }
    stopFlag_.store(true);
    stopEvent_.Signal();
    receiveThread_.join();
}

void CKV5Core::ClosePort() {
    port_.Close();
}

void CKV5Core::Pause(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void CKV5Core::ReportLineErrors(std::uint32_t errors) {
    if (errors != 0) {
        log_.LogError("Printer channel error: " + LineErrorWords(errors));
    }
}

void CKV5Core::ReceiveThread() {
    ::pthread_setname_np(::pthread_self(), kReceiveThreadName);
    ReceiveBuffer buffer;
    QueueSink sink(*this);
    bool lineDown = false;  // one log line per outage, not one per poll
    pollfd fds[2] = {{stopEvent_.Fd(), POLLIN, 0}, {port_.Fd(), POLLIN, 0}};
    while (!stopFlag_.load()) {
        if (::poll(fds, 2, -1) < 0) {
            continue;  // EINTR
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        const long n =
            (fds[1].revents & POLLIN) != 0 ? port_.Read(buffer.FreeBegin(), buffer.FreeSize()) : 0;
        const int error = n < 0 ? errno : 0;
        ReportLineErrors(port_.TakeLineErrors());
        if (n > 0) {
            lineDown = false;
            buffer.Commit(static_cast<std::size_t>(n), sink);
            continue;
        }
        const bool hungUp = (fds[1].revents & POLLHUP) != 0;
        if (n < 0 || (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            if (!lineDown) {
                ReportLineErrors(kLineIoError);
                lineDown = true;
            }
            if (hungUp || SaysLineGone(error)) {
                // Nothing will come over this descriptor again: whoever waits for a reply
                // is told now, and the engine's owner has the loss acted on.
                MarkLineLost(error);
                messages_.EndInput();
                if (lineLossListener_) {
                    lineLossListener_();
                }
                return;
            }
            stopEvent_.Wait(kErrorBackoffMs);
        }
    }
}

}  // namespace kv5
