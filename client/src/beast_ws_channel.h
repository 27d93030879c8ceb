#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kv5/client/endpoint.h"
#include "ws_channel.h"

namespace kv5::client {

// The WebSocket on Boost.Beast, over plain TCP or TLS (`Next` is the layer under the
// WebSocket). Each step is started asynchronously and this thread runs the I/O until it
// completes or its deadline passes; at the deadline the socket is closed, which cancels the
// step. Nothing runs on another thread.
template <class Next>
class BeastWsChannel final : public WsChannel {
public:
    // TLS needs its context; plain TCP takes nullptr.
    explicit BeastWsChannel(std::unique_ptr<boost::asio::ssl::context> tls);
    ~BeastWsChannel() override;

    void Connect(const Endpoint& where, const std::string& token, std::chrono::milliseconds bound,
                 bool ownListener);
    void Send(const std::string& text, std::chrono::milliseconds bound) override;
    std::string Receive(std::chrono::milliseconds bound) override;
    void Close() noexcept override;
    bool IsOpen() const override { return open_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    using ErrorCode = boost::system::error_code;

    // Runs the I/O until `done` or the deadline; false at the deadline, after cancelling.
    bool RunUntil(const bool& done, Clock::time_point deadline);
    void Abort() noexcept;
    boost::asio::ip::tcp::resolver::results_type Resolve(const Endpoint& where,
                                                         Clock::time_point deadline);
    void TcpConnect(const boost::asio::ip::tcp::resolver::results_type& addresses,
                    const Endpoint& where, Clock::time_point deadline);
    void CheckListenerIsOurs();
    void TlsHandshake(const Endpoint& where, Clock::time_point deadline);
    void Upgrade(const Endpoint& where, const std::string& token, Clock::time_point deadline);
    [[noreturn]] void Failed(const ErrorCode& ec, const char* step);

    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ssl::context> tls_;
    boost::asio::ip::tcp::resolver resolver_;
    std::optional<boost::beast::websocket::stream<Next>> ws_;
    boost::beast::flat_buffer buffer_;
    std::string where_;
    // Read by the Connection's IsOpen from any thread, while a call of another may end it.
    std::atomic<bool> open_{false};
};

using PlainWsChannel = BeastWsChannel<boost::beast::tcp_stream>;
using TlsWsChannel = BeastWsChannel<boost::beast::ssl_stream<boost::beast::tcp_stream>>;
// Instantiated once each, in files of their own (beast_ws_channel_impl.h says why).
extern template class BeastWsChannel<boost::beast::tcp_stream>;
extern template class BeastWsChannel<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

}  // namespace kv5::client
