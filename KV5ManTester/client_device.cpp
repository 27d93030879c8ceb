#include "client_device.h"

#include <kv5/client/connection.h>
#include <kv5/client/endpoint.h>

#include <memory>
#include <utility>

#include "com_status.h"

namespace kv5::tester {

namespace {

constexpr std::string_view kProgId = "KV5Manager.Korvel5";

CallResult Failure(const client::Error& error) {
    CallResult result;
    result.hr = StatusOf(error);
    result.detail = error.what();
    return result;
}

CallResult FromReply(const client::Reply& reply) {
    CallResult result;
    result.hr = reply.hr;
    if (reply.value) {
        if (const auto* text = std::get_if<std::string>(&*reply.value)) {
            result.text = *text;
        } else if (const auto* number = std::get_if<std::int32_t>(&*reply.value)) {
            result.number = *number;
        }
    }
    return result;
}

class ClientDevice : public DeviceObject {
public:
    ClientDevice(std::unique_ptr<client::Connection> connection, client::ObjectId id)
        : connection_(std::move(connection)), id_(id) {}

    ~ClientDevice() override {
        try {
            connection_->Release(id_);
        } catch (const client::Error&) {
            // A connection that failed has released the object with its end already.
        }
        connection_->Close();
    }

    CallResult Call(std::string_view member, const std::vector<client::Value>& args) override {
        try {
            return FromReply(connection_->Invoke(id_, member, args));
        } catch (const client::Error& error) {
            return Failure(error);
        }
    }

private:
    std::unique_ptr<client::Connection> connection_;
    client::ObjectId id_;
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
    std::unique_ptr<client::Connection> connection;
    try {
        connection = std::make_unique<client::Connection>(ClientHost(host), options_);
    } catch (const client::Error& error) {
        creation.reach = Failure(error);
        return creation;
    }
    try {
        const client::ObjectId id = connection->Create(kProgId);
        creation.object = std::make_unique<ClientDevice>(std::move(connection), id);
    } catch (const client::Error& error) {
        creation.create = Failure(error);
    }
    return creation;
}

}  // namespace kv5::tester
