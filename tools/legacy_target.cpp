/*
 * Turns script lines into "invoke" requests on one remote object. The member table is expanded
 * once into a static list of operations, with an extra put_ row for each property; Find returns a
 * pointer into that list, and Run works the member and the kind of call back out of the row's
 * name. ResultOf then maps the reply to an operation result. The read and write rows of a property
 * send the same member name and differ in the kind.
 */
#include "legacy_target.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "kv5/client/connection.h"
#include "member_table.h"
#include "operation_table.h"
#include "script_args.h"

namespace kv5::ctl {

namespace {

constexpr std::string_view kPutPrefix = "put_";

// The names of the property writes, kept for the program's life: Operation points at them.
const std::vector<std::string>& PutNames() {
    // The list is complete before any c_str() is taken from it; growing it later could move short
    // strings and leave rows with dangling pointers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const MemberInfo& m : MemberTable::Application().members) {
            if (m.kind == MemberKind::Property) {
                n.push_back(std::string(kPutPrefix) + std::string(m.name));
            }
        }
        return n;
    }();
    return names;
}

std::vector<Operation> LegacyRows() {
    std::vector<Operation> rows;
    // Counts the properties passed so far. It picks the right entry of PutNames() only because
    // both loops walk the same table in the same order with the same Property test.
    std::size_t put = 0;
    for (const MemberInfo& m : MemberTable::Application().members) {
        std::vector<Param> params;
        for (std::size_t i = 0; i < MemberTable::InCount(m); ++i) {
            params.push_back(ParamOf(m.params[i]));
        }
        rows.push_back({m.name.data(), std::move(params), nullptr, m.help.data()});
        if (m.kind == MemberKind::Property) {
            // The write row takes a single argument, modelled on the property's last parameter.
            Param value = ParamOf(m.params.back());
            value.name = "Value";
            rows.push_back({PutNames()[put++].c_str(), {value}, nullptr, m.help.data()});
        }
    }
    return rows;
}

nlohmann::json ArgsOf(const Operation& op, const ScriptArgs& args) {
    nlohmann::json values = nlohmann::json::array();
    for (std::size_t i = 0; i < args.Size(); ++i) {
        switch (op.params[i].kind) {
            case Param::Kind::Integer:
                values.push_back(static_cast<std::int32_t>(args.Int(i)));
                break;
            case Param::Kind::Date:
                values.push_back(args.Date(i));
                break;
            case Param::Kind::Text:
                values.push_back(args.Word(i));  // UTF-8: the manager converts it
                break;
        }
    }
    return values;
}

OpResult ResultOf(const nlohmann::json& result) {
    // A missing hr counts as success. A non-zero one wins over any value, and a value that is
    // neither an integer nor a string, such as a boolean or null, yields None.
    const std::uint32_t hr = result.value("hr", std::uint32_t{0});
    if (hr != 0) {
        return OpResult::Status(hr);
    }
    const auto value = result.find("value");
    if (value == result.end()) {
        return OpResult::None();
    }
    if (value->is_number_integer()) {
        return OpResult::Integer(value->get<std::int64_t>());
    }
    if (value->is_string()) {
        return OpResult::Text(value->get<std::string>());
    }
    return OpResult::None();
}

}  // namespace

std::span<const Operation> LegacyTarget::Operations() {
    static const std::vector<Operation> rows = LegacyRows();
    return rows;
}

const Operation* LegacyTarget::Find(std::string_view name, std::string& whyNot) const {
    const auto rows = Operations();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Operation& op) {
        return EqualsIgnoringAsciiCase(op.name, name);
    });
    if (it != rows.end()) {
        return &*it;
    }
    std::string quoted(1, '\'');
    quoted.append(name).push_back('\'');
    whyNot = "unknown member " + quoted + " of the legacy interface";
    return nullptr;
}

OpResult LegacyTarget::Run(const Operation& op, const ScriptArgs& args) {
    std::string_view name = op.name;
    // Tests the row's own name, not the word typed in the script, so the case-sensitive prefix
    // test holds even when Find matched a different case.
    const bool put = name.starts_with(kPutPrefix);
    const MemberInfo* member =
        MemberTable::Find(MemberTable::Application(), put ? name.substr(kPutPrefix.size()) : name);
    const char* kind =
        member != nullptr && member->kind == MemberKind::Property ? (put ? "put" : "get") : "call";
    return ResultOf(connection_.Request(
        "invoke", {{"object", object_},
                   {"member", put ? std::string(name.substr(kPutPrefix.size())) : op.name},
                   {"args", ArgsOf(op, args)},
                   {"kind", kind}}));
}

}  // namespace kv5::ctl
