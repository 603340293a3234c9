#pragma once
// Owns the process's settings store (QLXDefaults) and decides its kind: the
// persistent store (the default) or the in-memory one.
//
// Switching kinds forgets the current store: the next shared() makes a new
// one. Before the old store goes, "QLXDefaultsBeingDeallocated" is posted on
// the default notification centre (object: the text "QLXDefaultsFactory");
// observers of the old store's observable object re-register on the new
// store. The notification is posted after the factory's lock is released,
// so its observers may take any lock, call shared() or switch stores again.
// Callers that hold a store keep it alive, so a store never goes away in
// their hands.
//
// Threads: shared(), usePersistentDefaults() and useNonPersistentDefaults()
// are serialised by the factory's lock. Lock order: logging's lock
// (qlx_loggingLock) is taken before the factory's; the factory calls out
// neither to logging nor to observers while holding it.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"

#include <QtCore/QString>

// Posted when the current store is about to be released.
extern QLXSHARED_EXPORT const QString QLXDefaultsBeingDeallocated; // "QLXDefaultsBeingDeallocated"

class QLXSHARED_EXPORT QLXDefaultsFactory
{
public:
    // The notification's object.
    static const char *const kNotificationObject; // "QLXDefaultsFactory"

    QLXDefaultsFactory() = delete;

    // The current store, made on first use after a switch.
    static QLXDefaultsPtr shared();
    // Forget the current store; the next one is persistent.
    static void usePersistentDefaults();
    // Forget the current store; the next one is in memory.
    static void useNonPersistentDefaults();

private:
    static void switchTo(bool persistent);
};
