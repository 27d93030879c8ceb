#pragma once

#include <span>
#include <string_view>

#include "member_table.h"
#include "operation.h"

namespace kv5::ctl {

// How a script line gives a member's parameter, in-process and through a manager alike: a
// number the engine takes in 16 bits is refused on the line when it does not fit them,
// rather than cut to its low bits, which a person typing a script hardly means.
Param ParamOf(const ParamInfo& p);

// Every operation a script may name: the automation members that drive the engine, as the
// member table describes them and the member bindings run them, and a few looks into the
// engine itself that only the in-process console can offer.
class OperationTable {
public:
    static std::span<const Operation> All();
    // Names match regardless of ASCII case, as automation member names do; nullptr when
    // there is no such operation.
    static const Operation* Find(std::string_view name);
};

}  // namespace kv5::ctl
