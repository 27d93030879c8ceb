#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation_object.h"
#include "engine_settings.h"
#include "engine_ui.h"
#include "event_loop_queue.h"
#include "kv5_port_manager.h"
#include "prompt_board.h"
#include "strand_keeper.h"

namespace kv5 {

// Creates the automation objects clients ask for by program id, all sharing one port
// manager, and so one engine per port.
//
// Lives on the server's main thread, whose event loop carries the objects' results back
// from the ports' strands and drives their lock waits: it is made there, once the
// QCoreApplication exists. Every object it created must be
// destroyed before it is. Its destruction ends every port still in use and waits for their
// devices to let go of the lines; a server ending cleanly calls Ports().RetireAll() and
// Ports().WaitRetired(bound) first, while its event loop still serves the engines' windows.
class ObjectFactory {
public:
    // Engines read `settings` at each port's first attach and reach the person through
    // `ui` (nullptr: nobody at the screen), which must outlive the factory.
    ObjectFactory(std::function<EngineSettings()> settings, EngineUi* ui);
    // Each port's engine reaches the person through its own window onto the person, made by
    // `ui` with the engine; the windows that wait for the person are told on Prompts().
    ObjectFactory(std::function<EngineSettings()> settings, CKV5PortManager::UiFactory ui);
    // Engines built by `engines`, for tests and tools that set them up themselves; the legacy
    // application objects show their boxes through `legacyUi` (nullptr: nobody is told) and
    // find remote hosts' tokens in `configFile`.
    explicit ObjectFactory(CKV5PortManager::EngineFactory engines, EngineUi* legacyUi = nullptr,
                           std::string configFile = {});
    ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // A new object for "KV5Manager.Korvel5" or "KV5Manager.Korvel5.1", or a legacy
    // application object for "KV5Manager.Application" (each client its own, all in this one
    // manager); nullptr for a program id the manager does not serve.
    std::unique_ptr<AutomationObject> Create(std::string_view progid);

    CKV5PortManager& Ports() { return ports_; }
    // The windows of the ports that wait for the person now, for the clients they hold up.
    PromptBoard& Prompts() { return prompts_; }

private:
    // What a legacy object's boxes about `port` go through: a window onto the person made for
    // that port, or the one every engine shares; nullptr: nobody is told.
    std::shared_ptr<EngineUi> LegacyUiFor(std::int32_t port);

    // Each window onto the person made by `ui` tells the board of `self` about its waits.
    static CKV5PortManager::UiFactory Announcing(CKV5PortManager::UiFactory ui,
                                                 ObjectFactory* self);

    CKV5PortManager::UiFactory uiFactory_;
    // Before the ports: their windows tell it until their engines have ended.
    PromptBoard prompts_;
    EngineUi* legacyUi_ = nullptr;
    std::function<std::string()> configFile_;
    // Before the ports: results that a strand hands back are queued to it, so it must be
    // there until every strand has ended.
    EventLoopQueue mainThread_;
    CKV5PortManager ports_;
    // After the queue: the legacy objects' strands hand their results to it until they end.
    StrandKeeper strands_;
};

}  // namespace kv5
