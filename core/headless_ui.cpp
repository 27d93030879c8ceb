/*
 * Answers the engine's window calls at once, reporting message boxes and the refused connect
 * dialog as lines of text.
 */
#include "headless_ui.h"

#include <cstdio>

#include "code_page.h"

namespace kv5 {

HeadlessUi::HeadlessUi(Note note) : note_(std::move(note)) {}

UiAnswer HeadlessUi::MessageBox(std::string_view text, UiIcon /*icon*/, UiButtons buttons,
                                bool /*systemModal*/) {
    // Any button set other than Ok counts as a question, so one added later is answered Cancel
    // too.
    const bool question = buttons != UiButtons::Ok;
    const std::string line = (question ? "question answered Cancel: " : "message acknowledged: ") +
                             CodePage::Win1251ToUtf8(text);
    if (note_) {
        note_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return question ? UiAnswer::Cancel : UiAnswer::Ok;
}

bool HeadlessUi::ConnectDialog(ConnectRequest& /*request*/) {
    // Unlike a message box, this has no standard error fallback; the request stays unchanged
    // either way.
    if (note_) {
        note_("connect dialog cancelled: nobody at the screen");
    }
    return false;
}

void HeadlessUi::ShowStatus(const StatusTexts& /*texts*/) {}

void HeadlessUi::CloseStatus() {}

void HeadlessUi::ShowPrinterInfo(const CPrinterInfo& /*info*/) {}

}  // namespace kv5
