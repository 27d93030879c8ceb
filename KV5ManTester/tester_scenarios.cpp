#include "tester_scenarios.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "com_status.h"

namespace kv5::tester {

namespace {

using client::Value;
using Args = std::vector<Value>;

// The texts the boxes show.
constexpr std::string_view kComError =
    "[ERROR] COM error while accessing the KV5Manager server: %s";
constexpr std::string_view kCreateFailed = "CoCreateInstanceEx failed: %s";
constexpr std::string_view kInterfaceFailed = "Error connecting to KV5Manager server: %s";
constexpr std::string_view kInitFailedStatus = "Init failed: %s";
constexpr std::string_view kReplyFailed =
    "[ERROR] Faled to retrieve LowGetNextPendingPrinterMessage: %s";
constexpr std::string_view kConfigFailed = "[ERROR] Faled to retrieve GetPrinterConfigXML: %s";
constexpr const char* kLockedByOther =
    "Unable to lock printer. Printer is locked by another application";
constexpr const char* kSendFailed = "Unable to send message to printer";
constexpr const char* kInitFailed = "Init failed";
constexpr const char* kRunLockedByOther = "Принтер занят другим приложением";
constexpr const char* kOnOffDone = "Тестування закінчено.";
constexpr std::size_t kMaxBoxText = 1023;

constexpr const char* kDepartment = "Бакалея";
constexpr const char* kLongGoods =
    "Колбаса очень вкусная и питательная, хотя и вредная для вашего драгоценного и "
    "невосполнимого здоровья.";

struct FiscalLine {
    const char* name;
    std::int32_t qty;
    std::int32_t price;
    std::int32_t dividual;
    std::int32_t article;
    std::int32_t discountDirection;
};

// The test check before and after its change of direction, both taxed at the first rate.
constexpr std::array<FiscalLine, 3> kSaleLines{{
    {"529*Молоко", 25, 1000, 1, -1, 0},
    {kLongGoods, 320, 3708, 1, 12567, 0},
    {"Услуга по упаковке", 0, 1200, 0, 10, 0},
}};
constexpr FiscalLine kReturnLine{kLongGoods, 1245, 123, 1, 12567, 0};
// The manager's copy marks its first line differently and adds a line of its own.
constexpr FiscalLine kCopyFirstLine{"529*Молоко", 25, 1000, 1, 1, -1};
constexpr FiscalLine kCopyExtraLine{"Бальзам", 1000, 1, 1, 2024, 0};
constexpr FiscalLine kRunLine{"Колбаска", 1, 123, 0, 100, 0};

std::string Format(std::string_view format, const std::string& value) {
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text.substr(0, kMaxBoxText);
}

// One scenario's calls: each reported to the sink, and the standalone program's rule that
// a failed call ends the scenario with the COM-error box.
class Run {
public:
    explicit Run(const ScenarioContext& context) : context_(context) {}

    bool Standalone() const { return context_.flavour == Flavour::Standalone; }
    bool Ok() const { return ok_; }
    ScenarioSink& Sink() const { return context_.sink; }
    const TesterSettings& Settings() const { return context_.settings; }

    CallResult Call(DeviceObject& object, std::string_view member, const Args& args = {}) {
        CallResult result = object.Call(member, args);
        context_.sink.CallMade(member, result);
        return result;
    }

    // False when the scenario ends here: only the standalone program stops at a failure.
    bool Go(const CallResult& result) {
        if (result.Ok() || !Standalone()) {
            return true;
        }
        ComError(kComError, result);
        return false;
    }

    void ComError(std::string_view format, const CallResult& result) {
        std::string description = DescribeStatus(result.hr);
        if (!result.detail.empty()) {
            description += " " + result.detail;
        }
        Fail(BoxKind::Warning, Format(format, description));
    }

    void Fail(BoxKind kind, const std::string& text) {
        ok_ = false;
        context_.sink.Box(kind, text);
    }

    std::unique_ptr<DeviceObject> Create(const std::string& host) {
        Creation creation = context_.factory.Create(host);
        const CallResult& outcome = creation.reach.Ok() ? creation.create : creation.reach;
        context_.sink.CallMade("create", outcome);
        if (!creation.reach.Ok()) {
            ComError(kCreateFailed, creation.reach);
        } else if (!creation.create.Ok()) {
            ComError(kInterfaceFailed, creation.create);
        }
        return std::move(creation.object);
    }

