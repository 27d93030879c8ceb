#pragma once

#include <kv5/client/connect_options.h>

#include <string>
#include <string_view>

#include "device_object.h"

namespace kv5::tester {

// The host as the person typed it, as the client library takes it: the Windows form
// "\\name" loses its backslashes, so "\\localhost" is this machine's manager.
std::string ClientHost(std::string_view typed);

// Objects made over libkv5client, each on a connection of its own: releasing the object
// closes the connection, and a connection that ends releases on the manager's side
// whatever it held, so an object can never be left behind on a manager.
class ClientDeviceFactory : public DeviceFactory {
public:
    explicit ClientDeviceFactory(client::ConnectOptions options = {});
    Creation Create(const std::string& host) override;

private:
    client::ConnectOptions options_;
};

}  // namespace kv5::tester
