#pragma once

#include <functional>
#include <vector>

#include "op_result.h"
#include "param.h"

namespace kv5 {
class CKV5Core;
}

namespace kv5::ctl {

class ScriptArgs;

// One row of the operation table: what a script line names, what it takes, and how the
// engine is called with arguments already checked against `params`. The texts point into
// the member table, or are literals: they live as long as the program.
struct Operation {
    using Call = std::function<OpResult(CKV5Core& engine, const ScriptArgs& args)>;

    const char* name;
    std::vector<Param> params;
    Call call;
    const char* summary;
};

}  // namespace kv5::ctl
