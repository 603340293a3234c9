#pragma once
// Makes one object announce a change of one of its own keys whenever a key
// path of another object changes, so that observers of a derived property
// (bindings, the presets' "can record application sound") refresh.
//
// Threads: the target may change on any thread; the announcement
// (willChange then didChange of the key on the receiver) always happens on
// the main queue, queued. The registration ends when the target is freed; a
// receiver freed meanwhile gets nothing, and its registration is removed at
// the next change.
#include "QLXSharedModernExport.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QString>

#include <memory>

namespace ObjectQLXKVOAdditions {

// The same as the next call with ObservingOption::New as the only option.
QLXSHAREDMODERN_EXPORT void observe(const std::shared_ptr<plat::Observable> &receiver,
                                    const std::shared_ptr<plat::Observable> &target, const QString &keyPath,
                                    const QString &willChangeKey);

// Observes the target's key path with the options; every notification (the
// change itself is ignored) queues on the main queue the announcement of the
// receiver's key. With ObservingOption::Initial one announcement is queued at
// registration too. Null receiver or target does nothing.
QLXSHAREDMODERN_EXPORT void observe(const std::shared_ptr<plat::Observable> &receiver,
                                    const std::shared_ptr<plat::Observable> &target, const QString &keyPath,
                                    const QString &willChangeKey, plat::ObservingOptions options);

} // namespace ObjectQLXKVOAdditions
