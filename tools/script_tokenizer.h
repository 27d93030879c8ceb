#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv5::ctl {

// Splits a script line into words the way a shell would, without expansions: blanks
// separate words; "double quotes" and 'single quotes' keep blanks inside one word and may
// make an empty one; a backslash takes the next character as it is, except between double
// quotes, where it does so only for '"' and '\' and is otherwise an ordinary character.
// A line whose first non-blank character is '#' is a comment and has no words; a '#'
// elsewhere is an ordinary character.
class ScriptTokenizer {
public:
    // False, with the reason, when a quote is not closed, the line ends in a backslash or
    // holds a NUL character.
    static bool Split(std::string_view line, std::vector<std::string>& words, std::string& error);

private:
    enum class Quote { None, Single, Double };

    explicit ScriptTokenizer(std::string_view line) : line_(line) {}
    bool Run(std::string& error);
    bool Step(char c, std::string& error);
    void CloseOrTake(char c, char closing);
    void Take(char c);
    bool TakeEscaped(std::string& error);
    void EndWord();
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

    std::string_view line_;
    std::size_t pos_ = 0;
    Quote quote_ = Quote::None;
    bool inWord_ = false;
    std::string word_;
    std::vector<std::string> words_;
};

}  // namespace kv5::ctl
