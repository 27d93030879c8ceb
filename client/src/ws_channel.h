#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace kv5::client {

struct ConnectOptions;
struct Endpoint;

// A WebSocket to the manager carrying text messages, every step bounded in time. Not for
// concurrent use: the Connection lets one call through at a time. Once a step has failed the
// channel is closed for good.
class WsChannel {
public:
    // Connects (TLS for wss://), and upgrades with "Authorization: Bearer TOKEN". Throws
    // Error: Connect, NotAuthorised (the upgrade refused with 401 or 403) or Timeout.
    // `ownListener`: the token is the local manager's, shown only once the kernel's socket
    // table says the listener reached belongs to this user; Error(Untrusted) otherwise,
    // before a byte is sent.
    static std::unique_ptr<WsChannel> Open(const Endpoint& where, const std::string& token,
                                           const ConnectOptions& options, bool ownListener);

    virtual ~WsChannel() = default;

    // Throw Error: Timeout, Disconnected, or NotAuthorised when the manager closed the
    // connection for a policy violation (its answer to a wrong token).
    virtual void Send(const std::string& text, std::chrono::milliseconds bound) = 0;
    virtual std::string Receive(std::chrono::milliseconds bound) = 0;
    // A close handshake, briefly bounded; never throws.
    virtual void Close() noexcept = 0;
    virtual bool IsOpen() const = 0;
};

}  // namespace kv5::client
