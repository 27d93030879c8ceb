#pragma once

#include <string>

#include "recording_log.h"
#include "scripted_ui.h"

namespace kv5::test {

// Writes every change of the status window into the log record ("[status] <operation>",
// "[closed]"), so that the window shows in order with the commands.
class TimelineUi : public ScriptedUi {
public:
    explicit TimelineUi(RecordingLog& log) : log_(log) {}
    void ShowStatus(const StatusTexts& texts) override {
        log_.OnLogLine("[status] " + texts.operation);
        ScriptedUi::ShowStatus(texts);
    }
    void CloseStatus() override {
        log_.OnLogLine("[closed]");
        ScriptedUi::CloseStatus();
    }

private:
    RecordingLog& log_;
};

}  // namespace kv5::test
