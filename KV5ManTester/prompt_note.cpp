/*
 * Puts a prompt note into words by looking its kind up in a small table and adding the port and,
 * where useful, the prompt's text.
 */
#include "prompt_note.h"

#include <array>
#include <string_view>

namespace kv5::tester {

namespace {

struct PromptKindWords {
    std::string_view kind;
    std::string_view words;
};

constexpr std::array<PromptKindWords, 4> kPromptKinds{{
    {"connect", "connect dialog"},
    {"question", "a question (Retry or Cancel)"},
    {"message", "a message to acknowledge"},
    {"information", "the device information window"},
}};

std::string_view KindWords(const std::string& kind) {
    for (const PromptKindWords& row : kPromptKinds) {
        if (row.kind == kind) {
            return row.words;
        }
    }
    return "a window";
}

}  // namespace

std::string PromptWords(const PromptNote& note) {
    std::string words = std::string(KindWords(note.kind)) + " for COM" + std::to_string(note.port);
    // The connect dialog's text is left out; a "question" on port 4 with text "Again?" gives: a
    // question (Retry or Cancel) for COM4: "Again?".
    if (note.kind != "connect" && !note.text.empty()) {
        words += ": \"" + note.text + '"';
    }
    return words;
}

}  // namespace kv5::tester
