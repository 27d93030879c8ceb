// Waiting for the device's answer. There is one loop, AwaitReply: wait on the queue's
// event, look at the oldest message, let the caller's classifier say what it is, act on
// that, repeat. A limit applies to the wait for the next message and starts again after
// every message that did not end the wait, so a device that keeps talking keeps the wait
// alive. Every wait of the engine is that loop with its own classifier; what differs is
// only which messages are answers and what a time-out means to the caller.
//
// Warnings never end a wait: a "paper nearly out" that arrives before a query's data is
// removed and the wait goes on for the data.

#include <algorithm>
#include <chrono>

#include "device_error_table.h"
#include "kv5_core.h"
#include "printer_info_parser.h"
#include "reply_text.h"

namespace kv5 {

namespace {

constexpr unsigned kNoConnection = 1003;
constexpr std::string_view kConnTimeout = "CONNTIMEOUT";
// The counters' data after "GLCN": three numbers of ten digits, the article mode, a blank,
// the Z report flag and a four-digit Z number. A shorter answer proves nothing.
constexpr std::size_t kCountersLength = 37;
// How soon a client's raw wait notices that the client has gone.
constexpr std::chrono::milliseconds kAbandonCheck{50};

long ClientWaitMs(long askedMs) {
    return askedMs < 0 || askedMs > CKV5Core::kClientWaitCapMs ? CKV5Core::kClientWaitCapMs
                                                               : askedMs;
}

}  // namespace

bool CKV5Core::NextMessage(long timeoutMs, std::string& text) {
    if (!messages_.WaitForMessage(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))) {
        // Ended early because the line is gone: that, not a time-out, is the reason.
        if (messages_.InputEnded()) {
            RefuseOnLostLine();
        }
        return false;
    }
    const std::string_view m = messages_.Peek();
    text.assign(m);
    return !m.empty();
}

CKV5Core::Reply CKV5Core::ErrorReply(std::string_view text) {
    const DeviceErrorTable::Row* row = DeviceErrorTable::Find(text);
    return row != nullptr && row->kind == DeviceErrorTable::Kind::Warning ? Reply::Warning
                                                                          : Reply::Failure;
}

CKV5Core::Reply CKV5Core::ReadyOrError(std::string_view text) {
    if (DeviceErrorTable::IsErrorReply(text)) {
        return ErrorReply(text);
    }
    return ReplyText::Contains(text, "READY") ? Reply::Ready : Reply::Other;
}

CKV5Core::WaitEnd CKV5Core::AwaitReply(long timeoutMs, const ReplyClassifier& classify,
                                       ErrorReplies errors, std::string* answer) {
    std::string text;
    for (;;) {
        if (!NextMessage(timeoutMs, text)) {
            return WaitEnd::TimedOut;
        }
        const Reply reply = classify(text);
        if ((reply == Reply::Warning || reply == Reply::Failure) &&
            errors == ErrorReplies::Recorded) {
            HandleDeviceError(text);
        }
        switch (reply) {
            case Reply::Ready:
                messages_.Drain();
                return WaitEnd::Ready;
            case Reply::Answer:
                if (answer != nullptr) {
                    *answer = std::move(text);
                }
                messages_.Drain();
                return WaitEnd::Answer;
            case Reply::Failure:
                messages_.Drain();
                return WaitEnd::Failed;
            case Reply::Warning:
            case Reply::Other:
                break;
        }
        messages_.Remove();
    }
}

void CKV5Core::RecordTimeout(bool show) {
    SetLastError(kNoConnection, kConnTimeout);
    if (show) {
        ShowError(lastErrorMessage_);
    }
}

bool CKV5Core::CheckPendingErrors() {
    const auto errorsOnly = [](std::string_view text) {
        return DeviceErrorTable::IsErrorReply(text) ? ErrorReply(text) : Reply::Other;
    };
    return AwaitReply(settings_.timings.pendingErrors, errorsOnly) != WaitEnd::Failed;
}

std::int16_t CKV5Core::WaitForReadyMsg(long timeoutMs) {
    log_.LogTrace("WaitForReadyMsg(Timeout = %ld)", timeoutMs);
    std::int16_t result = 1;
    switch (AwaitReply(timeoutMs, ReadyOrError)) {
        case WaitEnd::TimedOut:
            RecordTimeout(false);
            break;
        case WaitEnd::Failed:
            result = 0;
            break;
        case WaitEnd::Ready:
        case WaitEnd::Answer:
            break;
    }
    log_.LogTrace("WaitForReadyMsg: Result = %d", result);
    return result;
}

