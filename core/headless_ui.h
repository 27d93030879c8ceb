#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine_ui.h"

namespace kv5 {

// The window policy with nobody at the screen: a message box counts as shown and
// acknowledged (it is reported to the note function); a question and the connect dialog
// count as Cancel, so that nothing waits for a person who is not there; status windows and
// the information dialog are skipped.
class HeadlessUi : public EngineUi {
public:
    using Note = std::function<void(std::string_view utf8)>;

    // Without a note function boxes are reported on standard error.
    explicit HeadlessUi(Note note = {});

    UiAnswer MessageBox(std::string_view text, UiIcon icon, UiButtons buttons,
                        bool systemModal) override;
    bool ConnectDialog(ConnectRequest& request) override;
    void ShowStatus(const StatusTexts& texts) override;
    void CloseStatus() override;
    void ShowPrinterInfo(const CPrinterInfo& info) override;

private:
    Note note_;
};

}  // namespace kv5
