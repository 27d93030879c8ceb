#include "operation_table.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "automation_object.h"
#include "kv5_core.h"
#include "member_binding.h"
#include "member_table.h"
#include "printer_info_json.h"
#include "script_args.h"

namespace kv5::ctl {

// A script names the automation members of IKorvel5 and passes their in-parameters; each
// line runs through the same member bindings as the manager's automation object, so a
// script means the same here as through a manager (kv5ctl --host) and puts the same frames
// on the line. Init is done from the command line and Done at the end; the members that
// concern a client object rather than the engine (GetPortNumber, LockPrinter,
// UnlockPrinter) have nothing to act on in-process and are not offered.

namespace {

std::vector<AutomationValue> ValuesOf(const MemberInfo& m, const ScriptArgs& args) {
    std::vector<AutomationValue> in;
    for (std::size_t i = 0; i < args.Size(); ++i) {
        switch (m.params[i].type) {
            case ValueType::Long:
                in.emplace_back(static_cast<std::int32_t>(args.Int(i)));
                break;
            case ValueType::Double:
                in.emplace_back(args.Date(i));
                break;
            case ValueType::Text:
                in.emplace_back(args.Word(i));  // UTF-8, as a client passes it
                break;
        }
    }
    return in;
}

// What a manager's client gets: the out value, "ok" when there is none, the status's name
// when it is not S_OK.
OpResult ResultOf(const InvokeResult& r) {
    if (r.hr != hresult::kOk) {
        if (!r.reason) {
            return OpResult::Status(r.hr);
        }
        return OpResult::Status(r.hr,
                                OpResult::Reason{r.reason->code, r.reason->message,
                                                 std::string(ReasonSourceName(r.reason->source))});
    }
    if (!r.value) {
        return OpResult::None();
    }
    if (const auto* number = std::get_if<std::int32_t>(&*r.value)) {
        return OpResult::Integer(*number);
    }
    if (const auto* text = std::get_if<std::string>(&*r.value)) {
        return OpResult::Text(*text);
    }
    return OpResult::None();
}

// "method OpenCheck. Opens a sale check ..." reads "Opens a sale check ..." in the list.
const char* SummaryOf(const MemberInfo& m) {
    const std::string prefix = "method " + std::string(m.name) + ". ";
    return m.help.starts_with(prefix) ? m.help.data() + prefix.size() : m.help.data();
}

Operation MemberOperation(const MemberInfo& m) {
    std::vector<Param> params;
    for (std::size_t i = 0; i < MemberTable::InCount(m); ++i) {
        params.push_back(ParamOf(m.params[i]));
    }
    return {m.name.data(), std::move(params),
            [&m](CKV5Core& engine, const ScriptArgs& args) {
                return ResultOf(MemberBinding::Invoke(m, engine, ValuesOf(m, args)));
            },
            SummaryOf(m)};
}

using Args = const ScriptArgs&;

// The engine's own state and waits, for service engineers: only in-process, where there is
// an engine to look into. None of them is an automation member.
std::vector<Operation> EngineOperations() {
    return {
        {"PrinterInfo",
         {},
         [](CKV5Core& e, Args) {
             return OpResult::Json(
                 PrinterInfoJson::Format(e.PrinterInfo(), e.ProtocolFamily(), e.ModelClass()));
         },
         "the configuration record the engine read, as one JSON object"},
        {"CheckTotal",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.CheckTotal()); },
         "the amount due for the open check"},
        {"ActivatePrinterMode",
         {Int32Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.ActivatePrinterMode(a.Int(0))); },
         "switches a Korvel-7's working mode (0..3)"},
        {"WaitForReadyMsg",
         {Int32Param("timeout_ms")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.WaitForReadyMsg(a.Int(0))); },
         "1 on READY or time-out, 0 on a device failure"},
    };
}

const std::vector<Operation>& Rows() {
    static const std::vector<Operation> rows = [] {
        std::vector<Operation> all;
        for (const MemberInfo& m : MemberTable::Korvel5().members) {
            if (MemberBinding::Binds(m)) {
                all.push_back(MemberOperation(m));
            }
        }
        for (Operation& op : EngineOperations()) {
            all.push_back(std::move(op));
        }
        return all;
    }();
    return rows;
}

}  // namespace

Param ParamOf(const ParamInfo& p) {
    // The member table's names are string literals, so their first characters are a
    // NUL-terminated string.
    const char* name = p.name.data();
    switch (p.type) {
        case ValueType::Long:
            return p.truncate16 ? Int16Param(name) : Int32Param(name);
        case ValueType::Double:
            return DateParam(name);
        case ValueType::Text:
            break;
    }
    return TextParam(name);
}

std::span<const Operation> OperationTable::All() {
    return Rows();
}

const Operation* OperationTable::Find(std::string_view name) {
    for (const Operation& op : Rows()) {
        if (EqualsIgnoringAsciiCase(op.name, name)) {
            return &op;
        }
    }
    return nullptr;
}

}  // namespace kv5::ctl
