/*
 * Stands in for a user by means of two queues: the message box and the connect dialog record what
 * they were given, then take the front reply or fall back to a default. Each method holds the one
 * mutex, so queueing, dialogs and readers may run on different threads. The readers return copies,
 * which later calls do not change.
 */
#include "scripted_ui.h"

namespace kv5 {

void ScriptedUi::QueueAnswer(UiAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedUi::QueueConnect(std::optional<ConnectRequest> reply) {
    std::lock_guard lock(mutex_);
    connectReplies_.push_back(std::move(reply));
}

UiAnswer ScriptedUi::MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                                bool systemModal) {
    std::lock_guard lock(mutex_);
    boxes_.push_back({std::string(text), icon, buttons, systemModal});
    if (answers_.empty()) {
        return buttons == UiButtons::Ok ? UiAnswer::Ok : UiAnswer::Cancel;
    }
    const UiAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

bool ScriptedUi::ConnectDialog(ConnectRequest& request) {
    std::lock_guard lock(mutex_);
    // Recorded before request is overwritten below, so the history keeps the values the dialog
    // opened with.
    connectDialogs_.push_back(request);
    // An empty queue and a queued nullopt both cancel and leave request untouched; only the
    // nullopt is used up.
    if (connectReplies_.empty() || !connectReplies_.front()) {
        if (!connectReplies_.empty()) {
            connectReplies_.pop_front();
        }
        return false;
    }
    request = *connectReplies_.front();
    connectReplies_.pop_front();
    return true;
}

void ScriptedUi::ShowStatus(const StatusTexts& texts) {
    std::lock_guard lock(mutex_);
    statusOpen_ = true;
    status_.emplace_back(texts);
}

void ScriptedUi::CloseStatus() {
    std::lock_guard lock(mutex_);
    // A close with no status open adds no entry, so two closes in a row leave one nullopt.
    if (statusOpen_) {
        statusOpen_ = false;
        status_.emplace_back(std::nullopt);
    }
}

void ScriptedUi::ShowPrinterInfo(const CPrinterInfo& /*info*/) {
    std::lock_guard lock(mutex_);
    ++printerInfoShown_;
}

std::vector<ScriptedUi::Shown> ScriptedUi::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<ConnectRequest> ScriptedUi::ConnectDialogs() const {
    std::lock_guard lock(mutex_);
    return connectDialogs_;
}

std::vector<std::optional<StatusTexts>> ScriptedUi::StatusHistory() const {
    std::lock_guard lock(mutex_);
    return status_;
}

int ScriptedUi::PrinterInfoShown() const {
    std::lock_guard lock(mutex_);
    return printerInfoShown_;
}

}  // namespace kv5
