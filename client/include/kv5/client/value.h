#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kv5::client {

// One argument or out value of a member: nothing, a 32-bit number, an automation date (days
// since 30 December 1899, the fraction the time of day) or a UTF-8 text.
using Value = std::variant<std::monostate, std::int32_t, double, std::string>;

// The status code a member returned: an HRESULT, S_OK (0) on success. A member's failure is
// a status, never an exception: the device said no, or the object is not attached.
struct Status {
    std::uint32_t hr = 0;

    bool Ok() const { return hr == 0; }
    // "S_OK", "E_FAIL", ... or the number in hexadecimal.
    std::string_view Name() const;
};

// A status and the member's out value, which is absent where the member did not set it
// (E_FAIL on a text that came back empty, for instance).
template <class T>
struct Result : Status {
    std::optional<T> value;
};

// What an invoke gives back when the member is named at run time.
struct Reply : Status {
    std::string hrName;  // as the manager named it
    std::optional<Value> value;
};

}  // namespace kv5::client
