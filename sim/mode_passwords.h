#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv5sim {

// The passwords that let the Korvel-7 into its registration, reports and programming
// modes. The mode switch carries the password right after the mode digit, and the
// register compares all the rest of the command with it; the off mode takes none.
class ModePasswords {
public:
    static constexpr std::size_t kMaxLength = 4;
    static constexpr std::string_view kFactory = "5827,6394,7416";

    // "R,X,P": the registration, reports and programming passwords, each of at most
    // kMaxLength characters. Throws std::invalid_argument for anything else.
    static ModePasswords parse(std::string_view text);

    ModePasswords() : ModePasswords(parse(kFactory)) {}

    // mode is 0 to 3.
    bool admits(std::uint8_t mode, std::string_view given) const;
    const std::array<std::string, 3>& all() const { return passwords_; }

private:
    explicit ModePasswords(std::array<std::string, 3> passwords)
        : passwords_(std::move(passwords)) {}

    std::array<std::string, 3> passwords_;
};

}  // namespace kv5sim
