/*
 * Offers the member table's operations to scripts and carries each call to an object on a manager.
 * Find turns a typed name into a row of the list that Operations builds from the table, or
 * explains why there is none. Run then takes that row with the script's arguments, converts them
 * to client values by the row's parameter kinds, invokes the member and turns the reply into a
 * printable result.
 */
#include "remote_target.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ascii_case.h"
#include "kv5/client/remote_object.h"
#include "member_table.h"
#include "operation_table.h"
#include "script_args.h"

namespace kv5::ctl {

namespace {

// kv5ctl calls them itself, from its command line and at the end.
constexpr std::string_view kOwnMembers[] = {"Init", "Done"};

bool IsOwn(std::string_view name) {
    return std::any_of(std::begin(kOwnMembers), std::end(kOwnMembers),
                       [&](std::string_view own) { return EqualsIgnoringAsciiCase(own, name); });
}

std::vector<Operation> RemoteRows() {
    std::vector<Operation> rows;
    for (const MemberInfo& m : MemberTable::Korvel5().members) {
        // Leaving these out here is what makes Find miss them and give its own explanation.
        if (IsOwn(m.name)) {
            continue;
        }
        std::vector<Param> params;
        // Only the in parameters are taken; an out value comes back in the reply instead.
        for (std::size_t i = 0; i < MemberTable::InCount(m); ++i) {
            params.push_back(ParamOf(m.params[i]));
        }
        // data() passes no length, so the table's names and help texts must end in a NUL.
        rows.push_back({m.name.data(), std::move(params), nullptr, m.help.data()});
    }
    return rows;
}

// Goes by the number of arguments given, so parameters left off the end are not sent. The index
// into op.params is unchecked: args must not hold more entries than op has parameters.
std::vector<client::Value> ValuesOf(const Operation& op, const ScriptArgs& args) {
    std::vector<client::Value> values;
    for (std::size_t i = 0; i < args.Size(); ++i) {
        switch (op.params[i].kind) {
            case Param::Kind::Integer:
                values.emplace_back(static_cast<std::int32_t>(args.Int(i)));
                break;
            case Param::Kind::Date:
                values.emplace_back(args.Date(i));
                break;
            case Param::Kind::Text:
                values.emplace_back(args.Word(i));  // UTF-8: the manager converts it
                break;
        }
    }
    return values;
}

// What the in-process console prints for the same member: the out value, "ok" when there
// is none, the status's name when it is not S_OK.
OpResult ResultOf(const client::Reply& reply) {
    // Failure is settled first, so a value in a failed reply is ignored.
    if (!reply.Ok()) {
        if (!reply.reason) {
            return OpResult::Status(reply.hr);
        }
        return OpResult::Status(
            reply.hr,
            OpResult::Reason{reply.reason->code, reply.reason->message, reply.reason->source});
    }
    if (!reply.value) {
        return OpResult::None();
    }
    if (const auto* number = std::get_if<std::int32_t>(&*reply.value)) {
        return OpResult::Integer(*number);
    }
    if (const auto* text = std::get_if<std::string>(&*reply.value)) {
        return OpResult::Text(*text);
    }
    return OpResult::None();
}

}  // namespace

std::span<const Operation> RemoteTarget::Operations() {
    // Built on the first call and unchanged afterwards, so the row pointers that Find hands out
    // stay valid.
    static const std::vector<Operation> rows = RemoteRows();
    return rows;
}

const Operation* RemoteTarget::Find(std::string_view name, std::string& whyNot) const {
    const auto rows = Operations();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Operation& op) {
        return EqualsIgnoringAsciiCase(op.name, name);
    });
    if (it != rows.end()) {
        return &*it;
    }
    // Built up rather than concatenated: GCC 12 at -O3 mistakes "'" + text for an
    // overlapping copy (its bug 105329) and warns.
    std::string quoted(1, '\'');
    quoted.append(name).push_back('\'');
    // Reached only when no row matched, so whyNot is left untouched on success. A name such as
    // "init" lands here in any letter case.
    if (IsOwn(name)) {
        whyNot = quoted +
                 " is kv5ctl's own: Init from --port, --cashier and the password, Done at "
                 "the end";
    } else if (OperationTable::Find(name) != nullptr) {
        whyNot = quoted + " looks into an engine of kv5ctl's own: only without --host";
    } else {
        whyNot = "unknown operation " + quoted;
    }
    return nullptr;
}

OpResult RemoteTarget::Run(const Operation& op, const ScriptArgs& args) {
    // The name sent is the row's spelling, not the script's: a line typed in another case still
    // invokes the member as the table writes it.
    return ResultOf(object_.Invoke(op.name, ValuesOf(op, args)));
}

}  // namespace kv5::ctl
