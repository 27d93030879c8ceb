#pragma once

#include <string>
#include <string_view>

namespace kv5 {

enum class UiIcon { Stop, Exclamation, Information, Question };
enum class UiButtons { Ok, RetryCancel };
enum class UiAnswer { Ok, Retry, Cancel };

class CPrinterInfo;

// What the connect dialog is filled with and gives back (Windows-1251).
struct ConnectRequest {
    std::string portName;  // "COMn" or a tty path; empty: the person chooses from the list
    std::string cashier;
    std::string password;
    std::size_t cashierLimit =
        9;  // 9 for protocol family 1 (and before the first connection), 4 else
};

// The three texts of the status window; an empty text hides its field.
struct StatusTexts {
    std::string operation;
    std::string goods;
    std::string amount;
};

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

    // The connect dialog, modal: false when the person cancels; on OK the request holds
    // what the person chose and typed.
    virtual bool ConnectDialog(ConnectRequest& request) = 0;

    // The status window: shown (created when needed) with these texts, without waiting for
    // the person; closed when the operation is over.
    virtual void ShowStatus(const StatusTexts& texts) = 0;
    virtual void CloseStatus() = 0;

    // The device information dialog, modal: returns when the person closes it.
    virtual void ShowPrinterInfo(const CPrinterInfo& info) = 0;

    // The question the connection asks when the device or the port does not answer.
    bool AskRetry(std::string_view text) {
        return MessageBox(text, UiIcon::Stop, UiButtons::RetryCancel, true) == UiAnswer::Retry;
    }
};

}  // namespace kv5
