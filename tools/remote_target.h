#pragma once

#include <span>

#include "script_target.h"

namespace kv5::client {
class RemoteObject;
}

namespace kv5::ctl {

// A script run against a device automation object on a manager (kv5ctl --host): each line
// calls the IKorvel5 member it names through libkv5client, its parameters as the member
// table gives them and as the in-process console takes them, its result printed the same
// way. Init and Done are kv5ctl's own, as in-process; the looks into the engine that only an
// engine of kv5ctl's own allows (PrinterInfo and the like) are not offered.
class RemoteTarget : public ScriptTarget {
public:
    explicit RemoteTarget(client::RemoteObject& object) : object_(object) {}

    const Operation* Find(std::string_view name, std::string& whyNot) const override;
    // Throws client::Error when the manager cannot be reached or does not answer.
    OpResult Run(const Operation& op, const ScriptArgs& args) override;

    // Every member a script may call here, as an operation without an engine call.
    static std::span<const Operation> Operations();

private:
    client::RemoteObject& object_;
};

}  // namespace kv5::ctl
