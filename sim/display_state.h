#pragma once

#include <string>
#include <string_view>

namespace kv5sim {

// What the register's displays show: the customer display's two lines, and the external
// display the host writes to through the register. UTF-8.
struct DisplayState {
    std::string line1{};
    std::string line2{};
    std::string external{};

    // The customer display on one line: each line without its trailing blanks, the second,
    // when it shows anything, after a '|'.
    std::string customer() const {
        const std::string first = trimmed(line1);
        const std::string second = trimmed(line2);
        return second.empty() ? first : first + "|" + second;
    }

    bool operator==(const DisplayState&) const = default;

private:
    static std::string trimmed(std::string_view text) {
        const auto end = text.find_last_not_of(' ');
        return std::string(end == std::string_view::npos ? std::string_view{}
                                                         : text.substr(0, end + 1));
    }
};

}  // namespace kv5sim
