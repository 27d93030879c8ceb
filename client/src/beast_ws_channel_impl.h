#pragma once

// The channel's member definitions, for the two files that instantiate it: one for plain
// TCP, one for TLS. Each instantiation is minutes of compiling (Beast and Asio's templates
// over each stream); in two files they are compiled side by side. Include nowhere else.

#include "beast_ws_channel.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <unistd.h>

#include <optional>
#include <type_traits>
#include <utility>

#include "kv5/client/connect_options.h"
#include "kv5/client/error.h"
#include "tcp_socket_table.h"

namespace kv5::client {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Far more than any answer the manager gives (its whole member table is tens of kilobytes);
// anything bigger is not an answer and would only fill this program's memory.
constexpr std::size_t kMaxMessage = 16 * 1024 * 1024;
// The polite end of a connection is not worth waiting long for.
constexpr std::chrono::milliseconds kCloseBound{1000};

}  // namespace

// Not file-local: each of the two files that include this uses only some of them.
namespace beast_ws {

inline bool IsIpAddress(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// "127.0.0.1:17654", "[::1]:17654".
inline std::string EndpointText(const tcp::endpoint& e) {
    const std::string address = e.address().to_string();
    return (e.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(e.port());
}

inline bool Refused(http::status status) {
    return status == http::status::unauthorized || status == http::status::forbidden;
}

// The manager closes a connection that showed a wrong token with "policy violation".
inline bool ClosedForPolicy(const websocket::close_reason& reason) {
    return reason.code == websocket::close_code::policy_error;
}

}  // namespace beast_ws

template <class Next>
BeastWsChannel<Next>::BeastWsChannel(std::unique_ptr<ssl::context> tls)
    : tls_(std::move(tls)), resolver_(io_) {
    if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
        ws_.emplace(io_);
    } else {
        ws_.emplace(io_, *tls_);
    }
}

template <class Next>
BeastWsChannel<Next>::~BeastWsChannel() {
    Close();
}

template <class Next>
bool BeastWsChannel<Next>::RunUntil(const bool& done, Clock::time_point deadline) {
    io_.restart();
    while (!done) {
        if (io_.run_one_until(deadline) == 0 && !done) {
            Abort();
            // The cancelled step still completes, with operation_aborted; wait for that so
            // that nothing refers to this frame's variables afterwards.
            io_.restart();
            while (!done && io_.run_one() != 0) {
            }
            return false;
        }
    }
    return true;
}

template <class Next>
void BeastWsChannel<Next>::Abort() noexcept {
    open_ = false;
    resolver_.cancel();
    beast::get_lowest_layer(*ws_).close();
}

template <class Next>
void BeastWsChannel<Next>::Failed(const ErrorCode& ec, const char* step) {
    Abort();
    throw Error(Error::Kind::Connect, std::string(step) + " " + where_ + ": " + ec.message());
}

template <class Next>
tcp::resolver::results_type BeastWsChannel<Next>::Resolve(const Endpoint& where,
                                                          Clock::time_point deadline) {
    tcp::resolver::results_type addresses;
    ErrorCode ec;
    bool done = false;
    resolver_.async_resolve(where.host, std::to_string(where.port),
                            [&](ErrorCode e, tcp::resolver::results_type r) {
                                ec = e;
                                addresses = std::move(r);
                                done = true;
                            });
    if (!RunUntil(done, deadline)) {
        throw Error(Error::Kind::Timeout, "cannot resolve " + where_ + " in time");
    }
    if (ec) {
        Failed(ec, "cannot resolve");
    }
    return addresses;
}

template <class Next>
void BeastWsChannel<Next>::TcpConnect(const tcp::resolver::results_type& addresses, const Endpoint&,
                                      Clock::time_point deadline) {
    ErrorCode ec;
    bool done = false;
    beast::get_lowest_layer(*ws_).async_connect(addresses, [&](ErrorCode e, tcp::endpoint) {
        ec = e;
        done = true;
    });
    if (!RunUntil(done, deadline)) {
        throw Error(Error::Kind::Timeout, "no connection to " + where_ + " in time");
    }
    if (ec) {
        Failed(ec, "cannot connect to");
    }
    // Requests and answers are small and each waits for the other: Nagle's delay would
    // only hold every request back for the previous answer's acknowledgement.
    beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true), ec);
}

// Any account may listen on a loopback port ours does not hold. The listener the
// connection reached, by the kernel's socket table, must be this user's; a process of this
// user could read the token file anyway, so showing it the token gives nothing away.
template <class Next>
void BeastWsChannel<Next>::CheckListenerIsOurs() {
    ErrorCode ec;
    const tcp::endpoint peer = beast::get_lowest_layer(*ws_).socket().remote_endpoint(ec);
    const std::string address = ec ? std::string() : peer.address().to_string();
    const std::optional<unsigned> owner =
        ec ? std::nullopt : TcpSocketTable().ListenerOwner(address, peer.port());
    if (owner && *owner == ::geteuid()) {
        return;
    }
    Abort();
    const std::string at = ec ? where_ : beast_ws::EndpointText(peer);
    throw Error(Error::Kind::Untrusted,
                owner ? "the program listening on " + at + " belongs to uid " +
                            std::to_string(*owner) + ", not to this user's KV5 manager"
                      : "cannot tell whose program listens on " + at +
                            " (no socket table): the local token is not shown to it");
}

