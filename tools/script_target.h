#pragma once

#include <string>
#include <string_view>

#include "op_result.h"
#include "operation.h"

namespace kv5::ctl {

class ScriptArgs;

// What a script's lines run against: kv5ctl's own engine on a line of this machine, or a
// device automation object on a manager. Each offers operations by name and runs them with
// arguments already checked against the operation's parameters.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;

    // The operation a script line names, ASCII case aside; nullptr, with what to tell the
    // person, when this target has none by that name.
    virtual const Operation* Find(std::string_view name, std::string& whyNot) const = 0;
    virtual OpResult Run(const Operation& op, const ScriptArgs& args) = 0;
};

}  // namespace kv5::ctl
