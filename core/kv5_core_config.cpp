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

constexpr unsigned kNoConnection = 1003;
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
    for (;;) {
        if (!NextMessage(settings_.timings.reply, reply)) {
            SetLastError(kNoConnection, "CONNTIMEOUT");
            ShowError(lastErrorMessage_);
            return false;
        }
        if (DeviceErrorTable::IsErrorReply(reply)) {
            if (!HandleDeviceError(reply)) {
                messages_.Drain();
                return false;
            }
        } else if (ReplyText::ContainsAny(reply, mnemonics)) {
            return true;
        }
        messages_.Remove();
    }
}

bool CKV5Core::ReadPrinterInfo(CPrinterInfo& info) {
    log_.LogTrace("ReadPrinterInfo");
    SendToPrinter(ConfigCommand(info));
    std::string reply;
    if (!AwaitDataReply({"CONf", "CONF"}, reply)) {
        return false;
    }
    PrinterInfoParser::ParseConfiguration(reply, info, std::time(nullptr));
    const ModelDetector::Model model = ModelDetector::Detect(info);
    protocolFamily_ = model.ProtocolFamily;
    modelClass_ = model.ModelClass;
    info.MaxArticles = kDefaultMaxArticles;
    UpdateMaxArticles();
    messages_.Drain();

    SendToPrinter("CNAL");
    if (!AwaitDataReply({"CNAL"}, reply)) {
        return false;
    }
    PrinterInfoParser::ParseTaxes(reply, info, std::time(nullptr));
    messages_.Drain();

    const ModelDetector::Model again = ModelDetector::Detect(info);
    protocolFamily_ = again.ProtocolFamily;
    modelClass_ = again.ModelClass;
    if (protocolFamily_ == 1 && modelClass_ >= 5 && modelClass_ <= 9) {
        DocumentsCounters counters;
        GetDocumentsInfo(counters);
    }
    return true;
}

void CKV5Core::UpdateMaxArticles() {
    printerInfo_.MaxArticles = ModelDetector::MaxArticles(protocolFamily_, modelClass_,
                                                          articleMode_, printerInfo_.MaxArticles);
}

std::string CKV5Core::GetPrinterConfig() {
    log_.LogTrace("GetPrinterConfig()");
    const std::string command = ConfigCommand(printerInfo_);
    SendToPrinter(command);
    std::string reply;
    if (!AwaitDataReply({"CONf", "CONF"}, reply)) {
        return {};
    }
    messages_.Drain();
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
    articleMode_ = counters.article_mode;
    UpdateMaxArticles();
    return text;
}

void CKV5Core::GetDisplaySettings(CPrinterInfo& info) {
    log_.LogTrace("GetDisplaySettings(CPrinterInfo& Info)");
    const bool knowsDset = protocolFamily_ == 1 && (modelClass_ == 8 || modelClass_ == 9);
    const std::string text = knowsDset ? InternalGetInfoFromPrinter("dset", "dset") : "1000";
    PrinterInfoParser::ParseDisplaySettings(text, info);
}

}  // namespace kv5
