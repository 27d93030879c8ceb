#include "kv5/client/connection.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "kv5/client/version.h"
#include "local_manager.h"
#include "manager_starter.h"
#include "manager_version.h"
#include "member_table.h"
#include "runtime_folder.h"
#include "token_source.h"
#include "ws_channel.h"

namespace kv5::client {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kNotAuthorised = -32002;
constexpr int kInvalidParams = -32602;

// Texts are sent as UTF-8; a byte that is not part of a valid sequence goes as U+FFFD
// rather than failing the call, and the manager makes it '?' for the register like any
// other character the register cannot print.
std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// JSON has no NaN or infinity (the encoder would send null in their place): such a date is
// refused here, before the request goes, as the manager would refuse the null.
Json ValueJson(const Value& value, std::string_view member) {
    return std::visit(
        [member](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) {
                    throw Error(Error::Kind::ArgumentRejected,
                                "an argument of " + std::string(member) +
                                    " is a date that is not a number");
                }
                return v;
            } else {
                return v;
            }
        },
        value);
}

[[noreturn]] void Malformed(const std::string& what) {
    throw Error(Error::Kind::Protocol, "the manager's answer is not understood: " + what);
}

// Whole numbers that fit 32 bits are the members' numbers; any other number is a date.
Value ValueFrom(const Json& json) {
    if (json.is_null()) {
        return std::monostate{};
    }
    if (json.is_string()) {
        return json.get<std::string>();
    }
    if (json.is_number_integer()) {
        const auto n = json.get<std::int64_t>();
        if (n >= std::numeric_limits<std::int32_t>::min() &&
            n <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(n);
        }
    }
    if (json.is_number()) {
        return json.get<double>();
    }
    Malformed("a value of type " + std::string(json.type_name()));
}

std::chrono::milliseconds Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

const Json* Member(const Json& object, const char* name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string TextOf(const Json& object, const char* name, std::string fallback) {
    const Json* member = Member(object, name);
    return member != nullptr && member->is_string() ? member->get<std::string>() : fallback;
}

int CodeOf(const Json& error) {
    const Json* code = Member(error, "code");
    return code != nullptr && code->is_number_integer() ? code->get<int>() : 0;
}

}  // namespace

std::string_view Status::Name() const {
    return kv5::hresult::Name(hr);
}

Connection::Connection(std::string_view host, ConnectOptions options)
    : options_(std::move(options)) {
    const Endpoint named = Endpoint::Parse(host);
    try {
        Open(named);
    } catch (const Error& e) {
        if (!NothingRuns(named, e)) {
            throw;
        }
        StartAndOpen(named, e);
    }
    RefuseAnOlderManager();
}

// Asked once, at connect: a program learns of a manager too old for it here, with both
// versions named, rather than by a reason missing from its first refused call.
void Connection::RefuseAnOlderManager() {
    const std::string where =
        std::string(endpoint_.tls ? "wss://" : "ws://") + endpoint_.HostPort() + endpoint_.path;
    const std::string problem = ManagerVersion::Problem(
        Describe(MemberTable::Korvel5().progids.front()), kMinimumManagerVersion, where);
    if (!problem.empty()) {
        Close();
        throw Error(Error::Kind::Connect, problem);
    }
}

// This user's manager is shown the token it publishes, at the address it advertises; the
// channel first proves that what listens there is this user's. Any other host gets the
// token given or its [RemoteHosts] entry, never the local one.
void Connection::Open(const Endpoint& named) {
    const std::optional<Endpoint> local = LocalManager::Target(named);
    const std::string token = TokenSource::Find(named, local.has_value(), options_);
    endpoint_ = local.value_or(named);
    const bool localToken = local.has_value() && options_.token.empty();
    channel_ = WsChannel::Open(endpoint_, token, options_, localToken);
}

// No token published, or nobody at the address: a local manager is not running (one that
// was killed leaves its files behind, but not its lock). A loopback address is this user's
// manager only once it runs and advertises it: one is started for it only when none runs.
bool Connection::NothingRuns(const Endpoint& named, const Error& e) const {
    if (!options_.startManager ||
        (e.GetKind() != Error::Kind::NoToken && e.GetKind() != Error::Kind::Connect)) {
        return false;
    }
    if (LocalManager::IsLocalName(named)) {
        return true;
    }
    std::string why;
    return named.IsLocal() && !RuntimeFolder::ManagerRuns(why);
}

