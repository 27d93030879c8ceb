/*
 * Builds the sentences shown for a failed call, a manager not reached and an object not made. All
 * three go through Compose, which joins what failed, the reason from Why and the hint from
 * AdviceOf. Both of these look at lost first, then at the manager's or register's reason, then
 * fall back to the bare status, so reason and hint speak of the same failure.
 */
#include "failure_text.h"

#include <array>
#include <utility>

#include "com_status.h"

namespace kv5::tester {

namespace {

using Kind = client::Error::Kind;

// "%p" stands for the port ("COM3", or "its port" when unknown).
struct CodeAdvice {
    std::string_view code;
    std::string_view advice;
};

// Looked up by exact code, first match wins. Texts carry no full stop, since Compose adds it.
constexpr std::array<CodeAdvice, 14> kCodeAdvice{{
    {"PORTOPENERROR",
     "check that the register's cable is in %p, that [Ports] in the manager's settings names "
     "its device (COMn=/dev/ttyUSB0) and that no other program holds it"},
    {"PORTWRITEERROR", "check the register's power and cable, then connect again"},
    {"CONNTIMEOUT",
     "check that the register on %p is switched on and its cable in, and that its speed is "
     "the manager's BaudRate"},
    {"SOFTUPAS",
     "the cashier password is not the register's: give it with --password-file or "
     "KV5_TESTER_PASSWORD"},
    {"LOCKED", "another program holds the register (named above): let it finish, or end it"},
    {"LOCKTIMEOUT", "another program kept the register locked: try again when it has finished"},
    {"LOGINFAILED",
     "another program's login to %p failed first: look at the manager's screen and its "
     "protocol log of %p"},
    {"NOTATTACHED", "connect first"},
    {"PORTCLOSING", "the port is ending: connect again"},
    {"NOCHECKOPEN", "the check had been closed or cancelled meanwhile: print it again"},
    {"CHECKISOPEN", "a check is open on the register: close or cancel it first"},
    {"LINEUNKNOWN", "the check was cancelled: print it again"},
    {"HARDPAPER", "put paper into the register, then try again"},
    {"SOFTNREP", "print the daily (Z) report on the register, then try again"},
}};

constexpr std::string_view kDeviceAdvice = "do what the register's message says, then try again";
// Contains "%p", so it must go through WithPort before it is shown.
constexpr std::string_view kManagerAdvice =
    "look at the manager's screen and at its protocol log of %p for what happened";

struct KindAdvice {
    Kind kind;
    std::string_view advice;
};

// Kind::ArgumentRejected has no row and gets kManagerAdvice. These texts are returned as they are,
// so a "%p" written here would be shown unreplaced.
constexpr std::array<KindAdvice, 9> kKindAdvice{{
    {Kind::Usage, "check the computer's name: \\\\localhost, a name, or name:port"},
    {Kind::NoToken,
     "start KV5ManagerPlus on this computer; for another computer, put its token into "
     "[RemoteHosts] of KV5Manager.conf"},
    {Kind::Connect,
     "start KV5ManagerPlus on that computer, or check its name and port and that its "
     "[Automation] ListenAddress lets this computer in"},
    {Kind::NotAuthorised,
     "the token in [RemoteHosts] is not that manager's current one: copy it again from its "
     "$XDG_RUNTIME_DIR/KV5Manager/token"},
    {Kind::Timeout,
     "look at the manager's screen: a window there may wait for an answer; or give a longer "
     "--timeout"},
    {Kind::Disconnected, "the manager ended or the network dropped: connect again"},
    {Kind::Protocol, "the manager is of another version: use the tester of its version"},
    {Kind::Rpc, "the manager refused the request: it may be of another version"},
    {Kind::Untrusted,
     "another account's program listens at the manager's address: end it and start the "
     "manager again"},
}};

// Ports count from 1; 0, used where no port is known, gives "its port".
std::string PortName(std::int32_t port) {
    return port > 0 ? "COM" + std::to_string(port) : std::string("its port");
}

std::string WithPort(std::string_view advice, std::int32_t port) {
    std::string text(advice);
    // Replaces each "%p", as LOGINFAILED has two: with port 3 both become "COM3". The search goes
    // on from the replaced place and ends because a port name never contains "%p".
    for (std::size_t at = text.find("%p"); at != std::string::npos; at = text.find("%p", at)) {
        text.replace(at, 2, PortName(port));
    }
    return text;
}

std::string AdviceOf(const CallResult& result, std::int32_t port) {
    if (result.lost) {
        for (const KindAdvice& row : kKindAdvice) {
            if (row.kind == *result.lost) {
                // This matches the text ClientDevice::Call adds to a timeout when a window is up
                // on our port. Then the cause is known, and the general hint about a longer
                // --timeout would mislead.
                if (row.kind == Kind::Timeout &&
                    result.detail.find("asks the person") != std::string::npos) {
                    return "answer it at the manager's screen, then run the test again";
                }
                return std::string(row.advice);
            }
        }
        return WithPort(kManagerAdvice, port);
    }
    if (result.reason) {
        for (const CodeAdvice& row : kCodeAdvice) {
            if (row.code == result.reason->code) {
                return WithPort(row.advice, port);
            }
        }
        // A code without a row still gets a hint by its source: "device" points to the register's
        // own message, anything else to the manager.
        return WithPort(result.reason->source == "device" ? kDeviceAdvice : kManagerAdvice, port);
    }
    return WithPort(kManagerAdvice, port);
}

std::string SourceWords(const std::string& source) {
    return source == "device" ? "the register's reason" : "the manager's reason";
}

std::string Why(const CallResult& result) {
    // The detail stands alone here: the status was only derived from the error kind and would add
    // nothing.
    if (result.lost) {
        return result.detail;
    }
    if (result.reason) {
        const client::Reason& r = *result.reason;
        // With an empty message, code LOCKED, a source other than "device" and kFail this gives
        // "no message (LOCKED, the manager's reason; E_FAIL)".
        return (r.message.empty() ? std::string("no message") : r.message) + " (" + r.code + ", " +
               SourceWords(r.source) + "; " + StatusName(result.hr) + ")";
    }
    return StatusName(result.hr) + ", " + DescribeStatus(result.hr) +
           " (the manager gave no reason)";
}

std::string Compose(std::string what, const CallResult& result, std::int32_t port) {
    // Init on port 3 with no answer in 30 s starts "Init on COM3 failed: no answer within 30 s."
    // and goes on with the hint on the next line.
    return what + ": " + Why(result) + ".\nWhat to try: " + AdviceOf(result, port) + '.';
}

}  // namespace

std::string CallFailure(std::string_view member, std::int32_t port, const CallResult& result) {
    std::string what(member);
    // The port is named only when known; otherwise the text is just "Init failed".
    what += port > 0 ? " on " + PortName(port) + " failed" : std::string(" failed");
    return Compose(std::move(what), result, port);
}

std::string ReachFailure(const std::string& host, const CallResult& result) {
    // Port 0 is passed because no device port is involved yet, so a hint with "%p" says "its
    // port".
    return Compose("Cannot reach KV5Manager on " + host, result, 0);
}

std::string CreateFailure(const std::string& host, const CallResult& result) {
    return Compose("KV5Manager on " + host + " made no device object", result, 0);
}

}  // namespace kv5::tester