template <class Next>
void BeastWsChannel<Next>::TlsHandshake(const Endpoint& where, Clock::time_point deadline) {
    if constexpr (!std::is_same_v<Next, beast::tcp_stream>) {
        auto& tls = ws_->next_layer();
        if (!beast_ws::IsIpAddress(where.host)) {
            // The server name, so that a server with several certificates shows the right one.
            ::SSL_set_tlsext_host_name(tls.native_handle(), where.host.c_str());
        }
        tls.set_verify_mode(ssl::verify_peer);
        tls.set_verify_callback(ssl::host_name_verification(where.host));
        ErrorCode ec;
        bool done = false;
        tls.async_handshake(ssl::stream_base::client, [&](ErrorCode e) {
            ec = e;
            done = true;
        });
        if (!RunUntil(done, deadline)) {
            throw Error(Error::Kind::Timeout, "no TLS handshake with " + where_ + " in time");
        }
        if (ec) {
            Failed(ec, "TLS handshake failed with");
        }
    }
}

template <class Next>
void BeastWsChannel<Next>::Upgrade(const Endpoint& where, const std::string& token,
                                   Clock::time_point deadline) {
    ws_->set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
        request.set(http::field::authorization, "Bearer " + token);
        request.set(http::field::user_agent, "libkv5client");
    }));
    ws_->read_message_max(kMaxMessage);
    ws_->text(true);
    websocket::response_type response;
    ErrorCode ec;
    bool done = false;
    ws_->async_handshake(response, where.HostPort(), where.path, [&](ErrorCode e) {
        ec = e;
        done = true;
    });
    if (!RunUntil(done, deadline)) {
        throw Error(Error::Kind::Timeout, "no WebSocket handshake with " + where_ + " in time");
    }
    if (ec && beast_ws::Refused(response.result())) {
        Abort();
        throw Error(Error::Kind::NotAuthorised, "the manager at " + where_ +
                                                    " refused the connection (HTTP " +
                                                    std::to_string(response.result_int()) + ")");
    }
    if (ec) {
        Failed(ec, "WebSocket handshake failed with");
    }
}

template <class Next>
void BeastWsChannel<Next>::Connect(const Endpoint& where, const std::string& token,
                                   std::chrono::milliseconds bound, bool ownListener) {
    where_ = where.HostPort();
    const Clock::time_point deadline = Clock::now() + bound;
    TcpConnect(Resolve(where, deadline), where, deadline);
    if (ownListener) {
        CheckListenerIsOurs();
    }
    TlsHandshake(where, deadline);
    Upgrade(where, token, deadline);
    open_ = true;
}

template <class Next>
void BeastWsChannel<Next>::Send(const std::string& text, std::chrono::milliseconds bound) {
    if (!open_) {
        throw Error(Error::Kind::Disconnected, "the connection to " + where_ + " has ended");
    }
    ErrorCode ec;
    bool done = false;
    ws_->async_write(asio::buffer(text), [&](ErrorCode e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!RunUntil(done, Clock::now() + bound)) {
        throw Error(Error::Kind::Timeout, "the manager at " + where_ + " takes no request");
    }
    if (ec) {
        Abort();
        throw Error(Error::Kind::Disconnected,
                    "the connection to " + where_ + " ended: " + ec.message());
    }
}

template <class Next>
std::string BeastWsChannel<Next>::Receive(std::chrono::milliseconds bound) {
    if (!open_) {
        throw Error(Error::Kind::Disconnected, "the connection to " + where_ + " has ended");
    }
    ErrorCode ec;
    bool done = false;
    buffer_.clear();
    ws_->async_read(buffer_, [&](ErrorCode e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!RunUntil(done, Clock::now() + bound)) {
        throw Error(Error::Kind::Timeout,
                    "no answer from the manager at " + where_ + " within the call time-out");
    }
    if (ec == websocket::error::closed && beast_ws::ClosedForPolicy(ws_->reason())) {
        Abort();
        throw Error(Error::Kind::NotAuthorised,
                    "the manager at " + where_ +
                        " closed the connection: " + std::string(ws_->reason().reason.c_str()));
    }
    if (ec) {
        Abort();
        throw Error(Error::Kind::Disconnected,
                    "the connection to " + where_ + " ended: " + ec.message());
    }
    return beast::buffers_to_string(buffer_.data());
}

template <class Next>
void BeastWsChannel<Next>::Close() noexcept {
    if (!open_.exchange(false)) {
        return;
    }
    bool done = false;
    ws_->async_close(websocket::close_code::normal, [&](ErrorCode) { done = true; });
    if (RunUntil(done, Clock::now() + kCloseBound)) {
        beast::get_lowest_layer(*ws_).close();
    }
}

}  // namespace kv5::client
