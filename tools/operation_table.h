#pragma once

#include <span>
#include <string_view>

#include "operation.h"

namespace kv5::ctl {

// Every operation a script may name. A new engine operation is a new row here.
class OperationTable {
public:
    static std::span<const Operation> All();
    // Names match regardless of ASCII case, as automation member names do; nullptr when
    // there is no such operation.
    static const Operation* Find(std::string_view name);
};

}  // namespace kv5::ctl