    CallResult Init(DeviceObject& object, std::int32_t port) {
        const TesterSettings& s = Settings();
        return Call(object, "Init", {port, s.cashier, s.password, 0, s.application});
    }

private:
    const ScenarioContext& context_;
    bool ok_ = true;
};

// A port lock taken by a scenario is given back however the scenario ends: a lock left
// behind by a failed call would keep every till of the port waiting.
class PortLock {
public:
    PortLock(Run& run, DeviceObject& object) : run_(run), object_(object) {}
    ~PortLock() { Unlock(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    CallResult Take() {
        const CallResult result =
            run_.Call(object_, "LockPrinter", {run_.Settings().lockTimeoutMs});
        held_ = result.Ok();
        return result;
    }
    // Takes the lock for a scenario that needs it; false when the scenario ends here, after
    // telling the person why.
    bool TakeOrTell() {
        const CallResult locked = Take();
        if (!run_.Go(locked)) {
            return false;
        }
        if (!locked.Ok()) {
            run_.Fail(BoxKind::Plain, kLockedByOther);
            return false;
        }
        return true;
    }
    void Unlock() {
        if (held_) {
            held_ = false;
            run_.Call(object_, "UnlockPrinter");
        }
    }

private:
    Run& run_;
    DeviceObject& object_;
    bool held_ = false;
};

CallResult FiscalLineEx(Run& run, DeviceObject& object, const FiscalLine& line) {
    return run.Call(object, "FiscalLineEx",
                    {std::string(line.name), line.qty, line.price, line.dividual, 1, 0,
                     line.article, line.discountDirection, std::string(), 0});
}

std::vector<FiscalLine> SaleLines(Flavour flavour) {
    std::vector<FiscalLine> lines(kSaleLines.begin(), kSaleLines.end());
    if (flavour == Flavour::ManagerCopy) {
        lines.front() = kCopyFirstLine;
        lines.insert(lines.begin() + 1, kCopyExtraLine);
    }
    return lines;
}

// The check's body between the lock and the closing: false when it ended early.
bool PrintCheckLines(Run& run, DeviceObject& object, Flavour flavour) {
    if (!run.Go(run.Call(object, "OpenCheck", {std::string(kDepartment)}))) {
        return false;
    }
    for (const FiscalLine& line : SaleLines(flavour)) {
        if (!run.Go(FiscalLineEx(run, object, line))) {
            return false;
        }
    }
    return run.Go(run.Call(object, "SetCurrentCheckDirection", {0})) &&
           run.Go(FiscalLineEx(run, object, kReturnLine)) &&
           run.Go(run.Call(object, "PrintBarcode", {0, 1, 1, std::string("g12345TEST")}));
}

bool PrintCheckClosing(Run& run, DeviceObject& object) {
    const CallResult sum = run.Call(object, "CloseCheck");
    if (!run.Go(sum)) {
        return false;
    }
    const std::string digits = std::to_string(sum.number);
    return run.Go(run.Call(object, "PutToDisplay", {std::string("СУМА"), digits})) &&
           run.Go(run.Call(object, "PutToExternalDisplay", {"Сумма:\r\n" + digits, 1}));
}

// Two bytes of UTF-8 from a code point of the Cyrillic block.
void AppendTwoBytes(std::string& out, unsigned code) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

unsigned UpperCyrillic(unsigned code) {
    if (code >= 0x430 && code <= 0x44F) {
        return code - 0x20;
    }
    if (code >= 0x450 && code <= 0x45F) {
        return code - 0x50;
    }
    return code == 0x491 ? 0x490 : code;
}

}  // namespace

std::string UpperCase(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 'a' && byte <= 'z') {
            out += static_cast<char>(byte - 'a' + 'A');
        } else if ((byte & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const unsigned code = ((byte & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            AppendTwoBytes(out, UpperCyrillic(code));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string RunHost(Flavour flavour) {
    return flavour == Flavour::Standalone ? "\\\\localhost" : "localhost";
}

bool Connect(const ScenarioContext& context, HeldDevice& held, const std::string& host,
             std::int32_t port) {
    held.object.reset();
    Run run(context);
    std::unique_ptr<DeviceObject> object = run.Create(host);
    if (!object) {
        return false;
    }
    held.port = port;
    const CallResult init = run.Init(*object, port);
    if (!init.Ok()) {
        // Either way the dialog is not connected afterwards; the object goes with the box.
        run.ComError(run.Standalone() ? kComError : kInitFailedStatus, init);
        return false;
    }
    held.object = std::move(object);
    return run.Ok();
}

bool ShowPortNumber(const ScenarioContext& context, DeviceObject& object) {
    Run run(context);
    const CallResult port = run.Call(object, "GetPortNumber");
    if (!run.Go(port)) {
        return false;
    }
    const std::int32_t number = port.Ok() ? port.number : 0;
    context.sink.Box(BoxKind::Information, "Port number is " + std::to_string(number));
    return run.Ok();
}

bool SendCommand(const ScenarioContext& context, DeviceObject& object, const std::string& command) {
    Run run(context);
    PortLock lock(run, object);
    if (!lock.TakeOrTell()) {
        return false;
    }
    const CallResult sent = run.Call(object, "LowSendMessageToPrinter", {command});
    if (!run.Go(sent)) {
        return false;
    }
    if (!sent.Ok()) {
        run.Fail(BoxKind::Plain, kSendFailed);
        return false;
    }
    while (!context.sink.StopAsked()) {
        const CallResult reply =
            run.Call(object, "LowGetNextPendingPrinterMessage", {context.settings.replyTimeoutMs});
        if (!run.Go(reply)) {
            return false;
        }
        if (!reply.Ok()) {
            run.ComError(kReplyFailed, reply);
            break;
        }
        if (reply.text.empty()) {
            break;
        }
        const std::string upper = UpperCase(reply.text);
        context.sink.ReplyReceived(upper);
        if (upper == "READY") {
            break;
        }
    }
    lock.Unlock();
    return run.Ok();
}

bool ShowConfiguration(const ScenarioContext& context, DeviceObject& object) {
    Run run(context);
    PortLock lock(run, object);
    if (!lock.TakeOrTell()) {
        return false;
    }
    const CallResult xml = run.Call(object, "GetPrinterConfigXML", {1});
    if (!run.Go(xml)) {
        return false;
    }
    if (!xml.Ok()) {
        run.ComError(kConfigFailed, xml);
    } else if (!xml.text.empty()) {
        context.sink.ReplyReceived(xml.text);
    }
    lock.Unlock();
    return run.Ok();
}

bool PrintTestCheck(const ScenarioContext& context, DeviceObject& object) {
    Run run(context);
    PortLock lock(run, object);
    if (!lock.TakeOrTell()) {
        return false;
    }
    if (!PrintCheckLines(run, object, context.flavour) || !PrintCheckClosing(run, object)) {
        return false;
    }
    // The manager fails this call when no error was recorded: that is no message, not a
    // failure of the check just printed.
    const CallResult message = run.Call(object, "GetLastErrorMessage");
    lock.Unlock();
    if (message.Ok() && !message.text.empty()) {
        run.Fail(BoxKind::Warning, message.text);
    }
    return run.Ok();
}

bool ConnectPrintDisconnect(const ScenarioContext& context) {
    Run run(context);
    std::unique_ptr<DeviceObject> object = run.Create(RunHost(context.flavour));
    if (!object) {
        return false;
    }
    const TesterSettings& s = context.settings;
    const CallResult init =
        run.Call(*object, "Init", {s.runPort, s.runCashier, s.password, 1, s.runApplication});
    if (!run.Go(init)) {
        return false;
    }
    if (!init.Ok()) {
        run.Fail(BoxKind::Plain, kInitFailed);
        return false;
    }
    PortLock lock(run, *object);
    const CallResult locked = lock.Take();
    if (!run.Go(locked)) {
        return false;
    }
    if (!locked.Ok()) {
        run.Fail(BoxKind::Plain, kRunLockedByOther);
        return false;
    }
    const CallResult opened = run.Call(*object, "OpenCheck", {std::string(kDepartment)});
    if (!run.Go(opened)) {
        return false;
    }
    if (opened.Ok()) {
        if (!run.Go(FiscalLineEx(run, *object, kRunLine))) {
            return false;
        }
        const CallResult sum = run.Call(*object, "CloseCheck");
        if (!run.Go(sum)) {
            return false;
        }
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", sum.number / 100.0);
        if (!run.Go(run.Call(*object, "PutToDisplay", {std::string("СУМА"), std::string(shown)}))) {
            return false;
        }
    }
    lock.Unlock();
    return run.Ok();
}

bool OnOffTest(const ScenarioContext& context, HeldDevice& held, const std::string& host,
               std::int32_t port) {
    held.object.reset();
    Run run(context);
    for (int pass = 0; pass < context.settings.onOffPasses && !context.sink.StopAsked(); ++pass) {
        std::unique_ptr<DeviceObject> object = run.Create(host);
        if (!object) {
            return false;
        }
        held.port = port;
        if (!run.Go(run.Init(*object, port))) {
            break;
        }
    }
    OnOffFinished(context.sink);
    return run.Ok();
}

void OnOffFinished(ScenarioSink& sink) {
    sink.Box(BoxKind::Plain, kOnOffDone);
}

}  // namespace kv5::tester
