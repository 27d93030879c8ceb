#pragma once

#include <string_view>

namespace kv5 {

enum class UiIcon { Stop, Exclamation, Information, Question };
enum class UiButtons { Ok, RetryCancel };
enum class UiAnswer { Ok, Retry, Cancel };

// The engine's only way to the person at the workstation. The engine runs on its own
// strand and never touches a window: an implementation shows the box on the thread that
// owns the windows and blocks the caller until the person has answered. Texts are
// Windows-1251, as the engine holds them.
class EngineUi {
public:
    virtual ~EngineUi() = default;

    // A message box; systemModal asks for a box that stays in front of every program.
    virtual UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                                bool systemModal) = 0;

    // The question the connection asks when the device or the port does not answer.
    bool AskRetry(std::string_view text) {
        return MessageBox(text, UiIcon::Stop, UiButtons::RetryCancel, true) == UiAnswer::Retry;
    }
};

}  // namespace kv5
