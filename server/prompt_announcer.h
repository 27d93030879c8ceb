#pragma once

#include <memory>

#include "engine_ui.h"
#include "prompt_board.h"

namespace kv5 {

// One port's window onto the person, telling the board about every window that waits for
// an answer while it is up. What the person sees is the inner window's alone.
class PromptAnnouncer : public EngineUi {
public:
    PromptAnnouncer(std::unique_ptr<EngineUi> inner, PromptBoard& board, int port);

    UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                        bool systemModal) override;
    bool ConnectDialog(ConnectRequest& request) override;
    void ShowStatus(const StatusTexts& texts) override;
    void CloseStatus() override;
    void ShowPrinterInfo(const CPrinterInfo& info) override;

private:
    std::unique_ptr<EngineUi> inner_;
    PromptBoard& board_;
    int port_;
};

}  // namespace kv5
