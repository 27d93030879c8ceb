// Waiting for the device's answer. Every loop works the same way: wait on the queue's
// event, look at the oldest message, decide, remove it, repeat; a limit applies to the wait
// for the next message and starts again after every message that was not the answer.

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

bool CKV5Core::CheckPendingErrors() {
    std::string text;
    while (NextMessage(settings_.timings.pendingErrors, text)) {
        if (DeviceErrorTable::IsErrorReply(text) && !HandleDeviceError(text)) {
            messages_.Drain();
            return false;
        }
        messages_.Remove();
    }
    return true;
}

std::int16_t CKV5Core::WaitForReadyMsg(long timeoutMs) {
    log_.LogTrace("WaitForReadyMsg(Timeout = %ld)", timeoutMs);
    std::int16_t result = 1;
    std::string text;
    for (;;) {
        if (!NextMessage(timeoutMs, text)) {
            SetLastError(kNoConnection, kConnTimeout);
            break;
        }
        if (DeviceErrorTable::IsErrorReply(text)) {
            if (!HandleDeviceError(text)) {
                messages_.Drain();
                result = 0;
                break;
            }
        } else if (ReplyText::Contains(text, "READY")) {
            messages_.Drain();
            break;
        }
        messages_.Remove();
    }
    log_.LogTrace("WaitForReadyMsg: Result = %d", result);
    return result;
}

std::int16_t CKV5Core::WaitForProbeAnswer() {
    std::string text;
    while (NextMessage(settings_.timings.probeAnswer, text)) {
        // While probing, a SOFT reply is a leftover of an earlier session, not an answer.
        if (ReplyText::Contains(text, "HARD") || ReplyText::Contains(text, "SHUTDOWN")) {
            if (!HandleDeviceError(text)) {
                messages_.Drain();
                return -1;
            }
        } else if (ReplyText::Contains(text, "READY")) {
            messages_.Drain();
            return 1;
        }
        messages_.Remove();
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
    SendToPrinter(command);
    std::string text;
    for (;;) {
        if (!NextMessage(settings_.timings.reply, text)) {
            SetLastError(kNoConnection, kConnTimeout);
            ShowError(lastErrorMessage_);
            return {};
        }
        // A refused query is answered with nothing; the refusal is not recorded.
        if (DeviceErrorTable::IsErrorReply(text)) {
            messages_.Drain();
            return {};
        }
        if (ReplyText::Contains(text, retSeq)) {
            messages_.Drain();
            return text.size() > 4 ? text.substr(4) : std::string();
        }
        messages_.Remove();
    }
}

bool CKV5Core::LowSendMessageToPrinter(std::string_view message) {
    SendToPrinter(message);
    return true;
}

std::string CKV5Core::LowGetNextPendingPrinterMessage(long timeoutMs) {
    return GetNextPendingMessage(timeoutMs);
}

}  // namespace kv5
