#pragma once

#include <string>
#include <string_view>

namespace kv5 {

// The secret a client shows to be let in: anyone who can read the owner-only token file is
// the person the manager runs for, so reading it is the whole of the authentication.
class AuthToken {
public:
    // 32 bytes from the kernel's random source as 64 lower-case hex digits; empty when the
    // source cannot be read (the caller must then refuse to start rather than run open).
    static std::string Generate();

    // Compares in time that depends only on the lengths, so that a client cannot find the
    // token one character at a time by timing refusals. An empty expected token matches
    // nothing.
    static bool Matches(std::string_view expected, std::string_view presented);
};

}  // namespace kv5
