/*
 * Splits a comma-separated list into three passwords and checks what a mode switch supplies
 * against them. The default constructor goes through parse() too.
 */
#include "mode_passwords.h"

#include <stdexcept>

#include "fixed_field.h"

namespace kv5sim {

ModePasswords ModePasswords::parse(std::string_view text) {
    std::array<std::string, 3> passwords;
    std::size_t count = 0;
    for (;;) {
        const auto comma = text.find(',');
        // Tested before the store, so a fourth field throws instead of writing past the array.
        if (count == passwords.size()) {
            throw std::invalid_argument("mode passwords are three, R,X,P");
        }
        passwords[count++] = text.substr(0, comma);
        // Without a comma, substr() has already taken all the rest. Empty fields count: "1,,3"
        // gives an empty second password.
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (count != passwords.size()) {
        throw std::invalid_argument("mode passwords are three, R,X,P");
    }
    for (const std::string& password : passwords) {
        if (FixedField::length(password) > kMaxLength) {
            throw std::invalid_argument("a mode password has at most " +
                                        std::to_string(kMaxLength) + " characters: '" + password +
                                        "'");
        }
    }
    return ModePasswords(std::move(passwords));
}

bool ModePasswords::admits(std::uint8_t mode, std::string_view given) const {
    if (mode == 0) {
        return given.empty();
    }
    // Mode 1 reads index 0. The range test comes first, so mode 4 is refused without touching the
    // array.
    return mode <= passwords_.size() && given == passwords_[mode - 1];
}

}  // namespace kv5sim
