#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "param.h"

namespace kv5::ctl {

// The arguments of one script line, checked against the operation's parameters: integers
// parsed and within range, texts converted to Windows-1251 for the engine. The words as
// written are kept for echoing them back.
class ScriptArgs {
public:
    // False, with a message naming the operation and the argument, when the count is wrong
    // or a word is not what its parameter takes.
    static bool Bind(std::string_view operation, std::span<const Param> params,
                     std::span<const std::string> words, ScriptArgs& args, std::string& error);

    std::int64_t Int(std::size_t i) const { return values_.at(i).number; }
    // For parameters declared 16-bit, which the range check has kept in range.
    std::int16_t Int16(std::size_t i) const { return static_cast<std::int16_t>(Int(i)); }
    double Date(std::size_t i) const { return values_.at(i).date; }
    // Windows-1251, as the engine takes it.
    const std::string& Text(std::size_t i) const { return values_.at(i).engineText; }
    // UTF-8, as written.
    const std::string& Word(std::size_t i) const { return values_.at(i).word; }
    bool IsText(std::size_t i) const { return values_.at(i).isText; }
    std::size_t Size() const { return values_.size(); }

    // A decimal integer: an optional sign and at least one digit, nothing else. False when
    // the word is not one or does not fit 64 bits.
    static bool ParseInteger(std::string_view word, std::int64_t& value);
    // A day number ("40238.5") or a calendar date ("2010-03-01") as an automation date.
    static bool ParseDate(std::string_view word, double& value);

private:
    struct Value {
        std::string word;
        bool isText = false;
        std::int64_t number = 0;
        double date = 0;
        std::string engineText;
    };

    static std::string CountError(std::string_view operation, std::span<const Param> params,
                                  std::size_t given);
    static bool BindOne(std::string_view operation, const Param& param, const std::string& word,
                        Value& value, std::string& error);

    std::vector<Value> values_;
};

}  // namespace kv5::ctl