std::int16_t CKV5Core::SendAndAwaitReady(std::string_view command, long timeoutMs) {
    if (!SendToPrinter(command)) {
        return 0;
    }
    return WaitForReadyMsg(timeoutMs);
}

// --- documents
//
// A document command's READY may not come although the document was printed: the device
// was slow to finish, or the READY was lost on the line. Counting such a time-out as done
// reported cash movements and Z reports that never happened; counting it as failed would
// make the caller repeat a document that exists. So the device is asked: its counter for
// the kind of document is read before the command and again after the time-out, and only
// a counter that moved makes it a success.
//
// The "before" reading costs a "GLCN" round trip: 12 ms at 115200 baud on the paced
// simulator, so that a cash movement or an X report takes 20 ms there instead of 8. That is
// nothing beside a real device's printing of the document, and it is paid by the document
// commands only. Checks, the document made most often, pay it only when the engine does
// not know the last check number already: a closing's reply carries the new check's number,
// so a day of checks reads the counters once and a closing stays at its 29 ms. Counters
// remembered from an earlier "GLCN" are not used for the other documents: whatever was
// printed since would make the counter move, and a document that was never made would
// pass for made. The check number is forgotten whenever a check may have been made
// without the engine being told its number (a null check, a closing without its reply,
// a client's raw command, another connection); cancelled checks, reports and cash
// movements do not move it.

CKV5Core::CountersRead CKV5Core::ReadCounters(DocumentsCounters& counters) {
    log_.LogTrace("ReadCounters()");
    if (!SendToPrinter("GLCN")) {
        return CountersRead::NotSent;
    }
    // The device follows the counters with READY, and that READY is waited for too. Left
    // on the line, a READY that came later than the next send's short look for stale
    // replies (a slow line, a busy host) was taken for the READY of the document command
    // sent right after the counters: a Z report the device had not yet received was
    // reported done, and the device then refused it at a key already turned back.
    std::string reply;
    const auto countersReply = [&reply](std::string_view text) {
        if (DeviceErrorTable::IsErrorReply(text)) {
            return ErrorReply(text);
        }
        if (reply.empty() && ReplyText::Contains(text, "GLCN")) {
            reply.assign(text);
            return Reply::Other;
        }
        return !reply.empty() && ReplyText::Contains(text, "READY") ? Reply::Ready : Reply::Other;
    };
    switch (AwaitReply(settings_.timings.reply, countersReply, ErrorReplies::Unrecorded)) {
        case WaitEnd::Ready:
            break;
        case WaitEnd::TimedOut:
            if (reply.empty()) {
                return CountersRead::Unanswered;
            }
            log_.LogTrace("ReadCounters: no READY after the counters");
            break;
        case WaitEnd::Failed:
        case WaitEnd::Answer:
            return CountersRead::Refused;
    }
    if (reply.size() < 4 + kCountersLength) {
        return CountersRead::Refused;
    }
    PrinterInfoParser::ParseCounters(std::string_view(reply).substr(4), counters);
    lastCheckNumber_ = counters.last_check_num;
    return CountersRead::Read;
}

bool CKV5Core::CountersBefore(DocumentKind kind, std::optional<DocumentsCounters>& before) {
    before.reset();
    if (kind == DocumentKind::Check && lastCheckNumber_) {
        before = DocumentsCounters{.last_check_num = *lastCheckNumber_};
        return true;
    }
    DocumentsCounters counters;
    switch (ReadCounters(counters)) {
        case CountersRead::Read:
            before = counters;
            return true;
        case CountersRead::Refused:
            // The command may still be carried out; only its time-out cannot be judged.
            return true;
        case CountersRead::Unanswered:
            // A document the device might print without the engine ever learning of it is
            // not started.
            RecordTimeout(true);
            return false;
        case CountersRead::NotSent:
            break;
    }
    return false;
}

bool CKV5Core::MadeDespiteTimeout(DocumentKind kind,
                                  const std::optional<DocumentsCounters>& before) {
    RecordTimeout(false);
    DocumentsCounters after;
    const bool made = before.has_value() && ReadCounters(after) == CountersRead::Read &&
                      DocumentProof::Made(kind, *before, after);
    log_.LogTrace("Document after time-out: %s", made ? "made" : "not made");
    if (!made) {
        ShowError(MessageText(kNoConnection));
    }
    return made;
}

