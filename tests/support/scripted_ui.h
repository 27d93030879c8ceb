#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_ui.h"

namespace kv5 {

// Answers from lists given in advance and records everything it was shown, so that a test
// can play the person at the screen. When a list runs out, a box is acknowledged, a question is
// answered Cancel and the connect dialog is cancelled, as nobody is there.
class ScriptedUi : public EngineUi {
public:
    struct Shown {
        std::string text;  // Windows-1251
        UiIcon icon;
        UiButtons buttons;
        bool systemModal;
    };

    void QueueAnswer(UiAnswer answer);
    // The next connect dialog ends with OK and these values; nullopt: with Cancel.
    void QueueConnect(std::optional<ConnectRequest> reply);

    UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                        bool systemModal) override;
    bool ConnectDialog(ConnectRequest& request) override;
    void ShowStatus(const StatusTexts& texts) override;
    void CloseStatus() override;
    void ShowPrinterInfo(const CPrinterInfo& info) override;

    std::vector<Shown> Boxes() const;
    // The requests the connect dialog was opened with.
    std::vector<ConnectRequest> ConnectDialogs() const;
    // Every status window state in order; a closed window shows as nullopt.
    std::vector<std::optional<StatusTexts>> StatusHistory() const;
    int PrinterInfoShown() const;

private:
    mutable std::mutex mutex_;
    std::deque<UiAnswer> answers_;
    std::deque<std::optional<ConnectRequest>> connectReplies_;
    std::vector<Shown> boxes_;
    std::vector<ConnectRequest> connectDialogs_;
    std::vector<std::optional<StatusTexts>> status_;
    bool statusOpen_ = false;
    int printerInfoShown_ = 0;
};

inline void ScriptedUi::QueueAnswer(UiAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

inline void ScriptedUi::QueueConnect(std::optional<ConnectRequest> reply) {
    std::lock_guard lock(mutex_);
    connectReplies_.push_back(std::move(reply));
}

inline UiAnswer ScriptedUi::MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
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

inline bool ScriptedUi::ConnectDialog(ConnectRequest& request) {
    std::lock_guard lock(mutex_);
    connectDialogs_.push_back(request);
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

inline void ScriptedUi::ShowStatus(const StatusTexts& texts) {
    std::lock_guard lock(mutex_);
    statusOpen_ = true;
    status_.emplace_back(texts);
}

inline void ScriptedUi::CloseStatus() {
    std::lock_guard lock(mutex_);
    if (statusOpen_) {
        statusOpen_ = false;
        status_.emplace_back(std::nullopt);
    }
}

inline void ScriptedUi::ShowPrinterInfo(const CPrinterInfo& /*info*/) {
    std::lock_guard lock(mutex_);
    ++printerInfoShown_;
}

inline std::vector<ScriptedUi::Shown> ScriptedUi::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

inline std::vector<ConnectRequest> ScriptedUi::ConnectDialogs() const {
    std::lock_guard lock(mutex_);
    return connectDialogs_;
}

inline std::vector<std::optional<StatusTexts>> ScriptedUi::StatusHistory() const {
    std::lock_guard lock(mutex_);
    return status_;
}

inline int ScriptedUi::PrinterInfoShown() const {
    std::lock_guard lock(mutex_);
    return printerInfoShown_;
}

}  // namespace kv5
