#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// The day has to be closed by a Z report first.
inline constexpr std::string_view kZReportNeeded = "SOFTNREP";
// More cash asked of the drawer than it holds.
inline constexpr std::string_view kNotEnoughCash = "SOFTNEED";
// An article code never used by a fiscal line, or out of range.
inline constexpr std::string_view kUnknownArticle = "SOFTBADART";
// A fiscal line that gives a used article another name, kind or taxes.
inline constexpr std::string_view kArticleDiffers = "SOFTDIFART";

// Where the key, or the Korvel-7's working mode, stands wrong for a command.
inline constexpr std::string_view kSwitchedOff = "SOFTSYSLOCK";
inline constexpr std::string_view kKeyNotAtRegistration = "SOFTSLWORK";
inline constexpr std::string_view kKeyNotAtXReport = "SOFTSLZREP";
inline constexpr std::string_view kKeyNotAtZReport = "SOFTSLNREP";
inline constexpr std::string_view kKeyNotAtProgramming = "SOFTSLPROG";

// A warning sent before READY: the day has been open more than 24 hours.
inline constexpr std::string_view kDayOverdue = "SOFT24HOUR";

inline std::vector<std::string> readyReply() {
    return {std::string(kReadyReply)};
}

inline std::vector<std::string> refusalReply(std::string_view refusal) {
    return {std::string(refusal)};
}

inline std::vector<std::string> dataThenReady(std::string data) {
    return {std::move(data), std::string(kReadyReply)};
}

}  // namespace kv5sim
