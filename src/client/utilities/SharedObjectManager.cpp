#include "utilities/SharedObjectManager.h"

#include "platform/LocalStore.h"
#include "utilities/ParametersManager.h"

#include <memory>

namespace {
std::unique_ptr<SharedObjectManager>& instanceSlot() {
    static std::unique_ptr<SharedObjectManager> instance;
    return instance;
}
} // namespace

SharedObjectManager::SharedObjectManager() : store_(&platform::LocalStore::getLocal(STORE_NAME)) {}

SharedObjectManager* SharedObjectManager::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new SharedObjectManager());
    return slot.get();
}

void SharedObjectManager::resetForTests() {
    instanceSlot().reset();
}

QVariantMap& SharedObjectManager::getMeetingStateSO() {
    return getInstance()->store_->record(ParametersManager::getString(ParameterEnum::directory));
}

QVariantMap& SharedObjectManager::getGlobalSO() {
    return getInstance()->store_->record(GLOBAL_RECORD);
}

platform::LocalStore& SharedObjectManager::readSO() {
    return *getInstance()->store_;
}

bool SharedObjectManager::flushSO() {
    return getInstance()->store_->flush();
}
