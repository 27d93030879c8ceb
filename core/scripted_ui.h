#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine_ui.h"

namespace kv5 {

// Answers from a list given in advance and records every box it was shown; for tests and
// scripted sessions. When the list runs out, a box is acknowledged and a question is
// answered Cancel, as nobody is there.
class ScriptedUi : public EngineUi {
public:
    struct Shown {
        std::string text;  // Windows-1251
        UiIcon icon;
        UiButtons buttons;
        bool systemModal;
    };

    void QueueAnswer(UiAnswer answer);

    UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                        bool systemModal) override;

    std::vector<Shown> Boxes() const;

private:
    mutable std::mutex mutex_;
    std::deque<UiAnswer> answers_;
    std::vector<Shown> boxes_;
};

}  // namespace kv5
