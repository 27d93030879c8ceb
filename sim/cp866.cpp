/*
 * Converts text between UTF-8 and code page 866 with two iconv descriptors, opened once and closed
 * by the destructor. Both directions share convert(). A descriptor carries conversion state, so
 * one object must not convert on two threads at once.
 */
#include "cp866.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kv5sim {
namespace {

struct Substitution {
    std::string_view utf8;
    std::string_view replacement;
};

constexpr std::array kSubstitutions{
    Substitution{"\u0406", "I"},
    Substitution{"\u0456", "i"},
};

iconv_t open(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to + ": " +
                                 std::strerror(errno));
    }
    return cd;
}

std::string substitute(std::string_view utf8) {
    std::string text(utf8);
    for (const Substitution& s : kSubstitutions) {
        // The search resumes after the replacement, so inserted text is not scanned again.
        for (auto at = text.find(s.utf8); at != std::string::npos;
             at = text.find(s.utf8, at + s.replacement.size())) {
            text.replace(at, s.utf8.size(), s.replacement);
        }
    }
    return text;
}

}  // namespace

Cp866::Cp866() : toWire_(open("CP866", "UTF-8")), fromWire_(open("UTF-8", "CP866")) {}

Cp866::~Cp866() {
    iconv_close(toWire_);
    iconv_close(fromWire_);
}

std::optional<std::string> Cp866::encode(std::string_view utf8) {
    // The input length is room enough: each character takes at least one byte in UTF-8 and exactly
    // one in code page 866.
    return convert(toWire_, substitute(utf8), utf8.size());
}

std::string Cp866::decode(std::string_view cp866) {
    // A code page 866 character takes at most three bytes in UTF-8.
    return convert(fromWire_, cp866, cp866.size() * 3).value_or(std::string{});
}

std::optional<std::string> Cp866::convert(iconv_t cd, std::string_view in, std::size_t room) {
    // Returns the descriptor to its initial state, so an earlier failed conversion cannot affect
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(room, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // Two Cyrillic letters decoded with room for 6 bytes leave 2 unused, so 4 remain.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace kv5sim
