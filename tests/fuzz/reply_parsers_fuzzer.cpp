// Every reader of a device reply: configuration, tax rates, counters and display settings
// into the engine's records, what the records then give (the model, the documents), the
// data replies behind the XML documents, the error table and the protocol log's masking.
//
// The first byte picks the reply; the rest is its text as the frame decoder hands it on
// (Windows-1251, any bytes). The documents must stay one line whatever the reply held.

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "device_error_table.h"
#include "documents_counters.h"
#include "kv5_core.h"
#include "model_capabilities.h"
#include "model_detector.h"
#include "printer_info.h"
#include "printer_info_parser.h"
#include "protocol_log.h"

namespace {

using kv5::CKV5Core;
using kv5::PrinterInfoParser;

// 2026-01-15 12:00 UTC: a fixed "now", so that a crash reproduces on any day.
constexpr std::time_t kNow = 1768478400;

void OneLine(const std::string& document) {
    if (document.find('\n') != std::string::npos || document.find('\r') != std::string::npos) {
        std::abort();
    }
}

void Records(const kv5::CPrinterInfo& info) {
    const kv5::ModelDetector::Model model = kv5::ModelDetector::Detect(info);
    (void)kv5::ModelCapabilities::Of(model.ProtocolFamily, model.ModelClass);
    (void)kv5::ModelDetector::MaxArticles(model.ProtocolFamily, model.ModelClass, 2,
                                          info.MaxArticles);
    OneLine(CKV5Core::PrinterConfigDocument(info));
    OneLine(CKV5Core::TaxesInfoDocument(info));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    kv5::CPrinterInfo info;
    switch (data[0] % 10) {
        case 0:
            PrinterInfoParser::ParseConfiguration(reply, info, kNow);
            Records(info);
            break;
        case 1:
            PrinterInfoParser::ParseTaxes(reply, info, kNow);
            Records(info);
            break;
        case 2: {
            kv5::DocumentsCounters counters;
            PrinterInfoParser::ParseCounters(reply, counters);
            OneLine(CKV5Core::DocumentsInfoDocument(counters));
            break;
        }
        case 3:
            PrinterInfoParser::ParseDisplaySettings(reply, info);
            Records(info);
            break;
        case 4:
            OneLine(CKV5Core::ArticleInfoDocument(reply));
            break;
        case 5:
            OneLine(CKV5Core::CashInfoDocument(reply));
            break;
        case 6:
            OneLine(CKV5Core::FiscalInfoDocument(reply));
            break;
        case 7:
            if (kv5::DeviceErrorTable::IsErrorReply(reply)) {
                (void)kv5::DeviceErrorTable::Find(reply);
            }
            break;
        case 8:
            (void)kv5::ProtocolLog::MaskPasswords(reply);
            break;
        default:
            for (const char key : reply) {
                (void)PrinterInfoParser::KeyPositionNumber(key);
            }
            // A configuration reply followed by the tax rates, as the engine reads them.
            PrinterInfoParser::ParseConfiguration(reply, info, kNow);
            PrinterInfoParser::ParseTaxes(reply, info, kNow);
            Records(info);
            break;
    }
    return 0;
}
