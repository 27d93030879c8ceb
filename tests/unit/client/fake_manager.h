#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv5::client::test {

// A stand-in for the manager's transport on a loopback port, for testing the client on its
// own: it takes WebSocket connections one after another, on a thread of its own, and answers
// each JSON-RPC request as the test's handler says. It can also misbehave as a real manager or
// network might: refuse the upgrade, never finish it, close for a wrong token, go away in
// the middle of a call.
class FakeManager {
public:
    using Json = nlohmann::json;

    // What to do with one request.
    struct Response {
        enum class Act { Send, Silent, Drop };
        Act act = Act::Send;
        std::string text;  // the frame to send, for Send

        static Response Send(const Json& message) { return {Act::Send, message.dump()}; }
        static Response SendText(std::string text) { return {Act::Send, std::move(text)}; }
        // Read on without answering.
        static Response Silent() { return {Act::Silent, {}}; }
        // Close the TCP connection at once, without a WebSocket close.
        static Response Drop() { return {Act::Drop, {}}; }
    };
    using Handler = std::function<Response(const Json& request)>;

    enum class Mode {
        Serve,              // check nothing, answer through the handler
        RefuseUpgrade,      // answer the upgrade with HTTP 403
        NeverUpgrade,       // take the TCP connection and say nothing
        RefuseTokenOnOpen,  // as the manager does with a wrong token: open, one -32002
                            // error, a close with "policy violation"
    };

    explicit FakeManager(Handler handler = Echo, Mode mode = Mode::Serve);
    ~FakeManager();
    FakeManager(const FakeManager&) = delete;
    FakeManager& operator=(const FakeManager&) = delete;

    // The version the connect-time describe is answered with (none: the answer carries no
    // "version", as an older manager's). That first describe of each connection is answered
    // here, never through the handler, and is not among Requests(). "1.1.0" until changed.
    void ReportVersion(std::optional<std::string> version);

    std::uint16_t Port() const { return port_; }
    // "127.0.0.1:PORT"
    std::string Host() const;

    // What the clients sent so far: the Authorization headers of the upgrades, the requests.
    std::vector<std::string> Authorizations() const;
    std::vector<Json> Requests() const;
    // Waits (bounded) until the current connection has ended; false at the bound.
    bool WaitForDisconnect();

    static Json Result(const Json& request, Json result);
    static Json Failure(const Json& id, int code, const std::string& message);
    // Answers create with object 1, release with {}, describe with a stub, and invoke with
    // S_OK and the member's out value from the member table: 7 for a number, 40000.25 for a
    // date, "відповідь" for a text.
    static Response Echo(const Json& request);

private:
    void Run();
    void Serve(int fd);
    void Session(boost::asio::ip::tcp::socket& socket);
    Json Description(const Json& request) const;

    Handler handler_;
    Mode mode_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int sessionFd_ = -1;  // the connection being served; guarded by mutex_
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> authorizations_;
    std::vector<Json> requests_;
    std::optional<std::string> version_{"1.1.0"};
    std::thread thread_;
};

}  // namespace kv5::client::test
