/*
 * Wraps another EngineUi and passes each call on to it, with an entry on the prompt board around
 * the calls that wait for the person. The entry goes up before the inner window is called and
 * comes down when that call returns or throws. The status calls pass straight through without one.
 */
#include "prompt_announcer.h"

#include <string>
#include <utility>

#include "code_page.h"

namespace kv5 {

namespace {

// On the board while the window is up, however the wait ends.
class OpenWhile {
public:
    // The board keeps UTF-8, while the engine's texts arrive in Windows-1251.
    OpenWhile(PromptBoard& board, int port, const char* kind, std::string_view win1251)
        : board_(board), id_(board.Open(port, kind, CodePage::Win1251ToUtf8(win1251))) {}
    ~OpenWhile() { board_.Close(id_); }
    OpenWhile(const OpenWhile&) = delete;
    OpenWhile& operator=(const OpenWhile&) = delete;

private:
    PromptBoard& board_;
    std::uint64_t id_;
};

}  // namespace

PromptAnnouncer::PromptAnnouncer(std::unique_ptr<EngineUi> inner, PromptBoard& board, int port)
    : inner_(std::move(inner)), board_(board), port_(port) {}

UiAnswer PromptAnnouncer::MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                                     bool systemModal) {
    const OpenWhile up(board_, port_, buttons == UiButtons::RetryCancel ? "question" : "message",
                       text);
    return inner_->MessageBox(text, icon, buttons, systemModal);
}

bool PromptAnnouncer::ConnectDialog(ConnectRequest& request) {
    // The board gets its own copy of the port name before the dialog can change the request.
    const OpenWhile up(board_, port_, "connect", request.portName);
    return inner_->ConnectDialog(request);
}

void PromptAnnouncer::ShowStatus(const StatusTexts& texts) {
    inner_->ShowStatus(texts);
}

void PromptAnnouncer::CloseStatus() {
    inner_->CloseStatus();
}

void PromptAnnouncer::ShowPrinterInfo(const CPrinterInfo& info) {
    const OpenWhile up(board_, port_, "information", {});
    inner_->ShowPrinterInfo(info);
}

}  // namespace kv5
