// Waiting for the device's answer. There is one loop, AwaitReply: wait on the queue's
// event, look at the oldest message, let the caller's classifier say what it is, act on
// that, repeat. A limit applies to the wait for the next message and starts again after
// every message that did not end the wait, so a device that keeps talking keeps the wait
// alive. Every wait of the engine is that loop with its own classifier; what differs is
// only which messages are answers and what a time-out means to the caller.
//
// Warnings never end a wait: a "paper nearly out" that arrives before a query's data is
// removed and the wait goes on for the data.

#include <chrono>

#include "device_error_table.h"
#include "kv5_core.h"
#include "reply_text.h"

namespace kv5 {

namespace {

constexpr unsigned kNoConnection = 1003;
constexpr std::string_view kConnTimeout = "CONNTIMEOUT";

}  // namespace

bool CKV5Core::NextMessage(long timeoutMs, std::string& text) {
    if (!messages_.WaitForMessage(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))) {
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
    SendToPrinter(message);
    return true;
}

std::string CKV5Core::LowGetNextPendingPrinterMessage(long timeoutMs) {
    return GetNextPendingMessage(timeoutMs);
}

}  // namespace kv5
