/*
 * Carries device calls over a client connection and turns each reply or client::Error into a
 * CallResult. The factory connects, asks for the manager's open prompts, makes the object and
 * hands connection, id and prompts to a device that owns the connection from then on. That first
 * list and later notifications fill one map of open prompts; the map and the port given to Init
 * decide what the listener is told and what a timeout text says.
 */
#include "client_device.h"

#include <kv5/client/connection.h>
#include <kv5/client/endpoint.h>

#include <map>
#include <memory>
#include <utility>

#include "com_status.h"
#include "prompt_note.h"

namespace kv5::tester {

namespace {

constexpr std::string_view kProgId = "KV5Manager.Korvel5";

CallResult Failure(const client::Error& error) {
    CallResult result;
    result.hr = StatusOf(error);
    result.detail = error.what();
    result.lost = error.GetKind();
    return result;
}

// Only a string or a 32-bit integer is taken over; a missing value or one of another type leaves
// text empty and number 0.
CallResult FromReply(const client::Reply& reply) {
    CallResult result;
    result.hr = reply.hr;
    result.reason = reply.reason;
    if (reply.value) {
        if (const auto* text = std::get_if<std::string>(&*reply.value)) {
            result.text = *text;
        } else if (const auto* number = std::get_if<std::int32_t>(&*reply.value)) {
            result.number = *number;
        }
    }
    return result;
}

// Whole seconds are cut, not rounded: 30000 ms gives "30 s", 1500 ms gives "1 s", and 500 ms,
// being 0 s, stays "500 ms".
std::string BoundText(std::chrono::milliseconds bound) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    return seconds > 0 ? std::to_string(seconds) + " s" : std::to_string(bound.count()) + " ms";
}

class ClientDevice : public DeviceObject {
public:
    ClientDevice(std::unique_ptr<client::Connection> connection, client::ObjectId id,
                 std::chrono::milliseconds callTimeout, const nlohmann::json& openPrompts)
        : connection_(std::move(connection)), id_(id), callTimeout_(callTimeout) {
        // Null when the manager listed no prompts, so only an array is read. No listener is set
        // yet: these are just stored, and Call tells of them at Init.
        if (openPrompts.is_array()) {
            for (const nlohmann::json& p : openPrompts) {
                Prompted(p);
            }
        }
        // Told while one of our calls waits, on its thread: nothing else touches these then.
        connection_->OnNotification([this](const std::string& method, const nlohmann::json& p) {
            if (method == "prompt") {
                Prompted(p);
            }
        });
    }

    ~ClientDevice() override {
        // An exception leaving a destructor would end the program, so it stops here and Close
        // still runs.
        try {
            connection_->Release(id_);
        } catch (const client::Error&) {
            // A connection that failed has released the object with its end already.
        }
        connection_->Close();
    }

    CallResult Call(std::string_view member, const std::vector<client::Value>& args) override {
        // The port is noted before Invoke because a prompt may come while Init itself waits, and
        // Prompted passes on only those of port_. It stays noted when Init fails.
        if (member == "Init" && !args.empty()) {
            if (const auto* port = std::get_if<std::int32_t>(&args.front())) {
                port_ = *port;
                // A window left up before we came holds this login up as well.
                if (const PromptNote* up = Waiting(); up != nullptr && listener_) {
                    listener_(*up);
                }
            }
        }
        try {
            return FromReply(connection_->Invoke(id_, member, args));
        } catch (const client::Error& error) {
            CallResult result = Failure(error);
            // The library's words are replaced here. AdviceOf in failure_text.cpp searches the
            // detail for "asks the person", so a change to this wording has to be made there too.
            if (result.TimedOut()) {
                result.detail = "no answer within " + BoundText(callTimeout_);
                if (const PromptNote* up = Waiting()) {
                    result.detail +=
                        ": the manager asks the person at its screen: " + PromptWords(*up);
                }
            }
            return result;
        }
    }

    void WatchPrompts(PromptListener listener) override { listener_ = std::move(listener); }

private:
    // Every port's prompts are kept, but only our port's hold our calls up.
    void Prompted(const nlohmann::json& p) {
        PromptNote note;
        std::int64_t id = 0;
        // A prompt without port, kind or id, or with a wrong type, throws before the map is
        // touched and changes nothing; a missing open counts as true.
        try {
            note = {p.at("port").get<int>(), p.at("kind").get<std::string>(),
                    p.value("text", std::string()), p.value("open", true)};
            id = p.at("id").get<std::int64_t>();
        } catch (const nlohmann::json::exception&) {
            return;  // not a prompt as this tester knows them
        }
        if (note.open) {
            open_[id] = note;
        } else {
            open_.erase(id);
        }
        if (note.port == port_ && listener_) {
            listener_(note);
        }
    }
    const PromptNote* Waiting() const {
        // The map is ordered by id, so of several windows on our port the lowest id wins. The
        // pointer leads into open_ and ends with its entry.
        for (const auto& [id, note] : open_) {
            if (note.port == port_) {
                return &note;
            }
        }
        return nullptr;
    }

    std::unique_ptr<client::Connection> connection_;
    client::ObjectId id_;
    std::chrono::milliseconds callTimeout_;
    std::int32_t port_ = 0;
    PromptListener listener_;
    std::map<std::int64_t, PromptNote> open_;
};

}  // namespace

std::string ClientHost(std::string_view typed) {
    const std::string_view host = client::Endpoint::WithoutUncPrefix(typed);
    return host.empty() ? std::string("localhost") : std::string(host);
}

ClientDeviceFactory::ClientDeviceFactory(client::ConnectOptions options)
    : options_(std::move(options)) {}

Creation ClientDeviceFactory::Create(const std::string& host) {
    Creation creation;
    // Separate try blocks tell the steps apart: a failure to connect fills reach, a later
    // client::Error fills create, and object stays null in both cases.
    std::unique_ptr<client::Connection> connection;
    try {
        connection = std::make_unique<client::Connection>(ClientHost(host), options_);
    } catch (const client::Error& error) {
        creation.reach = Failure(error);
        return creation;
    }
    try {
        // A manager that cannot tell of its windows is still tested, only without the words
        // about what its person is asked.
        nlohmann::json open;
        try {
            const nlohmann::json answer =
                connection->Request("watchPrompts", nlohmann::json::object());
            if (answer.is_object() && answer.contains("prompts")) {
                open = answer["prompts"];
            }
        } catch (const client::Error& error) {
            // A refusal leaves open null and goes on to Create; any other kind reaches the outer
            // handler and is reported in creation.create.
            if (error.GetKind() != client::Error::Kind::Rpc) {
                throw;
            }
        }
        // The id is fetched first, since connection is null once it has been moved into the
        // device.
        const client::ObjectId id = connection->Create(kProgId);
        creation.object =
            std::make_unique<ClientDevice>(std::move(connection), id, options_.callTimeout, open);
    } catch (const client::Error& error) {
        creation.create = Failure(error);
    }
    return creation;
}

}  // namespace kv5::tester
