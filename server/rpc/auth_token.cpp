/*
 * Makes the access token and compares a presented one with it. Generate fills a fixed buffer from
 * getrandom and spells it in hex, or gives an empty string on failure; Matches refuses an empty
 * expected token, so that failure cannot let a client in.
 */
#include "auth_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kv5 {

namespace {

constexpr std::size_t kTokenBytes = 32;

bool FillRandom(std::array<std::uint8_t, kTokenBytes>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The call may deliver fewer bytes than asked, so the next round continues behind those
        // already filled.
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string AuthToken::Generate() {
    std::array<std::uint8_t, kTokenBytes> bytes{};
    if (!FillRandom(bytes)) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        // High half first: 0x3A becomes "3a".
        token.push_back(kHex[b >> 4]);
        token.push_back(kHex[b & 0x0F]);
    }
    return token;
}

bool AuthToken::Matches(std::string_view expected, std::string_view presented) {
    if (expected.empty() || expected.size() != presented.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        difference |=
            static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(presented[i]);
    }
    return difference == 0;
}

}  // namespace kv5
