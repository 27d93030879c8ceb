/*
 * Looks script operations up by name in the operation table and calls the function each entry
 * carries on one engine, held by reference.
 */
#include "engine_target.h"

#include "operation_table.h"

namespace kv5::ctl {

const Operation* EngineTarget::Find(std::string_view name, std::string& whyNot) const {
    const Operation* op = OperationTable::Find(name);
    if (op == nullptr) {
        whyNot = "unknown operation '" + std::string(name) + "'";
    }
    return op;
}

OpResult EngineTarget::Run(const Operation& op, const ScriptArgs& args) {
    return op.call(engine_, args);
}

}  // namespace kv5::ctl
