#include "operation_table.h"

#include <cctype>

#include "documents_counters.h"
#include "kv5_core.h"
#include "printer_info_json.h"
#include "script_args.h"

namespace kv5::ctl {

namespace {

using Args = const ScriptArgs&;

const std::vector<Operation>& Rows() {
    static const std::vector<Operation> rows = {
        {"GetPrinterConfig",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetPrinterConfig()); },
         "the device's configuration record as it sends it"},
        {"GetPrinterKeyPosition",
         {},
         [](CKV5Core& e, Args) { return OpResult::Integer(e.GetPrinterKeyPosition()); },
         "1 R, 2 X, 3 Z, 4 P, 0 other, -1 when it cannot be read"},
        {"GetDocumentsInfo",
         {},
         [](CKV5Core& e, Args) {
             DocumentsCounters counters;
             return OpResult::EngineText(e.GetDocumentsInfo(counters));
         },
         "the document counters as the device sends them"},
        {"GetLastErrorMessage",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetLastErrorMessage()); },
         "the last error's text, then clears it"},
        {"GetLastErrorCode",
         {},
         [](CKV5Core& e, Args) { return OpResult::EngineText(e.GetLastErrorCode()); },
         "the last error's code, then clears it"},
        {"LowSendMessageToPrinter",
         {TextParam("message")},
         [](CKV5Core& e, Args a) { return OpResult::Flag(e.LowSendMessageToPrinter(a.Text(0))); },
         "sends the text as one frame"},
        {"LowGetNextPendingPrinterMessage",
         {Int32Param("timeout_ms")},
         [](CKV5Core& e, Args a) {
             return OpResult::EngineText(e.LowGetNextPendingPrinterMessage(a.Int(0)));
         },
         "the next message from the device, or \"\" after the time-out"},
        {"ActivatePrinterMode",
         {Int32Param("mode")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.ActivatePrinterMode(a.Int(0))); },
         "switches a Korvel-7's working mode (0..3)"},
        {"SetTableMode",
         {Int16Param("mode")},
         [](CKV5Core& e, Args a) {
             return OpResult::Integer(e.SetTableMode(static_cast<std::int16_t>(a.Int(0))));
         },
         "table mode on (positive) or off"},
        {"WaitForReadyMsg",
         {Int32Param("timeout_ms")},
         [](CKV5Core& e, Args a) { return OpResult::Integer(e.WaitForReadyMsg(a.Int(0))); },
         "1 on READY or time-out, 0 on a device failure"},
        {"SetShowErrorMessages",
         {SwitchParam("on")},
         [](CKV5Core& e, Args a) {
             e.SetShowErrorMessages(a.Int(0) != 0);
             return OpResult::None();
         },
         "error message boxes (printed on standard error) on or off"},
        {"SetShowPrinterStatus",
         {SwitchParam("on")},
         [](CKV5Core& e, Args a) {
             e.SetShowStatusDialogs(a.Int(0) != 0);
             return OpResult::None();
         },
         "the engine's status windows on or off"},
        {"PrinterInfo",
         {},
         [](CKV5Core& e, Args) {
             return OpResult::Json(
                 PrinterInfoJson::Format(e.PrinterInfo(), e.ProtocolFamily(), e.ModelClass()));
         },
         "the configuration record the engine read, as one JSON object"},
    };
    return rows;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const Operation> OperationTable::All() {
    return Rows();
}

const Operation* OperationTable::Find(std::string_view name) {
    for (const Operation& op : Rows()) {
        if (SameName(op.name, name)) {
            return &op;
        }
    }
    return nullptr;
}

}  // namespace kv5::ctl
