#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_ui.h"

namespace kv5 {

// Answers from lists given in advance and records everything it was shown; for tests and
// scripted sessions. When a list runs out, a box is acknowledged, a question is answered
// Cancel and the connect dialog is cancelled, as nobody is there.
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

}  // namespace kv5
