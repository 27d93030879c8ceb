/*
 * Runs the tester's scenarios against a device object, from connecting and raw commands to test
 * checks and repeated logins. Each scenario builds a Run, which forwards the device calls, reports
 * each to the sink and remembers whether a failure was shown; that memory feeds the returned bool.
 * Scenarios that print, exchange raw messages or read the configuration hold a PortLock around
 * those calls. A check goes in the order lock, open, lines, close, display, unlock. The flavours
 * part mostly in Run::Go: the standalone program stops at a failed call, the manager's copy
 * carries on without a box.
 */
#include "tester_scenarios.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "com_status.h"
#include "failure_text.h"

namespace kv5::tester {

namespace {

using client::Value;
using Args = std::vector<Value>;

// The texts the boxes show besides the failures (failure_text.h).
constexpr const char* kOnOffDone = "Тестування закінчено.";
constexpr const char* kCheckPrinted = "Тестовий чек надруковано";

constexpr const char* kDepartment = "Бакалея";
constexpr const char* kLongGoods =
    "Колбаса очень вкусная и питательная, хотя и вредная для вашего драгоценного и "
    "невосполнимого здоровья.";

// The arguments that vary between test lines; FiscalLineEx below fills in the rest with constants.
// The names point at string literals, so the tables can be constexpr and nothing has to be freed.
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
// Sent after the sale lines, once SetCurrentCheckDirection has been called with 0.
constexpr FiscalLine kReturnLine{kLongGoods, 1245, 123, 1, 12567, 0};
// The manager's copy marks its first line differently and adds a line of its own.
constexpr FiscalLine kCopyFirstLine{"529*Молоко", 25, 1000, 1, 1, -1};
constexpr FiscalLine kCopyExtraLine{"Бальзам", 1000, 1, 1, 2024, 0};
constexpr FiscalLine kRunLine{"Колбаска", 1, 123, 0, 100, 0};

// One scenario's calls: each reported to the sink, and the standalone program's rule that
// a failed call ends the scenario with a box that says what failed, why and what to try.
class Run {
public:
    explicit Run(const ScenarioContext& context) : context_(context) {}

    bool Standalone() const { return context_.flavour == Flavour::Standalone; }
    // Turns false at the first Fail and never back. A failed call that Go lets pass in the
    // manager's copy leaves it true.
    bool Ok() const { return ok_; }
    ScenarioSink& Sink() const { return context_.sink; }
    const TesterSettings& Settings() const { return context_.settings; }
    // For a scenario that logs in without Init below; the port is used only in the failure texts.
    void SetPort(std::int32_t port) { port_ = port; }

    // Keeps the member's name for Refused, which therefore has to be given the result of the
    // latest call, or its box would name another one. A failure is reported to the sink here but
    // not acted on.
    CallResult Call(DeviceObject& object, std::string_view member, const Args& args = {}) {
        last_ = member;
        CallResult result = object.Call(member, args);
        context_.sink.CallMade(member, result);
        return result;
    }

    // False when the scenario ends here: only the standalone program stops at a failure.
    bool Go(const CallResult& result) {
        if (result.Ok() || !Standalone()) {
            return true;
        }
        Refused(result);
        return false;
    }

    // The last call failed: the box says what, why and what to try.
    void Refused(const CallResult& result) {
        Fail(BoxKind::Warning, CallFailure(last_, port_, result));
    }

    void Fail(BoxKind kind, const std::string& text) {
        ok_ = false;
        context_.sink.Box(kind, text);
    }

    // The sink gets one "create" entry: the failure to reach the host if there was one, otherwise
    // the creation's own result. The object may be null, so callers test it before use.
    std::unique_ptr<DeviceObject> Create(const std::string& host) {
        Creation creation = context_.factory.Create(host);
        const CallResult& outcome = creation.reach.Ok() ? creation.create : creation.reach;
        context_.sink.CallMade("create", outcome);
        if (!creation.reach.Ok()) {
            Fail(BoxKind::Warning, ReachFailure(host, creation.reach));
        } else if (!creation.create.Ok()) {
            Fail(BoxKind::Warning, CreateFailure(host, creation.create));
        }
        if (creation.object) {
            // The callback captures the sink's address and not this Run, because Connect hands the
            // object on after its Run is gone. The sink must therefore outlive every prompt the
            // object can still report.
            ScenarioSink* sink = &context_.sink;
            creation.object->WatchPrompts(
                [sink](const PromptNote& note) { sink->PersonAsked(note); });
        }
        return std::move(creation.object);
    }

