// A port's window onto the person tells the board about every window that waits for the
// person, for exactly as long as it is up; windows that wait for nobody are not told.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "printer_info.h"
#include "prompt_announcer.h"

namespace kv5 {
namespace {

// Looks at the board while each window is up.
class PeekingUi : public EngineUi {
public:
    // Only a reference is kept, so the board must outlive this object. The test declares the board
    // before the announcer that owns this window, and locals are destroyed in reverse order.
    explicit PeekingUi(const PromptBoard& board) : board_(board) {}

    // Peeks before returning, so what is recorded is the board as it stands during the call. The
    // answer itself plays no part, since the cases drop it.
    UiAnswer MessageBox(std::string_view, UiIcon, UiButtons, bool) override {
        Peek();
        return UiAnswer::Ok;
    }
    bool ConnectDialog(ConnectRequest&) override {
        Peek();
        return false;
    }
    void ShowStatus(const StatusTexts&) override { Peek(); }
    void CloseStatus() override { Peek(); }
    void ShowPrinterInfo(const CPrinterInfo&) override { Peek(); }

    // Grows with each peek. After a single call, one entry means exactly one prompt was open at
    // that moment, and none means the board was empty.
    std::vector<OpenPrompt> seen;

private:
    void Peek() {
        const std::vector<OpenPrompt> open = board_.Current();
        seen.insert(seen.end(), open.begin(), open.end());
    }
    const PromptBoard& board_;
};

TEST(PromptAnnouncerTest, EachWaitingWindowIsOnTheBoardWhileItIsUp) {
    struct Case {
        const char* name;
        std::function<void(EngineUi&)> show;
        const char* kind;  // nullptr: waits for nobody, nothing on the board
        const char* text;
    };
    // The window gets Windows-1251 bytes while the case expects the UTF-8 literal, so these two
    // cases also check that the text reaches the board converted back to UTF-8.
    const std::string question = CodePage::Utf8ToWin1251("Немає зв'язку з ЕККР");
    const std::string box = CodePage::Utf8ToWin1251("Нема паперу");
    const std::vector<Case> cases = {
        {"question",
         [&](EngineUi& ui) { ui.MessageBox(question, UiIcon::Stop, UiButtons::RetryCancel, true); },
         "question", "Немає зв'язку з ЕККР"},
        {"message",
         [&](EngineUi& ui) { ui.MessageBox(box, UiIcon::Exclamation, UiButtons::Ok, true); },
         "message", "Нема паперу"},
        {"connect",
         [](EngineUi& ui) {
             ConnectRequest request;
             request.portName = "COM4";
             ui.ConnectDialog(request);
         },
         "connect", "COM4"},
        {"information", [](EngineUi& ui) { ui.ShowPrinterInfo(CPrinterInfo()); }, "information",
         ""},
        {"status",
         [](EngineUi& ui) {
             ui.ShowStatus({"Друк", "", ""});
         },
         nullptr, ""},
        {"status closed", [](EngineUi& ui) { ui.CloseStatus(); }, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptBoard board;
        std::vector<std::pair<OpenPrompt, bool>> told;
        // Set before the window is shown, since the opening has to be recorded as well as the
        // closing.
        board.SetListener([&told](const OpenPrompt& p, bool open) { told.push_back({p, open}); });
        auto inner = std::make_unique<PeekingUi>(board);
        // Taken before the move: the announcer owns the window afterwards, and this reference is
        // how the test still reads what it saw.
        PeekingUi& peeking = *inner;
        PromptAnnouncer announcer(std::move(inner), board, 4);
        c.show(announcer);
        // The call has returned by now, so its prompt must be gone again, whichever window it was.
        EXPECT_TRUE(board.Current().empty());
        if (c.kind == nullptr) {
            EXPECT_TRUE(peeking.seen.empty());
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(peeking.seen.size(), 1u);
        EXPECT_EQ(peeking.seen[0].port, 4);
        EXPECT_EQ(peeking.seen[0].kind, c.kind);
        EXPECT_EQ(peeking.seen[0].text, c.text);
        ASSERT_EQ(told.size(), 2u);
        // Opening and closing must report an equal prompt, first with true and then with false.
        EXPECT_EQ(told[0], std::make_pair(peeking.seen[0], true));
        EXPECT_EQ(told[1], std::make_pair(peeking.seen[0], false));
    }
}

TEST(PromptBoardTest, AListenerTakenAwayIsToldNoMore) {
    PromptBoard board;
    int told = 0;
    board.SetListener([&told](const OpenPrompt&, bool) { ++told; });
    const std::uint64_t first = board.Open(3, "connect", "COM3");
    const std::uint64_t second = board.Open(5, "question", "?");
    EXPECT_NE(first, second);
    // An empty function takes the listener away; the board itself goes on keeping its prompts.
    board.SetListener({});
    board.Close(first);
    board.Close(first);  // twice: nothing more to close
    // The two openings were counted. The closing came after the listener was taken away, so the
    // count stays at 2.
    EXPECT_EQ(told, 2);
    ASSERT_EQ(board.Current().size(), 1u);
    EXPECT_EQ(board.Current()[0].id, second);
}

}  // namespace
}  // namespace kv5
