/*
 * Turns a program id into a new automation object. Device objects and the legacy application
 * object both work on the ports_ and mainThread_ held here; the legacy one gets a callback that
 * builds device objects the same way. The user interface is either one given object or made per
 * port and wrapped around prompts_.
 */
#include "object_factory.h"

#include <utility>

#include "korvel5.h"
#include "kv5_manager_dlg_auto_proxy.h"
#include "member_table.h"
#include "prompt_announcer.h"

namespace kv5 {

ObjectFactory::ObjectFactory(std::function<EngineSettings()> settings, EngineUi* ui)
    : ObjectFactory(CKV5PortManager::FactoryOf(settings, ui), ui) {
    // Replaces the fixed empty path left by the delegated constructor, so each call reads the
    // current settings.
    configFile_ = [settings] { return settings().configFile; };
}

ObjectFactory::ObjectFactory(std::function<EngineSettings()> settings,
                             CKV5PortManager::UiFactory ui)
    : ObjectFactory(CKV5PortManager::FactoryOf(settings, Announcing(ui, this))) {
    // Moved only now, because the delegation above needed its own copy.
    uiFactory_ = Announcing(std::move(ui), this);
    configFile_ = [settings] { return settings().configFile; };
}

ObjectFactory::ObjectFactory(CKV5PortManager::EngineFactory engines, EngineUi* legacyUi,
                             std::string configFile)
    : legacyUi_(legacyUi),
      configFile_([configFile = std::move(configFile)] { return configFile; }),
      ports_(std::move(engines)) {}

ObjectFactory::~ObjectFactory() = default;

// The board is reached only when a port is attached, long after construction.
CKV5PortManager::UiFactory ObjectFactory::Announcing(CKV5PortManager::UiFactory ui,
                                                     ObjectFactory* self) {
    // Wrapping an empty factory would make it test as set, and LegacyUiFor would then call it
    // instead of returning null.
    if (!ui) {
        return ui;
    }
    return [self, ui = std::move(ui)](int port,
                                      const EngineSettings& settings) -> std::unique_ptr<EngineUi> {
        return std::make_unique<PromptAnnouncer>(ui(port, settings), self->prompts_, port);
    };
}

std::shared_ptr<EngineUi> ObjectFactory::LegacyUiFor(std::int32_t port) {
    if (legacyUi_ != nullptr) {
        // Not owned: it outlives the factory.
        return std::shared_ptr<EngineUi>(std::shared_ptr<EngineUi>(), legacyUi_);
    }
    if (uiFactory_) {
        return uiFactory_(port, EngineSettings{});
    }
    return nullptr;
}

std::unique_ptr<AutomationObject> ObjectFactory::Create(std::string_view progid) {
    const InterfaceInfo* itf = MemberTable::ForProgId(progid);
    // Compares addresses, so ForProgId must return the same table objects; an unknown id gives
    // nullptr and falls through to the end.
    if (itf == &MemberTable::Korvel5()) {
        return std::make_unique<CKorvel5>(ports_, mainThread_);
    }
    if (itf == &MemberTable::Application()) {
        // The callbacks hold a plain pointer to this factory, which must outlive their use.
        return std::make_unique<CKV5ManagerDlgAutoProxy>(CKV5ManagerDlgAutoProxy::Services{
            [this] { return std::make_unique<CKorvel5>(ports_, mainThread_); }, mainThread_,
            strands_, [this](std::int32_t port) { return LegacyUiFor(port); }, configFile_});
    }
    return nullptr;
}

}  // namespace kv5