std::int16_t CKV5Core::SendAndAwaitDocument(std::string_view command, DocumentKind kind) {
    std::optional<DocumentsCounters> before;
    if (!CountersBefore(kind, before) || !SendToPrinter(command)) {
        return 0;
    }
    log_.LogTrace("WaitForReadyMsg(Timeout = %ld)", kReadyTimeout);
    std::int16_t result = 1;
    switch (AwaitReply(kReadyTimeout, ReadyOrError)) {
        case WaitEnd::TimedOut:
            result = MadeDespiteTimeout(kind, before) ? 1 : 0;
            break;
        case WaitEnd::Failed:
            result = 0;
            break;
        case WaitEnd::Ready:
        case WaitEnd::Answer:
            // A check made here took a number the engine was not told.
            if (kind == DocumentKind::Check) {
                lastCheckNumber_.reset();
            }
            break;
    }
    log_.LogTrace("WaitForReadyMsg: Result = %d", result);
    return result;
}

std::int16_t CKV5Core::WaitForProbeAnswer() {
    // While probing, a SOFT reply is a leftover of an earlier session, not an answer.
    const auto probeAnswer = [](std::string_view text) {
        if (ReplyText::Contains(text, "HARD") || ReplyText::Contains(text, "SHUTDOWN")) {
            return ErrorReply(text);
        }
        return ReplyText::Contains(text, "READY") ? Reply::Ready : Reply::Other;
    };
    switch (AwaitReply(settings_.timings.probeAnswer, probeAnswer)) {
        case WaitEnd::Ready:
            return 1;
        case WaitEnd::Failed:
            return -1;
        case WaitEnd::TimedOut:
        case WaitEnd::Answer:
            break;
    }
    return 0;
}

std::string CKV5Core::GetNextPendingMessage(long timeoutMs) {
    std::string text;
    if (!NextMessage(timeoutMs, text)) {
        return {};
    }
    messages_.Remove();
    return text;
}

std::string CKV5Core::InternalGetInfoFromPrinter(std::string_view command,
                                                 std::string_view retSeq) {
    const std::string cmd(command), seq(retSeq);
    log_.LogTrace("InternalGetInfoFromPrinter(Command = %s, RetSeq = %s)", cmd.c_str(),
                  seq.c_str());
    if (!SendToPrinter(command)) {
        return {};
    }
    const auto dataReply = [retSeq](std::string_view text) {
        if (DeviceErrorTable::IsErrorReply(text)) {
            return ErrorReply(text);
        }
        return ReplyText::Contains(text, retSeq) ? Reply::Answer : Reply::Other;
    };
    // A refused query is answered with nothing; the refusal is not recorded.
    std::string reply;
    switch (AwaitReply(settings_.timings.reply, dataReply, ErrorReplies::Unrecorded, &reply)) {
        case WaitEnd::TimedOut:
            RecordTimeout(true);
            return {};
        case WaitEnd::Answer:
            return reply.size() > 4 ? reply.substr(4) : std::string();
        case WaitEnd::Failed:
        case WaitEnd::Ready:
            break;
    }
    return {};
}

bool CKV5Core::LowSendMessageToPrinter(std::string_view message) {
    // Whatever the client sends may make a check.
    lastCheckNumber_.reset();
    return SendToPrinter(message);
}

// The wait holds the port's strand, so every other till on the port waits behind it: it is
// capped, and it ends when its client is gone. The receive thread wakes the wait for a
// message; nothing wakes it for the flag, which is looked at between slices of the wait.
std::string CKV5Core::LowGetNextPendingPrinterMessage(long timeoutMs,
                                                      const std::atomic<bool>* abandoned) {
    const long waitMs = ClientWaitMs(timeoutMs);
    if (waitMs != timeoutMs) {
        log_.LogTrace("LowGetNextPendingPrinterMessage(Timeout = %ld, capped to %ld)", timeoutMs,
                      waitMs);
    } else {
        log_.LogTrace("LowGetNextPendingPrinterMessage(Timeout = %ld)", waitMs);
    }
    if (abandoned == nullptr) {
        return GetNextPendingMessage(waitMs);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string text;
    for (;;) {
        if (abandoned->load(std::memory_order_acquire)) {
            log_.LogTrace("LowGetNextPendingPrinterMessage: the client is gone, the wait ends");
            return {};
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto slice = std::max(std::chrono::milliseconds(0), std::min(left, kAbandonCheck));
        if (NextMessage(static_cast<long>(slice.count()), text)) {
            messages_.Remove();
            return text;
        }
        if (left <= kAbandonCheck || LineLost()) {
            return {};
        }
    }
}

}  // namespace kv5
