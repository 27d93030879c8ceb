#pragma once

#include <kv5/client/error.h>
#include <kv5/client/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv5::tester {

// What one call on a device object gave: its status, and its out value when it has one. A
// failure to reach the manager is a status too (see com_status.h), with the library's own
// words in `detail` and its kind in `lost`, so that the scenarios meet a single kind of
// failure. A call the manager or the register refused carries their reason.
struct CallResult {
    std::uint32_t hr = 0;
    std::string text;
    std::int32_t number = 0;
    std::string detail;
    std::optional<client::Reason> reason;
    std::optional<client::Error::Kind> lost;  // the answer never came

    bool Ok() const { return hr == 0; }
    bool TimedOut() const { return lost == client::Error::Kind::Timeout; }
};

// A window of the manager that waits for the person at its screen, opened or closed while
// a call of ours waits for it.
struct PromptNote {
    int port = 0;
    std::string kind;  // "connect", "question", "message", "information"
    std::string text;
    bool open = true;
};
using PromptListener = std::function<void(const PromptNote&)>;

// One Korvel5 object on a manager. Destroying it releases it, which detaches it from its
// port on the manager's side.
class DeviceObject {
public:
    virtual ~DeviceObject() = default;
    virtual CallResult Call(std::string_view member, const std::vector<client::Value>& args) = 0;
    // Told, on the calling thread while a call waits, of the manager's windows that wait for
    // the person about this object's port.
    virtual void WatchPrompts(PromptListener listener) { (void)listener; }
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
