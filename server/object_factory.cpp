#include "object_factory.h"

#include <utility>

#include "korvel5.h"
#include "member_table.h"

namespace kv5 {

ObjectFactory::ObjectFactory(std::function<EngineSettings()> settings, EngineUi* ui)
    : ObjectFactory(CKV5PortManager::FactoryOf(std::move(settings), ui)) {}

ObjectFactory::ObjectFactory(std::function<EngineSettings()> settings,
                             CKV5PortManager::UiFactory ui)
    : ObjectFactory(CKV5PortManager::FactoryOf(std::move(settings), std::move(ui))) {}

ObjectFactory::ObjectFactory(CKV5PortManager::EngineFactory engines) : ports_(std::move(engines)) {}

ObjectFactory::~ObjectFactory() = default;

std::unique_ptr<AutomationObject> ObjectFactory::Create(std::string_view progid) {
    if (MemberTable::ForProgId(progid) != &MemberTable::Korvel5()) {
        return nullptr;
    }
    return std::make_unique<CKorvel5>(ports_, mainThread_);
}

}  // namespace kv5