    CallResult Init(DeviceObject& object, std::int32_t port) {
        const TesterSettings& s = Settings();
        // Stored before the call, so that the box for a refused login already names this port.
        port_ = port;
        return Call(object, "Init", {port, s.cashier, s.password, 0, s.application});
    }

private:
    const ScenarioContext& context_;
    std::string last_;
    std::int32_t port_ = 0;
    bool ok_ = true;
};

// A port lock taken by a scenario is given back however the scenario ends: a lock left
// behind by a failed call would keep every till of the port waiting.
class PortLock {
public:
    // Declare the lock after the Run and the object: locals are destroyed in reverse order, and
    // the destructor may still call through both.
    PortLock(Run& run, DeviceObject& object) : run_(run), object_(object) {}
    ~PortLock() { Unlock(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    CallResult Take() {
        const CallResult result =
            run_.Call(object_, "LockPrinter", {run_.Settings().lockTimeoutMs});
        // A refused lock leaves this false, so that Unlock never gives back a lock that was not
        // taken.
        held_ = result.Ok();
        return result;
    }
    // Takes the lock for a scenario that needs it; false when the scenario ends here, after
    // telling the person why.
    bool TakeOrTell() {
        // Goes to Refused directly instead of through Go, so a refused lock ends the scenario in
        // both flavours.
        const CallResult locked = Take();
        if (!locked.Ok()) {
            run_.Refused(locked);
            return false;
        }
        return true;
    }
    void Unlock() {
        if (held_) {
            // Cleared before the call, so that the destructor sends no second UnlockPrinter after
            // an explicit one. A failed unlock reaches the sink but does not change the scenario's
            // result.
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
    // The copy's check comes out as four lines: its own first line, the extra one, then the
    // long-named goods and the packing service unchanged.
    if (flavour == Flavour::ManagerCopy) {
        lines.front() = kCopyFirstLine;
        lines.insert(lines.begin() + 1, kCopyExtraLine);
    }
    return lines;
}

// The check's body between the lock and the closing: false when it ended early.
bool PrintCheckLines(Run& run, DeviceObject& object, Flavour flavour) {
    // In the manager's copy Go is true for every result, so the lines are attempted even after a
    // failed opening; PrintTestCheck then asks the device for its last error message.
    if (!run.Go(run.Call(object, "OpenCheck", {std::string(kDepartment)}))) {
        return false;
    }
    for (const FiscalLine& line : SaleLines(flavour)) {
        if (!run.Go(FiscalLineEx(run, object, line))) {
            return false;
        }
    }
    // The && chain keeps the order: the direction changes before the return line is sent, and the
    // barcode comes last.
    return run.Go(run.Call(object, "SetCurrentCheckDirection", {0})) &&
           run.Go(FiscalLineEx(run, object, kReturnLine)) &&
           run.Go(run.Call(object, "PrintBarcode", {0, 1, 1, std::string("g12345TEST")}));
}

// The closing and the displays; the check's total, or nothing when it ended early.
std::optional<std::int32_t> PrintCheckClosing(Run& run, DeviceObject& object) {
    const CallResult sum = run.Call(object, "CloseCheck");
    if (!run.Go(sum)) {
        return std::nullopt;
    }
    // The displays get the total as bare hundredths: 9783, not "97.83".
    const std::string digits = std::to_string(sum.number);
    if (!run.Go(run.Call(object, "PutToDisplay", {std::string("СУМА"), digits})) ||
        !run.Go(run.Call(object, "PutToExternalDisplay", {"Сумма:\r\n" + digits, 1}))) {
        return std::nullopt;
    }
    // Only the manager's copy gets here with a failed closing. The displays were still tried, but
    // the number of a refused call must not pass for a total.
    if (!sum.Ok()) {
        return std::nullopt;
    }
    return sum.number;
}

// Hundredths as the register prints them: "97.83".
std::string Money(std::int32_t hundredths) {
    // The longest result, "-21474836.48" for the lowest 32-bit value, takes 12 characters and the
    // terminator, so the buffer cannot overflow.
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", hundredths / 100.0);
    return shown;
}

// The check's number leads the register's nine numbers ("1234;9783;...").
std::string CheckNumber(const CallResult& result) {
    // Without a semicolon find gives npos and the whole text is taken. A failed call or an empty
    // first field, as in ";9783", gives "unknown".
    const std::size_t end = result.text.find(';');
    const std::string number = result.text.substr(0, end);
    return result.Ok() && !number.empty() ? number : std::string("unknown");
}

// Seconds with one decimal: 12340 ms becomes "12.3".
std::string ElapsedText(std::chrono::steady_clock::duration time) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", std::chrono::duration<double>(time).count());
    return shown;
}

// Two bytes of UTF-8 from a code point of the Cyrillic block.
void AppendTwoBytes(std::string& out, unsigned code) {
    // Holds for codes 0x80 to 0x7FF. For 0x41F the high bits give 0xC0 | 0x10 = 0xD0 and the low
    // six give 0x80 | 0x1F = 0x9F.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// Small letters sit at two distances from their capitals: 0x43F goes to 0x41F, 0x456 to 0x406. The
// letter 0x491 lies outside both ranges, right after its capital. Other codes come back unchanged.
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

// The result has as many bytes as the input, since each mapping stays within its one- or two-byte
// form. Longer UTF-8 sequences are copied byte by byte, and so is a lead byte cut off at the end.
std::string UpperCase(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 'a' && byte <= 'z') {
            out += static_cast<char>(byte - 'a' + 'A');
        } else if ((byte & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            // For the bytes D0 BF this is 0x10 << 6 | 0x3F = 0x43F; its capital 0x41F is written
            // as D0 9F. The extra ++i then skips the second byte, which is already used.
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
    // The old object goes before a new one is made, so a failed attempt leaves the dialog with
    // none rather than with the previous connection.
    held.object.reset();
    Run run(context);
    std::unique_ptr<DeviceObject> object = run.Create(host);
    if (!object) {
        return false;
    }
    // Set before the login, so the chosen port is kept even when the login is refused.
    held.port = port;
    const CallResult init = run.Init(*object, port);
    if (!init.Ok()) {
        // Either way the dialog is not connected afterwards; the object goes with the box.
        run.Refused(init);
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
    // Only the manager's copy reaches this with a failed call, and its box then shows 0.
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
    // Sent under the lock, which is held until the replies are read, so that command and replies
    // form one exchange.
    const CallResult sent = run.Call(object, "LowSendMessageToPrinter", {command});
    if (!sent.Ok()) {
        run.Refused(sent);
        return false;
    }
    // Each turn waits for one reply, bounded by replyTimeoutMs. The loop ends at a stop request, a
    // failure, an empty reply or "READY"; a stop is noticed only between two replies.
    while (!context.sink.StopAsked()) {
        const CallResult reply =
            run.Call(object, "LowGetNextPendingPrinterMessage", {context.settings.replyTimeoutMs});
        if (!reply.Ok()) {
            run.Refused(reply);
            if (run.Standalone()) {
                return false;
            }
            break;
        }
        if (reply.text.empty()) {
            break;
        }
        // Raised before the comparison, so "ready" in small letters ends the loop too. The sink
        // gets that last reply as well.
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
    if (!xml.Ok()) {
        run.Refused(xml);
    } else if (!xml.text.empty()) {
        // An empty configuration shows nothing and still counts as success.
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
    if (!PrintCheckLines(run, object, context.flavour)) {
        return false;
    }
    const std::optional<std::int32_t> total = PrintCheckClosing(run, object);
    // Without a total the manager's copy goes on, to fetch the device's error message below.
    if (!total && run.Standalone()) {
        return false;
    }
    const CallResult result = total ? run.Call(object, "GetCheckResult") : CallResult{};
    // Refused with NOERRORRECORDED when nothing went wrong: that is no message.
    const CallResult message = run.Call(object, "GetLastErrorMessage");
    // Given back before the outcome is shown, so the port is not held while the person reads the
    // box.
    lock.Unlock();
    // A recorded error wins over a total: even a closed check is then shown as a warning and the
    // scenario returns false.
    if (message.Ok() && !message.text.empty()) {
        run.Fail(BoxKind::Warning, message.text);
    } else if (total) {
        context.sink.Box(BoxKind::Information, std::string(kCheckPrinted) + ": чек № " +
                                                   CheckNumber(result) + ", сума " + Money(*total) +
                                                   '.');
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
    // This login uses its own cashier and application and so bypasses Run::Init, which would have
    // set the port.
    run.SetPort(s.runPort);
    const CallResult init =
        run.Call(*object, "Init", {s.runPort, s.runCashier, s.password, 1, s.runApplication});
    if (!init.Ok()) {
        run.Refused(init);
        return false;
    }
    // Declared after the object, so every early return unlocks first and only then drops the
    // object, which is the disconnection.
    PortLock lock(run, *object);
    if (!lock.TakeOrTell()) {
        return false;
    }
    const CallResult opened = run.Call(*object, "OpenCheck", {std::string(kDepartment)});
    if (!run.Go(opened)) {
        return false;
    }
    // Only the manager's copy can arrive with an unopened check; it then skips the line and the
    // closing.
    if (opened.Ok()) {
        if (!run.Go(FiscalLineEx(run, *object, kRunLine))) {
            return false;
        }
        const CallResult sum = run.Call(*object, "CloseCheck");
        if (!run.Go(sum)) {
            return false;
        }
        if (!run.Go(run.Call(*object, "PutToDisplay", {std::string("СУМА"), Money(sum.number)}))) {
            return false;
        }
    }
    lock.Unlock();
    return run.Ok();
}

bool OnOffTest(const ScenarioContext& context, HeldDevice& held, const std::string& host,
               std::int32_t port) {
    // The dialog's own object is dropped first and not restored: after the test it has to connect
    // again.
    held.object.reset();
    Run run(context);
    OnOffSummary summary;
    summary.total = context.settings.onOffPasses;
    const auto start = std::chrono::steady_clock::now();
    while (summary.passes < summary.total && !context.sink.StopAsked()) {
        std::unique_ptr<DeviceObject> object = run.Create(host);
        // Create has already shown its box, so the test ends without counting this pass; the
        // summary still follows.
        if (!object) {
            break;
        }
        held.port = port;
        const CallResult init = run.Init(*object, port);
        // Destroyed inside the pass, so that the measured time includes the logout and the next
        // pass starts with a new object.
        object.reset();
        ++summary.passes;
        if (!init.Ok()) {
            ++summary.failures;
            if (summary.firstFailure.empty()) {
                // Only the first text is kept for the summary. The failure bypasses Run::Refused,
                // which would raise a box on each pass.
                summary.firstFailure = CallFailure("Init", port, init);
            }
        }
        summary.time = std::chrono::steady_clock::now() - start;
        context.sink.Progress(summary.passes, summary.total, OnOffProgressText(summary));
        // Without the manager no further pass can do better.
        if (init.lost) {
            break;
        }
    }
    summary.time = std::chrono::steady_clock::now() - start;
    OnOffFinished(context.sink, summary);
    // A run stopped early still returns true if none of its passes failed.
    return run.Ok() && summary.failures == 0;
}

// The passes include the failed ones: 50 passes with 3 failures read "47 succeeded, 3 failed".
std::string OnOffProgressText(const OnOffSummary& s) {
    return "pass " + std::to_string(s.passes) + " of " + std::to_string(s.total) + ": " +
           std::to_string(s.passes - s.failures) + " succeeded, " + std::to_string(s.failures) +
           " failed, " + ElapsedText(s.time) + " s";
}

std::string OnOffSummaryText(const OnOffSummary& s) {
    // A default summary, as OnOffFinished gets when called without one, has a total of 0 and
    // yields only the closing words.
    if (s.total == 0) {
        return kOnOffDone;
    }
    std::string text =
        std::string(kOnOffDone) + "\nПроходів: " + std::to_string(s.passes) + " з " +
        std::to_string(s.total) + ", вдалих: " + std::to_string(s.passes - s.failures) +
        ", невдалих: " + std::to_string(s.failures) + ", час: " + ElapsedText(s.time) + " с.";
    if (!s.firstFailure.empty()) {
        text += "\nThe first failure: " + s.firstFailure;
    }
    return text;
}

void OnOffFinished(ScenarioSink& sink, const OnOffSummary& summary) {
    sink.Box(BoxKind::Plain, OnOffSummaryText(summary));
}

}  // namespace kv5::tester
