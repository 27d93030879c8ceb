#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv5sim {

// The closing command's six fields: the host's sums of the check and how it was paid.
class Payment {
public:
    static constexpr std::size_t kFieldWidth = 10;
    static constexpr std::size_t kFields = 6;

    // How the money moved once the check was paid.
    struct Settlement {
        std::int64_t due = 0;
        std::int64_t cash = 0;  // taken in cash, or paid out for a check that returns money
        std::int64_t cheque = 0;
        std::int64_t credit = 0;
        std::int64_t packing = 0;
        std::int64_t change = 0;
        std::int64_t drawer = 0;  // what the cash drawer gains; negative when it pays out
    };

    // Six fields of ten digits, nothing before or after them.
    static std::optional<Payment> parse(std::string_view fields);

    std::int64_t sales() const { return sales_; }
    std::int64_t returns() const { return returns_; }
    // All six fields zero: the check is paid in cash, exactly.
    bool exact() const;
    // Short of what is due. A check that returns money is paid out, never short.
    bool shortOf(std::int64_t due) const;
    Settlement settle(std::int64_t due) const;

private:
    std::int64_t paid() const { return cash_ + cheque_ + credit_ + packing_; }

    std::int64_t sales_ = 0;
    std::int64_t returns_ = 0;
    std::int64_t packing_ = 0;
    std::int64_t cheque_ = 0;
    std::int64_t credit_ = 0;
    std::int64_t cash_ = 0;
};

}  // namespace kv5sim
