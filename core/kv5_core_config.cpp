// Reading the device's configuration record: "CONF"/"CONf", "CNAL", "GLCN" and "dset", and
// the protocol family and model class every other operation branches on.

#include <ctime>

#include "device_error_table.h"
#include "kv5_core.h"
#include "model_detector.h"
#include "printer_info_parser.h"
#include "reply_text.h"

namespace kv5 {

namespace {

constexpr std::size_t kKeyPosition = 74;
constexpr long kDefaultMaxArticles = 1999;

}  // namespace

const char* CKV5Core::ConfigCommand(const CPrinterInfo& info) {
    // Only the oldest devices (serials 440...) send the key position as a bit value; they
    // know "CONF". Every other device is asked with "CONf" once its serial number is known.
    return info.SerialNumber.empty() || info.SerialNumber.rfind("440", 0) == 0 ? "CONF" : "CONf";
}

bool CKV5Core::AwaitDataReply(std::initializer_list<std::string_view> mnemonics,
                              std::string& reply) {
    const auto dataReply = [mnemonics](std::string_view text) {
        if (DeviceErrorTable::IsErrorReply(text)) {
            return ErrorReply(text);
        }
        return ReplyText::ContainsAny(text, mnemonics) ? Reply::Answer : Reply::Other;
    };
    switch (AwaitReply(settings_.timings.reply, dataReply, ErrorReplies::Recorded, &reply)) {
        case WaitEnd::Answer:
            return true;
        case WaitEnd::TimedOut:
            RecordTimeout(true);
            break;
        case WaitEnd::Failed:
        case WaitEnd::Ready:
            break;
    }
    return false;
}

void CKV5Core::DetectModel(CPrinterInfo& info) {
    const ModelDetector::Model model = ModelDetector::Detect(info);
    caps_ = ModelCapabilities::Of(model.ProtocolFamily, model.ModelClass);
}

bool CKV5Core::ReadPrinterInfo(CPrinterInfo& info) {
    log_.LogTrace("ReadPrinterInfo");
    std::string reply;
    if (!SendToPrinter(ConfigCommand(info)) || !AwaitDataReply({"CONf", "CONF"}, reply)) {
        return false;
    }
    PrinterInfoParser::ParseConfiguration(reply, info, std::time(nullptr));
    DetectModel(info);
    info.MaxArticles = kDefaultMaxArticles;
    UpdateMaxArticles();

    if (!SendToPrinter("CNAL") || !AwaitDataReply({"CNAL"}, reply)) {
        return false;
    }
    PrinterInfoParser::ParseTaxes(reply, info, std::time(nullptr));

    DetectModel(info);
    if (caps_.readsCountersAtStart) {
        DocumentsCounters counters;
        GetDocumentsInfo(counters);
    }
    return true;
}

void CKV5Core::UpdateMaxArticles() {
    printerInfo_.MaxArticles = ModelDetector::MaxArticles(caps_.protocolFamily, caps_.modelClass,
                                                          articleMode_, printerInfo_.MaxArticles);
}

std::string CKV5Core::GetPrinterConfig() {
    log_.LogTrace("GetPrinterConfig()");
    const std::string command = ConfigCommand(printerInfo_);
    std::string reply;
    if (!SendToPrinter(command) || !AwaitDataReply({"CONf", "CONF"}, reply)) {
        return {};
    }
    // After "CONF" the key position comes as a bit value; callers get its digit either way.
    if (command == "CONF" && reply.size() > kKeyPosition) {
        reply[kKeyPosition] = static_cast<char>(reply[kKeyPosition] + 48);
    }
    return reply.substr(4);
}

std::int16_t CKV5Core::GetPrinterKeyPosition() {
    log_.LogTrace("GetPrinterKeyPosition()");
    if (!ReadPrinterInfo(printerInfo_)) {
        return -1;
    }
    return PrinterInfoParser::KeyPositionNumber(printerInfo_.KeyPosition);
}

std::string CKV5Core::GetDocumentsInfo(DocumentsCounters& counters) {
    log_.LogTrace("GetDocumentsInfo()");
    std::string text = InternalGetInfoFromPrinter("GLCN", "GLCN");
    PrinterInfoParser::ParseCounters(text, counters);
    // Without an answer the device's article mode is unknown, not 0: keep what was known.
    if (!text.empty()) {
        articleMode_ = counters.article_mode;
        UpdateMaxArticles();
    }
    return text;
}

void CKV5Core::GetDisplaySettings(CPrinterInfo& info) {
    log_.LogTrace("GetDisplaySettings(CPrinterInfo& Info)");
    const std::string text =
        caps_.knowsDisplaySettings ? InternalGetInfoFromPrinter("dset", "dset") : "1000";
    PrinterInfoParser::ParseDisplaySettings(text, info);
}

}  // namespace kv5
