/*
 * Runs a small WebSocket server on one background thread, with blocking calls and one session at a
 * time. Run accepts a connection, Serve publishes its descriptor for as long as it lasts, and
 * Session does the upgrade and then reads, records and answers frames. The test's thread shares
 * the recorded headers and requests, the version and the session descriptor with it under mutex_.
 * Since the blocking calls have no timeout, the destructor ends them from outside, by a socket
 * shutdown and a byte in the wake-up pipe.
 */
#include "fake_manager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <stdexcept>

#include "member_table.h"
#include "wait_until.h"

namespace kv5::client::test {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Binds to port 0, left by the zeroed address, so that the kernel picks a free port, and reads the
// choice back with getsockname. The socket already listens on return, so a client may connect
// before the server thread first polls.
int LoopbackListener(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the fake manager cannot listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Reads until the peer goes: a server that took the connection and never answers.
void SayNothing(int fd) {
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
}

}  // namespace

// LoopbackListener writes port_ while listener_ is being initialised, so port_ must stay declared
// before listener_: the other way round, its initialiser would set it back to 0.
FakeManager::FakeManager(Handler handler, Mode mode)
    : handler_(std::move(handler)), mode_(mode), listener_(LoopbackListener(port_)) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("the fake manager cannot make its wake-up pipe");
    }
    thread_ = std::thread([this] { Run(); });
}

FakeManager::~FakeManager() {
    // Set before the lock is taken. Serve reads stop_ under the same mutex, so either it sees the
    // stop and skips the session, or its descriptor is already in sessionFd_ and is shut down
    // below.
    stop_ = true;
    {
        // A client the test left connected must not keep the session, and so the
        // destructor, waiting.
        std::lock_guard lock(mutex_);
        if (sessionFd_ >= 0) {
            ::shutdown(sessionFd_, SHUT_RDWR);
        }
    }
    // Wakes the poll in Run. Nothing reads the byte, so the pipe stays readable even if Run
    // reaches poll only later.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
    // The thread uses the listener and the pipe until it ends, so they are closed only after the
    // join.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string FakeManager::Host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FakeManager::Authorizations() const {
    std::lock_guard lock(mutex_);
    return authorizations_;
}

std::vector<FakeManager::Json> FakeManager::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Also true at once if no session has begun yet, since sessionFd_ starts at -1.
bool FakeManager::WaitForDisconnect() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kv5::test::kPatience, [this] { return sessionFd_ < 0; });
}

void FakeManager::Run() {
    while (!stop_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted poll and a wake-up both go back to the loop condition, where stop_
        // decides.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Serve(fd);
        }
    }
}

void FakeManager::Serve(int fd) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    {
        std::lock_guard lock(mutex_);
        sessionFd_ = stop_ ? -1 : fd;
    }
    // An exception leaving the thread's function would end the whole test program. One thrown by
    // the handler, such as a JSON error, ends the session here too.
    try {
        if (!stop_) {
            Session(socket);
        }
    } catch (const std::exception&) {
        // The client went, or broke the protocol: the session ends either way.
    }
    // The lock is released before the socket, declared earlier, closes the descriptor. So
    // sessionFd_ is -1 by then, and the destructor cannot shut down a number already reused.
    std::lock_guard lock(mutex_);
    sessionFd_ = -1;
    changed_.notify_all();
}

void FakeManager::Session(tcp::socket& socket) {
    if (mode_ == Mode::NeverUpgrade) {
        SayNothing(socket.native_handle());
        return;
    }
    beast::flat_buffer buffer;
    http::request<http::string_body> upgrade;
    http::read(socket, buffer, upgrade);
    {
        // Recorded before the mode is looked at, so a refused upgrade counts too; a request
        // without the header adds an empty string.
        std::lock_guard lock(mutex_);
        authorizations_.emplace_back(upgrade[http::field::authorization]);
    }
    if (mode_ == Mode::RefuseUpgrade) {
        http::response<http::string_body> refusal{http::status::forbidden, upgrade.version()};
        refusal.prepare_payload();
        http::write(socket, refusal);
        return;
    }
    // The stream only borrows the socket, which lets Drop shut TCP down beneath it with no close
    // frame sent.
    websocket::stream<tcp::socket&> ws(socket);
    ws.accept(upgrade);
    ws.text(true);
    if (mode_ == Mode::RefuseTokenOnOpen) {
        ws.write(asio::buffer(Failure(nullptr, -32002, "not authorised").dump()));
        ws.close(websocket::close_code::policy_error);
        return;
    }
    // Only the very first frame can be the describe answered here; a later one is recorded and
    // goes to the handler.
    for (bool first = true;; first = false) {
        beast::flat_buffer frame;
        ws.read(frame);
        const Json request = Json::parse(beast::buffers_to_string(frame.data()));
        if (first && request.value("method", "") == "describe") {
            ws.write(asio::buffer(Description(request).dump()));
            continue;
        }
        {
            // Recorded before the answer goes out, so a client that has its reply finds the
            // request in Requests(). The lock ends before the handler runs, which may therefore
            // call Requests() itself.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Response response = handler_(request);
        if (response.act == Response::Act::Drop) {
            socket.shutdown(tcp::socket::shutdown_both);
            return;
        }
        if (response.act == Response::Act::Send) {
            ws.write(asio::buffer(response.text));
        }
    }
}

void FakeManager::ReportVersion(std::optional<std::string> version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

FakeManager::Json FakeManager::Description(const Json& request) const {
    Json description = {{"name", "IKorvel5"}, {"members", Json::array()}};
    std::lock_guard lock(mutex_);
    if (version_) {
        description["version"] = *version_;
    }
    return Result(request, description);
}

// The id is copied from the request so that the reply can be matched to it; a request without one
// throws and ends the session.
FakeManager::Json FakeManager::Result(const Json& request, Json result) {
    return {{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", std::move(result)}};
}

FakeManager::Json FakeManager::Failure(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

FakeManager::Response FakeManager::Echo(const Json& request) {
    const std::string method = request.at("method");
    if (method == "create") {
        return Response::Send(Result(request, {{"object", 1}}));
    }
    if (method != "invoke") {
        return Response::Send(Result(request, Json::object()));
    }
    const std::string name = request.at("params").at("member");
    const MemberInfo* member = MemberTable::Find(MemberTable::Korvel5(), name);
    Json result = {{"hr", 0}, {"hrName", "S_OK"}};
    // A member that is not in the table, or has no out parameter, still gets S_OK, but with no
    // "value".
    const ParamInfo* out = member != nullptr ? MemberTable::OutParam(*member) : nullptr;
    if (out != nullptr) {
        switch (out->type) {
            case ValueType::Long:
                result["value"] = 7;
                break;
            case ValueType::Double:
                result["value"] = 40000.25;
                break;
            case ValueType::Text:
                result["value"] = "відповідь";
                break;
        }
    }
    return Response::Send(Result(request, result));
}

}  // namespace kv5::client::test
