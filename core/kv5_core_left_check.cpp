// A check the device holds open while the engine does not know of it: the client or the
// manager ended during the check, or the reply to the opening was lost. The device keeps
// such a check across a new connection, and until it is cancelled every opening is refused
// and the settings the connection sends are too. So the next connection, and an opening
// the device refuses as out of order, ask the device, cancel what it holds and say so.
//
// The device has no query for an open check; a bare long name ("FINF") tells it. It is
// taken only while a check is open (and then only names the next line, of a check that is
// about to be cancelled) and refused with SOFTPROTOC otherwise, changing nothing. One
// short round trip: 7.5 ms at 115200 baud on the paced simulator, where Init of a KV-620
// went from 91 to 99 ms with it.

#include <string>

#include "device_error_table.h"
#include "kv5_core.h"
#include "reply_text.h"

namespace kv5 {

namespace {

constexpr unsigned kLeftOpenCancelled = 3020;
constexpr unsigned kLeftOpenNotCancelled = 3021;
constexpr unsigned kLastClosedCheck = 3022;
constexpr unsigned kLastKnownCheck = 3023;
constexpr std::string_view kLeftOpenCode = "CHECKLEFTOPEN";
constexpr std::string_view kOutOfSequence = "SOFTPROTOC";

const char* Number(std::optional<std::int32_t> number, std::string& text) {
    text = number ? std::to_string(*number) : "unknown";
    return text.c_str();
}

}  // namespace

CKV5Core::DeviceCheck CKV5Core::AskDeviceCheck() {
    if (!SendToPrinter("FINF")) {
        return DeviceCheck::Unknown;
    }
    const auto longNameReply = [](std::string_view text) {
        return ReplyText::Contains(text, kOutOfSequence) ? Reply::Answer : ReadyOrError(text);
    };
    // Any other refusal (the key elsewhere, a fault) or no answer tells nothing, and is
    // left for the commands that follow to meet.
    switch (AwaitReply(settings_.timings.reply, longNameReply, ErrorReplies::Unrecorded)) {
        case WaitEnd::Ready:
            return DeviceCheck::Open;
        case WaitEnd::Answer:
            return DeviceCheck::Closed;
        case WaitEnd::Failed:
        case WaitEnd::TimedOut:
            break;
    }
    return DeviceCheck::Unknown;
}

bool CKV5Core::CancelLeftOpenCheck(std::optional<std::int32_t> knownLastCheck) {
    const DeviceCheck check = AskDeviceCheck();
    log_.LogTrace("Check open on the device: %s", check == DeviceCheck::Open     ? "yes"
                                                  : check == DeviceCheck::Closed ? "no"
                                                                                 : "unknown");
    if (check != DeviceCheck::Open) {
        return false;
    }
    DocumentsCounters counters;
    std::optional<std::int32_t> lastCheck;
    if (ReadCounters(counters) == CountersRead::Read) {
        lastCheck = counters.last_check_num;
    }
    const bool cancelled = AbortCheck() == 1;
    RecordLeftOpenCheck(cancelled, lastCheck, knownLastCheck);
    return cancelled;
}

void CKV5Core::RecordLeftOpenCheck(bool cancelled, std::optional<std::int32_t> lastCheck,
                                   std::optional<std::int32_t> knownLastCheck) {
    std::string last, known;
    log_.LogTrace("Check left open on the device: %s; last closed check %s, last known %s",
                  cancelled ? "cancelled" : "not cancelled", Number(lastCheck, last),
                  Number(knownLastCheck, known));
    SetLastError(cancelled ? kLeftOpenCancelled : kLeftOpenNotCancelled, kLeftOpenCode);
    if (lastCheck) {
        lastErrorMessage_ += ' ' + MessageText(kLastClosedCheck) + last;
        // The same number says that no check was closed since: the one left open came after
        // the last check the engine saw closed. Another says some were, unseen by it.
        if (knownLastCheck && *knownLastCheck != *lastCheck) {
            lastErrorMessage_ += MessageText(kLastKnownCheck) + known;
        }
        lastErrorMessage_ += '.';
    }
    log_.LogError(lastErrorMessage_);
}

}  // namespace kv5
