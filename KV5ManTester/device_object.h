#pragma once

#include <kv5/client/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv5::tester {

// What one call on a device object gave: its status, and its out value when it has one. A
// failure to reach the manager is a status too (see com_status.h), with the library's own
// words in `detail`, so that the scenarios meet a single kind of failure.
struct CallResult {
    std::uint32_t hr = 0;
    std::string text;
    std::int32_t number = 0;
    std::string detail;

    bool Ok() const { return hr == 0; }
};

// One Korvel5 object on a manager. Destroying it releases it, which detaches it from its
// port on the manager's side.
class DeviceObject {
public:
    virtual ~DeviceObject() = default;
    virtual CallResult Call(std::string_view member, const std::vector<client::Value>& args) = 0;
};

// The two steps of making an object: reaching a manager on the host, then the manager
// making the object. Each has its own box, so the failing step is told apart.
struct Creation {
    std::unique_ptr<DeviceObject> object;
    CallResult reach;   // the manager could not be reached on the host
    CallResult create;  // the manager refused to make the object
};

class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    virtual Creation Create(const std::string& host) = 0;
};

}  // namespace kv5::tester
