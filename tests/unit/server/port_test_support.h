#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kv5_port_descriptor.h"
#include "kv5_port_manager.h"
#include "manual_reset_event.h"

namespace kv5::test {

// Keeps a port's strand busy inside a job until the test lets go, standing in for a long
// device operation. Declared after the manager: should the test end early, the gate opens
// before the manager waits for its ports.
class Gate {
public:
    ~Gate() { events_->open.Set(); }
    void Hold(CKV5PortDescriptor& port) {
        port.Post([events = events_](CKV5Core&) {
            events->entered.Set();
            events->open.Wait();
        });
    }
    bool Entered() const { return events_->entered.Wait(std::chrono::seconds(5)); }
    void Open() { events_->open.Set(); }

private:
    struct Events {
        ManualResetEvent entered;
        ManualResetEvent open;
    };
    std::shared_ptr<Events> events_ = std::make_shared<Events>();
};

inline std::vector<ConnectionRow> Rows(const CKV5PortManager& manager) {
    std::vector<ConnectionRow> rows;
    manager.FillConnectionList(rows);
    return rows;
}

inline std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(needle) != std::string::npos; }) -
        lines.begin());
}

}  // namespace kv5::test
