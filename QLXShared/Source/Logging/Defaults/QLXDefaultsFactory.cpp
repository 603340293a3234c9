#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "QLXShared/Source/Logging/Defaults/QLXNonPersistentDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXPersistentDefaults.h"

#include <mutex>

namespace {

// The factory's state; constant-initialised so the factory works during the
// library's load. Guarded by factoryMutex.
constinit std::mutex factoryMutex;
constinit QLXDefaultsPtr currentStore;
constinit bool usePersistent = true;

} // namespace

const char *const QLXDefaultsFactory::kNotificationObject = "QLXDefaultsFactory";

QLXDefaultsPtr QLXDefaultsFactory::shared()
{
    std::lock_guard lock(factoryMutex);
    if (!currentStore) {
        if (usePersistent)
            currentStore = std::make_shared<QLXPersistentDefaults>();
        else
            currentStore = std::make_shared<QLXNonPersistentDefaults>();
    }
    return currentStore;
}

void QLXDefaultsFactory::usePersistentDefaults() { switchTo(true); }

void QLXDefaultsFactory::useNonPersistentDefaults() { switchTo(false); }

void QLXDefaultsFactory::switchTo(bool persistent)
{
    QLXDefaultsPtr leaving;
    {
        std::lock_guard lock(factoryMutex);
        leaving = std::move(currentStore);
        currentStore.reset();
        usePersistent = persistent;
    }
    // Announced outside the lock: observers take logging's lock, which is
    // ordered before this one.
    plat::NotificationCenter::defaultCenter().post(QLXDefaultsBeingDeallocated,
                                                   plat::NotificationObject(kNotificationObject));
    leaving.reset();
}
