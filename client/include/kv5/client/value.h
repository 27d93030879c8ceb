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

// Why one call did not succeed, as the manager told it: a stable upper-case code (the
// device's own, such as "HARDPAPER", or the manager's, such as "NOCHECKOPEN"), the message
// a person would be shown, in UTF-8, and who refused: "device" or "manager".
struct Reason {
    std::string code;
    std::string message;
    std::string source;

    bool operator==(const Reason&) const = default;
};

// The status code a member returned: an HRESULT, S_OK (0) on success. A member's failure is
// a status, never an exception: the device said no, or the object is not attached. A call
// that did not succeed (its status, or the failure value of its result: 0, -1, an empty
// text) carries the reason of that call alone, where the manager gave one.
//
// [[nodiscard]]: a till that drops a status prints on after a refusal it never saw; one that
// means to ignore it says so with a cast to void.
struct [[nodiscard]] Status {
    std::uint32_t hr = 0;
    std::optional<Reason> reason;

    bool Ok() const { return hr == 0; }
    // "S_OK", "E_FAIL", ... or the number in hexadecimal.
    std::string_view Name() const;
};

// A status and the member's out value, which is absent where the member did not set it
// (E_FAIL on a text that came back empty, for instance).
template <class T>
struct [[nodiscard]] Result : Status {
    std::optional<T> value;
};

// What an invoke gives back when the member is named at run time.
struct [[nodiscard]] Reply : Status {
    std::string hrName;  // as the manager named it
    std::optional<Value> value;
};

}  // namespace kv5::client
