#include "script_tokenizer.h"

namespace kv5::ctl {

bool ScriptTokenizer::Split(std::string_view line, std::vector<std::string>& words,
                            std::string& error) {
    words.clear();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') {
        return true;
    }
    // A NUL is no character a register prints, and wherever a text is handled as C text,
    // the protocol log among those places, it would cut the text short unseen.
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) {
        error = "a NUL character at column " + std::to_string(nul + 1);
        return false;
    }
    ScriptTokenizer tokenizer(line);
    if (!tokenizer.Run(error)) {
        return false;
    }
    words = std::move(tokenizer.words_);
    return true;
}

bool ScriptTokenizer::Run(std::string& error) {
    while (pos_ < line_.size()) {
        if (!Step(line_[pos_++], error)) {
            return false;
        }
    }
    if (quote_ != Quote::None) {
        error = quote_ == Quote::Double ? "unterminated double quote" : "unterminated single quote";
        return false;
    }
    EndWord();
    return true;
}

bool ScriptTokenizer::Step(char c, std::string& error) {
    if (quote_ == Quote::Single) {
        CloseOrTake(c, '\'');
    } else if (c == '\\') {
        return TakeEscaped(error);
    } else if (quote_ == Quote::Double) {
        CloseOrTake(c, '"');
    } else if (c == '"' || c == '\'') {
        quote_ = c == '"' ? Quote::Double : Quote::Single;
        inWord_ = true;
    } else if (IsBlank(c)) {
        EndWord();
    } else {
        Take(c);
    }
    return true;
}

void ScriptTokenizer::CloseOrTake(char c, char closing) {
    if (c == closing) {
        quote_ = Quote::None;
    } else {
        Take(c);
    }
}

void ScriptTokenizer::Take(char c) {
    word_ += c;
    inWord_ = true;
}

bool ScriptTokenizer::TakeEscaped(std::string& error) {
    if (pos_ == line_.size()) {
        error = "backslash at the end of the line";
        return false;
    }
    const char next = line_[pos_];
    // As in a shell, between double quotes only a quote or a backslash is escaped, so that
    // "C:\dir" means what it says.
    if (quote_ == Quote::Double && next != '"' && next != '\\') {
        Take('\\');
        return true;
    }
    Take(next);
    ++pos_;
    return true;
}

void ScriptTokenizer::EndWord() {
    if (inWord_) {
        words_.push_back(std::move(word_));
        word_.clear();
        inWord_ = false;
    }
}

}  // namespace kv5::ctl
