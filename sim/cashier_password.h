#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv5sim {

// The cashier password a register checks at login. The login carries it in a field of
// ten characters, blank-padded, right after the mnemonic; the register compares the
// whole field, so a password sent without its padding is a wrong one.
class CashierPassword {
public:
    static constexpr std::size_t kWidth = 10;
    static constexpr std::string_view kFactory = "0000000000";

    // Throws std::invalid_argument for more than kWidth characters.
    explicit CashierPassword(std::string_view password = kFactory);

    // login is the whole message, "UPAS" included.
    bool admits(std::string_view login) const;

private:
    static constexpr std::size_t kFieldStart = 4;

    std::string field_;
};

}  // namespace kv5sim
