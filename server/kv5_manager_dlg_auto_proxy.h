#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation_object.h"

namespace kv5 {

class EngineUi;
class EventLoopQueue;
class StrandKeeper;

// The legacy application object "KV5Manager.Application" (interface IKV5Manager): a thin
// proxy for older clients. Init or InitEx gives it a device automation object
// ("KV5Manager.Korvel5") of its own, made here or on the manager at another host, and
// every other member forwards to that object's member of the same meaning, folding the
// status code into what the legacy client understands: 1 or 0, the value or 0, the text or
// an empty one (-1 for a key position that could not be read). The proxy has no device logic:
// port sharing happens in the device object, as for any client.
//
// Every legacy client gets its own proxy in this one manager, where each once got a manager
// process of its own; the proxies share the port table like any other objects, so two
// legacy clients of one port now share its engine instead of fighting over the line.
//
// Threads: the proxy lives on the main thread like every automation object. A local device
// object answers from its port's strand through the main thread's event loop. A remote one
// blocks on the network, so the proxy runs those calls, and the message boxes of InitEx, on
// a strand of its own and takes the results back through the event loop; the main thread
// never waits. When the proxy goes, its strand goes to the keeper, which joins it once the
// calls still on it (and the release of the remote object) are over.
//
// Texts are not taken through Windows-1251 on the way: the device object does that on its
// side, so what reaches the register, and what comes back, is the same.
class CKV5ManagerDlgAutoProxy : public AutomationObject {
public:
    struct Services {
        // A new local device object.
        std::function<std::unique_ptr<AutomationObject>()> makeLocal;
        EventLoopQueue& mainThread;
        StrandKeeper& keeper;
        // Where InitEx's boxes go: a window onto the person made for the port InitEx names,
        // so that its boxes say which port they are about. Empty, or nullptr: nobody is told.
        std::function<std::shared_ptr<EngineUi>(std::int32_t port)> uiFor;
        // The configuration file whose [RemoteHosts] holds the other managers' tokens.
        std::function<std::string()> configFile;
    };

    // Every service outlives the proxy and the calls it started.
    explicit CKV5ManagerDlgAutoProxy(Services services);
    // Releases the device object, without waiting for a call still under way.
    ~CKV5ManagerDlgAutoProxy() override;
    CKV5ManagerDlgAutoProxy(const CKV5ManagerDlgAutoProxy&) = delete;
    CKV5ManagerDlgAutoProxy& operator=(const CKV5ManagerDlgAutoProxy&) = delete;

    const InterfaceInfo& Interface() const override;
    // A property is read with no value and written with one.
    void Invoke(const MemberInfo& member, std::vector<AutomationValue> in, Done done) override;
    // The client's wait on the device object (a LockPrinter, say) ends with the client.
    void Abandon() override;

    // Whether InitEx's host names this machine, whose own manager then makes the object:
    // empty, ".", a loopback name or address or this machine's name, each without a port.
    static bool IsThisMachine(const std::string& host);

private:
    struct State;
    struct Row;
    using In = std::vector<AutomationValue>;
    static const Row kRows[];

    // `boxes`: where a failed Init is told; nullptr: nowhere.
    void CallInit(In& in, Done& done, std::shared_ptr<EngineUi> boxes);
    void CallInitEx(In& in, Done& done);
    void CallDone(Done& done);
    void Forward(const Row& row, std::string_view korvel5, In in, Done done, bool write);

    std::shared_ptr<State> state_;
};

}  // namespace kv5
