#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation_object.h"

namespace kv5::client {
class Connection;
}

namespace kv5 {

class EngineUi;

// A device automation object on another manager, as the legacy application object holds it:
// the connection and the object's number there. Used from one strand only.
struct RemoteLink {
    RemoteLink();
    ~RemoteLink();
    std::unique_ptr<client::Connection> connection;
    std::int64_t object = 0;
};

// InitEx with a host: a "KV5Manager.Korvel5" made on the manager at that host through
// libkv5client, then its Init, with the boxes that tell the person at this workstation what
// went wrong when the caller asked for them.
//
// Blocking: it runs on the legacy object's own strand, never on the main thread, which
// serves the transport (a host naming this very manager would otherwise wait for itself) and
// every other client. Bounds, one after the other:
// - kConnectTimeout, from the first connection attempt to an open WebSocket (name
//   resolution, TCP, TLS, upgrade); a resolver that does not answer is waited for as long as
//   the system's resolver takes (resolv.conf: 5 s a try by default);
// - kCallTimeout for each call on the connection: the look at the member table, the
//   creation, Init and every forwarded call later. Device calls can be long (a report, a
//   login whose prompts wait for the person at that host, a LockPrinter that the manager
//   caps at ten minutes), so this is one minute more than that cap.
class RemoteActivation {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kCallTimeout{std::chrono::minutes(11)};

    struct Request {
        std::string host;
        // The manager's configuration file, whose [RemoteHosts] gives the host's token.
        std::string configFile;
        std::vector<AutomationValue> init;  // Init's five values
        bool showBoxes = false;
    };

    // The status codes that stand for the ways the creation fails, as the boxes show them.
    static constexpr std::uint32_t kServerUnavailable = 0x800706BA;
    static constexpr std::uint32_t kCallFailed = 0x800706BE;
    static constexpr std::uint32_t kTimeout = 0x800705B4;
    static constexpr std::uint32_t kAccessDenied = 0x80070005;
    static constexpr std::uint32_t kNoInterface = 0x80004002;
    static constexpr std::uint32_t kClassNotRegistered = 0x80040154;

    // The logged-in object, or nullptr when any step failed (after its boxes, if asked for).
    // `ui` may be nullptr: nobody is told.
    static std::shared_ptr<RemoteLink> Activate(const Request& request, EngineUi* ui);

    // The token [RemoteHosts] gives the host ("HOST:PORT" first, then "HOST", names compared
    // without regard to case); empty when it has none.
    static std::string TokenFor(const std::string& configFile, const std::string& host);

private:
    static std::uint32_t Connect(const Request& request, RemoteLink& link);
    static void Box(EngineUi* ui, bool show, const std::string& text);
};

}  // namespace kv5