void Connection::StartAndOpen(const Endpoint& named, const Error& first) {
    const ManagerStarter::Registration registration = ManagerStarter::Registered();
    if (!registration.problem.empty()) {
        throw Error(first.GetKind(), std::string(first.what()) + "; " + registration.problem);
    }
    if (!ManagerStarter::Activate(registration)) {
        throw Error(first.GetKind(), std::string(first.what()) + "; the registered manager " +
                                         registration.server + " could not be started");
    }
    const std::string& server = registration.server;
    // Until it has published its token and address and answers there. Polling: the files
    // appear in a folder this process has no watch on, from a process it does not own.
    constexpr auto kPoll = std::chrono::milliseconds(20);
    const Clock::time_point deadline = Clock::now() + options_.connectTimeout;
    for (;;) {
        try {
            Open(named);
            return;
        } catch (const Error& e) {
            if (!NothingRuns(named, e) || Clock::now() >= deadline) {
                throw Error(e.GetKind(), "started the manager " + server +
                                             ", but it did not answer in time: " + e.what());
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
}

Connection::~Connection() {
    Close();
}

bool Connection::IsOpen() const {
    return channel_ != nullptr && channel_->IsOpen();
}

void Connection::Close() noexcept {
    std::lock_guard lock(turn_);
    if (channel_) {
        channel_->Close();
    }
}

void Connection::Fail(const Error& error) {
    channel_->Close();
    throw error;
}

Json Connection::Answer(const Json& message, std::int64_t id) {
    if (!message.is_object()) {
        Fail(Error(Error::Kind::Protocol, "the manager sent something that is not an answer"));
    }
    const Json* answerId = Member(message, "id");
    const Json* error = Member(message, "error");
    const bool ours =
        answerId != nullptr && answerId->is_number_integer() && answerId->get<std::int64_t>() == id;
    if (error != nullptr && error->is_object()) {
        const int code = CodeOf(*error);
        const std::string text = TextOf(*error, "message", "no reason given");
        if (code == kNotAuthorised) {
            Fail(Error(Error::Kind::NotAuthorised, "the manager refused the token: " + text, code));
        }
        if (!ours) {
            // An error about no request of ours: the manager could not read what we sent.
            Fail(Error(Error::Kind::Protocol, "the manager could not read a request: " + text,
                       code));
        }
        throw Error(code == kInvalidParams ? Error::Kind::ArgumentRejected : Error::Kind::Rpc, text,
                    code);
    }
    const Json* result = Member(message, "result");
    if (!ours || result == nullptr) {
        Fail(Error(Error::Kind::Protocol, "an answer to no request of this connection"));
    }
    return *result;
}

void Connection::OnNotification(NotificationHandler handler) {
    std::lock_guard lock(turn_);
    notified_ = std::move(handler);
}

Json Connection::Exchange(const std::string& text, std::int64_t id) {
    const Clock::time_point deadline = Clock::now() + options_.callTimeout;
    channel_->Send(text, Remaining(deadline));
    for (;;) {
        const std::string answer = channel_->Receive(Remaining(deadline));
        Json message = Json::parse(answer, nullptr, false);
        if (message.is_discarded()) {
            Fail(Error(Error::Kind::Protocol, "the manager's answer is not JSON"));
        }
        const Json* method = Member(message, "method");
        if (method == nullptr || !method->is_string() || Member(message, "id") != nullptr) {
            return Answer(message, id);
        }
        if (notified_) {
            const Json* params = Member(message, "params");
            notified_(method->get<std::string>(), params != nullptr ? *params : Json());
        }
    }
}

Json Connection::Request(std::string_view method, Json params) {
    std::lock_guard lock(turn_);
    if (!IsOpen()) {
        throw Error(Error::Kind::Disconnected,
                    "the connection to " + endpoint_.HostPort() + " has ended");
    }
    const std::int64_t id = nextId_++;
    const Json request = {
        {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
    return Exchange(Dump(request), id);
}

ObjectId Connection::Create(std::string_view progid) {
    const Json result = Request("create", {{"progid", progid}});
    const Json* object = Member(result, "object");
    if (object == nullptr || !object->is_number_integer()) {
        Malformed("create gave no object number");
    }
    return object->get<ObjectId>();
}

void Connection::Release(ObjectId object) {
    Request("release", {{"object", object}});
}

Json Connection::Describe(std::string_view progid) {
    return Request("describe", {{"progid", progid}});
}

Reply Connection::Invoke(ObjectId object, std::string_view member, const std::vector<Value>& args) {
    Json list = Json::array();
    for (const Value& v : args) {
        list.push_back(ValueJson(v, member));
    }
    const Json result = Request(
        "invoke", {{"object", object}, {"member", member}, {"args", list}, {"kind", "call"}});
    const Json* hr = Member(result, "hr");
    if (hr == nullptr || !hr->is_number_unsigned() ||
        hr->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        Malformed("invoke gave no status code");
    }
    Reply reply;
    reply.hr = hr->get<std::uint32_t>();
    reply.hrName = TextOf(result, "hrName", std::string(reply.Name()));
    if (const Json* value = Member(result, "value")) {
        reply.value = ValueFrom(*value);
    }
    if (const Json* reason = Member(result, "reason"); reason != nullptr && reason->is_object()) {
        reply.reason = Reason{TextOf(*reason, "code", ""), TextOf(*reason, "message", ""),
                              TextOf(*reason, "source", "")};
    }
    return reply;
}

}  // namespace kv5::client
