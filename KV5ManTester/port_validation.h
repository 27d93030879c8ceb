#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv5::tester {

// The port dialog's rules, shared with the command line: a port from 1 to 16, a host of at
// most 50 characters. Each gives the message the person sees, or nothing when the text is
// good.
inline constexpr std::int32_t kFirstPort = 1;
inline constexpr std::int32_t kLastPort = 16;
inline constexpr std::size_t kMaxHostLength = 50;

std::optional<std::string> PortError(std::string_view text);
std::optional<std::string> HostError(std::string_view text);
// The port of a text PortError accepts.
std::int32_t PortOf(std::string_view text);

}  // namespace kv5::tester
