#pragma once

#include "script_target.h"

namespace kv5 {
class CKV5Core;
}

namespace kv5::ctl {

// A script run against kv5ctl's own engine: every operation of the operation table.
class EngineTarget : public ScriptTarget {
public:
    explicit EngineTarget(CKV5Core& engine) : engine_(engine) {}

    const Operation* Find(std::string_view name, std::string& whyNot) const override;
    OpResult Run(const Operation& op, const ScriptArgs& args) override;

private:
    CKV5Core& engine_;
};

}  // namespace kv5::ctl
