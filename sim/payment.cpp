#include "payment.h"

#include <array>

#include "decimal_field.h"

namespace kv5sim {

std::optional<Payment> Payment::parse(std::string_view fields) {
    if (fields.size() != kFields * kFieldWidth) {
        return std::nullopt;
    }
    Payment payment;
    const std::array targets{&payment.sales_,  &payment.returns_, &payment.packing_,
                             &payment.cheque_, &payment.credit_,  &payment.cash_};
    for (std::size_t i = 0; i < kFields; ++i) {
        const auto value = DecimalField::parse(fields.substr(i * kFieldWidth, kFieldWidth));
        if (!value) {
            return std::nullopt;
        }
        *targets[i] = *value;
    }
    return payment;
}

bool Payment::exact() const {
    return sales_ == 0 && returns_ == 0 && paid() == 0;
}

bool Payment::shortOf(std::int64_t due) const {
    return !exact() && paid() < due;
}

// The cash field carries no sign: for a check that returns money it is what the host
// pays out, and the register pays out what is due whatever the field says.
Payment::Settlement Payment::settle(std::int64_t due) const {
    if (exact() || due < 0) {
        return {.due = due, .cash = due < 0 ? -due : due, .drawer = due};
    }
    const std::int64_t change = paid() - due;
    return {.due = due,
            .cash = cash_,
            .cheque = cheque_,
            .credit = credit_,
            .packing = packing_,
            .change = change,
            .drawer = cash_ - change};
}

}  // namespace kv5sim
