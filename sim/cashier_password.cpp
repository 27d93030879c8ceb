#include "cashier_password.h"

#include <algorithm>
#include <stdexcept>

#include "fixed_field.h"

namespace kv5sim {

CashierPassword::CashierPassword(std::string_view password)
    : field_(FixedField::fit(password, kWidth)) {
    if (FixedField::length(password) > kWidth) {
        throw std::invalid_argument("a cashier password has at most " + std::to_string(kWidth) +
                                    " characters");
    }
}

// A login cut short reads as blanks where it ends, so a blank password admits a bare
// "UPAS" and nothing else does.
bool CashierPassword::admits(std::string_view login) const {
    const std::string_view rest = login.substr(std::min(login.size(), kFieldStart));
    return FixedField::fit(rest, kWidth) == field_;
}

}  // namespace kv5sim
