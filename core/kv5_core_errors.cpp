// Device error replies and the system's own errors: what the client reads back in
// LastErrorMessage / LastErrorCode, what the log gets and what the person is shown.

#include "device_error_table.h"
#include "kv5_core.h"
#include "string_table.h"

namespace kv5 {

namespace {

constexpr unsigned kMissingSerialNumber = 2011;
// The texts wait for the client to read them. A client that never does, on a device that
// warns with every line (paper nearly out), must not grow the manager for as long as it
// runs: past this size the oldest entries go, whole.
constexpr std::size_t kMaxKeptErrorText = 8192;

void Append(std::string& texts, std::string_view text) {
    if (!texts.empty()) {
        texts += ';';
    }
    texts += text;
    std::size_t drop = 0;
    while (texts.size() - drop > kMaxKeptErrorText) {
        const std::size_t separator = texts.find(';', drop);
        if (separator == std::string::npos) {
            break;  // one entry alone is kept whatever its size
        }
        drop = separator + 1;
    }
    texts.erase(0, drop);
}

}  // namespace

std::string CKV5Core::MessageText(unsigned messageId) const {
    std::string text = StringTable::Text(messageId);
    if (messageId == kMissingSerialNumber && !settings_.makerContacts.empty()) {
        text += ' ';
        text += settings_.makerContacts;
    }
    return text;
}

void CKV5Core::ShowError(std::string_view text) {
    // A lost line was shown once; what fails after it, and while the engine logs in again
    // on its own, is the same trouble.
    if (showErrorMessages_ && !lineLost_ && !resuming_) {
        ui_->MessageBox(text, UiIcon::Stop, UiButtons::Ok, true);
    }
}

void CKV5Core::NoteCallFailure(std::string_view code, std::string_view message,
                               ReasonSource source) {
    if (!callFailure_) {
        callFailure_ = FailureReason{std::string(code), std::string(message), source};
    }
}

bool CKV5Core::HandleDeviceError(const std::string& reply) {
    Append(lastErrorCode_, reply);
    const DeviceErrorTable::Row* row = DeviceErrorTable::Find(reply);
    const bool warning = row != nullptr && row->kind == DeviceErrorTable::Kind::Warning;
    const std::string text = row == nullptr ? reply : warning ? "" : MessageText(row->message);
    if (!warning) {
        // The row's mnemonic, not the reply around it, so that a client can compare codes.
        NoteCallFailure(row != nullptr ? row->text : std::string_view(reply), text,
                        ReasonSource::Device);
    }
    if (!text.empty()) {
        ShowError(text);
    }
    Append(lastErrorMessage_, text);
    log_.LogError(reply);
    log_.LogError(row != nullptr ? MessageText(row->message) : "");
    return warning;
}

void CKV5Core::SetLastError(unsigned messageId, std::string_view code) {
    RecordError(MessageText(messageId), code);
}

void CKV5Core::RecordError(std::string message, std::string_view code) {
    if (lineLost_) {
        return;  // the loss stays the reason of whatever follows from it
    }
    lastErrorMessage_ = std::move(message);
    lastErrorCode_ = code;
    NoteCallFailure(code, lastErrorMessage_, ReasonSource::Manager);
}

std::string CKV5Core::TakeErrorText(std::string& texts, const char* traceFormat) {
    // Every error reply still queued is recorded before the texts are handed out.
    const auto recordEach = [](std::string_view text) {
        return DeviceErrorTable::IsErrorReply(text) ? Reply::Warning : Reply::Other;
    };
    AwaitReply(0, recordEach);
    std::string result = std::move(texts);
    texts.clear();
    log_.LogTrace(traceFormat, result.c_str());
    return result;
}

std::string CKV5Core::GetLastErrorMessage() {
    return TakeErrorText(lastErrorMessage_, "GetLastErrorMessage() = %s");
}

std::string CKV5Core::GetLastErrorCode() {
    return TakeErrorText(lastErrorCode_, "GetLastErrorCode() = %s");
}

}  // namespace kv5
