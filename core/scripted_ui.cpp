#include "scripted_ui.h"

namespace kv5 {

void ScriptedUi::QueueAnswer(UiAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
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

std::vector<ScriptedUi::Shown> ScriptedUi::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

}  // namespace kv5
