// The line to the device: when it is lost, and when the port cannot be opened at all.
//
// A USB adapter pulled out, or a device switched off behind a converter, leaves the open
// tty hung up: reads end with EIO or end of file, writes fail with EIO. Nothing will come
// over that descriptor again, even when the device is plugged back in (it comes back as a
// new device node), so the engine lets the port go, tells the person once and fails every
// command at once with the system's words, rather than each one after its reply time-out.
// The next client call after the node is back opens the port again and logs the same
// cashier in, as the till's own Init would have; the login's question to the device about
// a check left open settles a check that was cut off.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "kv5_core.h"
#include "port_names.h"

namespace kv5 {

namespace {

constexpr unsigned kOpenFailed = 3012;
constexpr unsigned kPortBusy = 3026;
constexpr unsigned kNoSuchDevice = 3027;
constexpr unsigned kNoAccess = 3028;
constexpr unsigned kNotASerialPort = 3029;
constexpr unsigned kDeviceWord = 3030;
constexpr unsigned kReasonWord = 3031;
constexpr unsigned kLineLost = 3032;
constexpr unsigned kCheckLost = 3034;
constexpr std::string_view kLineLostCode = "LINELOST";
constexpr std::string_view kCheckLostCode = "CHECKLOST";

// The errors of a read or write that say the device behind the descriptor is gone.
constexpr int kGoneErrors[] = {EIO, ENXIO, ENODEV};

// What the person can do about a port that does not open, by the system's error.
struct OpenHint {
    int error;
    unsigned message;
};
constexpr OpenHint kOpenHints[] = {
    {ENOENT, kNoSuchDevice}, {ENODEV, kNoSuchDevice},   {ENXIO, kNoSuchDevice},
    {EACCES, kNoAccess},     {EPERM, kNoAccess},        {EWOULDBLOCK, kPortBusy},
    {EBUSY, kPortBusy},      {ENOTTY, kNotASerialPort},
};

// "No such file or directory (ENOENT)": the system's words and the error's name.
std::string SystemWords(int error) {
    std::string words = std::strerror(error);
    if (const char* name = ::strerrorname_np(error)) {
        words += " (";
        words += name;
        words += ')';
    }
    return words;
}

}  // namespace

bool CKV5Core::SaysLineGone(int error) {
    for (const int gone : kGoneErrors) {
        if (gone == error) {
            return true;
        }
    }
    return false;
}

bool CKV5Core::LineLost() const {
    return lineLost_ || lineLossError_.load(std::memory_order_acquire) != 0;
}

void CKV5Core::MarkLineLost(int error) {
    int none = 0;
    lineLossError_.compare_exchange_strong(none, error == 0 ? EIO : error,
                                           std::memory_order_acq_rel);
}

void CKV5Core::NoticeLineLoss() {
    const int error = lineLossError_.load(std::memory_order_acquire);
    if (lineLost_ || error == 0) {
        return;
    }
    lineLost_ = true;
    checkCutOff_ = checkOpen_;
    lineLossCause_ = SystemWords(error);
    lineLossMessage_ = MessageText(kLineLost) + " (" + lineLossCause_ + ")";
    log_.LogError("The line to the device is lost: " + lineLossCause_);
    StopReceiveThread();
    ClosePort();
    messages_.Drain();
    messages_.EndInput();  // a wait for the device ends at once, however the loss was seen
    CloseStatusWindow();
    // For the clients that read the texts; a call fails with it only at a command it could
    // not send, so a call that finds the device back first is not failed by it.
    lastErrorMessage_ = lineLossMessage_;
    lastErrorCode_ = kLineLostCode;
    // Once per loss: every call after it fails the same way, and says so in its answer.
    if (showErrorMessages_) {
        ui_->MessageBox(lineLossMessage_, UiIcon::Stop, UiButtons::Ok, true);
    }
}

void CKV5Core::RecordLineLoss() {
    lastErrorMessage_ = lineLossMessage_;
    lastErrorCode_ = kLineLostCode;
    NoteCallFailure(kLineLostCode, lastErrorMessage_, ReasonSource::Manager);
}

bool CKV5Core::RefuseOnLostLine() {
    if (!LineLost()) {
        return false;
    }
    NoticeLineLoss();
    RecordLineLoss();
    return true;
}

void CKV5Core::ResumeLostLine() {
    NoticeLineLoss();
    if (!lineLost_ || loginPort_.empty()) {
        return;
    }
    const std::string path = PortNames::PathOf(loginPort_, settings_.ports);
    if (::access(path.c_str(), F_OK) != 0) {
        return;
    }
    log_.LogTrace("The device of %s is there again: logging in again", loginPort_.c_str());
    resuming_ = true;
    const std::string message = lineLossMessage_;
    const std::string cause = lineLossCause_;
    const std::int16_t result = Init(loginPort_, loginCashier_, loginPassword_);
    resuming_ = false;
    if (result <= 0) {
        // Still lost: the calls go on failing at once until the device answers a login.
        lineLost_ = true;
        lineLossMessage_ = message;
        lineLossCause_ = cause;
        messages_.EndInput();
        log_.LogTrace("The device of %s does not answer yet", loginPort_.c_str());
        return;
    }
    // A check the device still held was cancelled and recorded by the login; one it no
    // longer holds (switched off meanwhile) is gone all the same, and the till must know.
    if (std::exchange(checkCutOff_, false) && !callFailure_) {
        SetLastError(kCheckLost, kCheckLostCode);
        log_.LogError(lastErrorMessage_);
    }
}

std::string CKV5Core::PortOpenMessage(const std::string& portName) const {
    const int error = port_.ErrorNumber();
    std::string text = MessageText(kOpenFailed) + ' ' + MessageText(kDeviceWord) +
                       PortNames::PathOf(portName, settings_.ports);
    if (portName.rfind('/', 0) != 0) {
        text += " (" + portName + ")";
    }
    if (error != 0) {
        text += MessageText(kReasonWord) + SystemWords(error);
    }
    text += '.';
    for (const OpenHint& hint : kOpenHints) {
        if (hint.error == error) {
            text += ' ' + MessageText(hint.message);
            break;
        }
    }
    return text;
}

}  // namespace kv5
