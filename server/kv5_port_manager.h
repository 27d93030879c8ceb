#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_settings.h"
#include "engine_ui.h"
#include "kv5_core.h"
#include "kv5_port_descriptor.h"
#include "manual_reset_event.h"

namespace kv5 {

// One row of the connections list, as the connections page shows it: each port gives a
// row with its name (" LOCKED" added while its lock is held), the device's serial number
// and its first client, then one row for each further client with only the client filled
// in. Texts are Windows-1251, like everything the engine and the clients' names hold; an
// unknown serial number or an empty name reads "НЕВІДОМИЙ".
struct ConnectionRow {
    int portNumber;  // on every row, so that the page can tell which port a row belongs to
    std::string port;
    std::string serialNumber;
    std::string client;

    bool operator==(const ConnectionRow&) const = default;
};

// What one port in use holds at the moment: whether somebody would lose work if it ended.
struct PortUse {
    int portNumber;
    std::int32_t clients;
    bool checkOpen;  // the engine held an open check after its latest job

    bool operator==(const PortUse&) const = default;
};

// The process's table of ports in use: one CKV5PortDescriptor (and so one engine) per port
// number, built by the port's first client and ended with its last. Every table operation
// runs under one mutex, so any thread may call them.
//
// Ending a port never waits for its device: the descriptor leaves the table at once and is
// kept as retired until its strand has destroyed the engine; finished ones are cleared away
// on later calls. A port attached again meanwhile gets a new engine that waits for the old
// one to let go of the line.
class CKV5PortManager {
public:
    // Builds the engine of a port, without talking to the device.
    using EngineFactory = std::function<std::unique_ptr<CKV5Core>(int portNumber)>;

    struct Attachment {
        CKV5PortDescriptor* descriptor;
        bool created;  // true only for the call that built the descriptor
    };

    explicit CKV5PortManager(EngineFactory factory);
    // Engines built with the settings as read at each port's first attach (so a changed
    // configuration reaches the next engine) and the given window onto the person
    // (nullptr: nobody at the screen).
    static EngineFactory FactoryOf(std::function<EngineSettings()> settings, EngineUi* ui);
    // The window onto the person of one engine, made with the engine: each port has its own
    // status window and its own prompts.
    using UiFactory =
        std::function<std::unique_ptr<EngineUi>(int portNumber, const EngineSettings& settings)>;
    // Engines as above, each with its own window onto the person from `ui`.
    static EngineFactory FactoryOf(std::function<EngineSettings()> settings, UiFactory ui);

    // Ends every port and waits for all of them to let go of their lines. A server calls
    // WaitRetired with a bound first, while its event loop still answers the engines'
    // windows; whatever is left then is waited for here without a bound.
    ~CKV5PortManager();
    CKV5PortManager(const CKV5PortManager&) = delete;
    CKV5PortManager& operator=(const CKV5PortManager&) = delete;

    // The descriptor stays valid until the port's last DetachClient.
    Attachment AttachClient(int portNumber, const std::string& clientName);
    // True when this call ended the port: its client count reached 0, whatever the name.
    // A port not in the table gives false and changes nothing.
    bool DetachClient(int portNumber, const std::string& clientName);
    // Appends the rows of every port in use, in ascending port order.
    void FillConnectionList(std::vector<ConnectionRow>& rows) const;
    // Every port in use, in ascending port order, with its clients and open check.
    std::vector<PortUse> PortsInUse() const;
    // Told whenever the rows may have changed: a client attached or detached (on any port,
    // whether or not that ended it), a port's lock changed hands, the ports were ended. It
    // runs on the thread that made the change (the server's main thread, a port's strand)
    // and never under the table's mutex, so it may call FillConnectionList; a window hands
    // the work to its own thread. Set once, before the first client attaches.
    void SetChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

    // Ends every port in use now, as if its last client had detached.
    void RetireAll();
    // Waits up to `bound` for the ports already ended to let go of their lines; true when
    // none is left waiting.
    bool WaitRetired(std::chrono::milliseconds bound);

private:
    void AppendRows(const CKV5PortDescriptor& port, std::vector<ConnectionRow>& rows) const;
    void RetireLocked(std::map<int, std::unique_ptr<CKV5PortDescriptor>>::iterator entry);
    // Drops the retired descriptors whose engines are gone; never waits.
    void SweepLocked();
    // Outside the guard: the listener may read the table.
    void NotifyChanged() const;

    EngineFactory factory_;
    std::function<void()> changed_;
    mutable std::mutex guard_;
    std::map<int, std::unique_ptr<CKV5PortDescriptor>> table_;
    std::vector<std::unique_ptr<CKV5PortDescriptor>> retired_;
    // The latest ended engine of each port, until it has let go of the line.
    std::map<int, std::shared_ptr<const ManualResetEvent>> releasing_;
};

}  // namespace kv5
