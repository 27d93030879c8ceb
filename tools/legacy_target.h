#pragma once

#include <cstdint>
#include <span>

#include "script_target.h"

namespace kv5::client {
class Connection;
}

namespace kv5::ctl {

// A script run against the legacy application object "KV5Manager.Application" of a manager
// (kv5ctl --host H --legacy): each line calls the IKV5Manager member it names, Init and InitEx
// included, and prints the plain number or text it returns. A property is read by its name
// and written with "put_NAME VALUE".
class LegacyTarget : public ScriptTarget {
public:
    LegacyTarget(client::Connection& connection, std::int64_t object)
        : connection_(connection), object_(object) {}

    const Operation* Find(std::string_view name, std::string& whyNot) const override;
    // Throws client::Error when the manager cannot be reached or refuses the call.
    OpResult Run(const Operation& op, const ScriptArgs& args) override;

    // Every member and property write a script may name.
    static std::span<const Operation> Operations();

private:
    client::Connection& connection_;
    std::int64_t object_;
};

}  // namespace kv5::ctl
