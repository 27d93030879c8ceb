#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "failure_reason.h"
#include "member_table.h"

namespace kv5 {

// A value crossing the automation boundary: nothing, a 32-bit number, a date or a UTF-8
// text.
using AutomationValue = std::variant<std::monostate, std::int32_t, double, std::string>;

struct InvokeResult {
    std::uint32_t hr = hresult::kOk;
    // The out parameter (or a property's value); absent when the member has none or the
    // status says it was not set.
    std::optional<AutomationValue> value;
    // Why the call did not succeed, its message in UTF-8: set on a failure (a status other
    // than S_OK, or the failure value of the member's result kind) and only then, from what
    // went wrong during this call alone.
    std::optional<FailureReason> reason = std::nullopt;
};

// One object a client created ("KV5Manager.Korvel5", later "KV5Manager.Application").
// The transport calls Invoke on the main thread, one call of a connection at a time, with
// arguments already checked against the member's parameters (count and types; numbers
// marked truncate16 not yet cut). `done` is called exactly once, on whatever thread finished
// the call (a port's strand, or the main thread); the transport takes the result back to
// its own thread. An object is destroyed on the main thread, possibly while a call is still
// running on a strand: it must keep what that call needs alive (shared state) until then.
class AutomationObject {
public:
    using Done = std::function<void(InvokeResult)>;

    virtual ~AutomationObject() = default;
    virtual const InterfaceInfo& Interface() const = 0;
    // For a property, an empty `in` reads it and one value writes it.
    virtual void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) = 0;
    // The client is gone while a call of the object still runs (its connection closed): a
    // wait the client asked for ends now instead of running its course for nobody. The call
    // is still answered (into the void) and the object destroyed after it.
    virtual void Abandon() {}
};

}  // namespace kv5
