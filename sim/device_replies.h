#pragma once

#include <string_view>

namespace kv5sim {

// A command carried out.
inline constexpr std::string_view kReadyReply = "READY";

// What the register answers instead of READY when it will not carry a command out.
inline constexpr std::string_view kUnknownToModel = "SOFTCOMMAN";
// Out of order: a fiscal line with no check open, a second check, ...
inline constexpr std::string_view kOutOfSequence = "SOFTPROTOC";
// A field of the wrong width, kind or value.
inline constexpr std::string_view kBadParameters = "SOFTPARAM";
// Sums that do not agree with the register's own, or a payment short of the amount due.
inline constexpr std::string_view kWrongSums = "SOFTCHECK";
inline constexpr std::string_view kDiscountTooLarge = "SOFTBADDISC";
// A number too large for the field it has to go out in.
inline constexpr std::string_view kOverflow = "SOFTOVER";

}  // namespace kv5sim
