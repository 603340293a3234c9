#include "QLXSharedModern/Subject Observer/ObjectQLXKVOAdditions.h"

#include "QLXShared/Source/Categories/ObjectAdditions.h"

#include "Platform/Foundation/DispatchQueue.h"

namespace {

// The identity of one registration on the target: its address is unique for
// as long as the registration's callback holds it.
struct Registration
{
    std::weak_ptr<plat::Observable> receiver;
    std::weak_ptr<plat::Observable> target;
    QString keyPath;
    QString key;
};

void announceOnMainQueue(const std::weak_ptr<plat::Observable> &receiver, const QString &key)
{
    plat::DispatchQueue::main()->async([receiver, key] {
        if (const std::shared_ptr<plat::Observable> alive = receiver.lock())
            ObjectAdditions::changedValueForKey(*alive, key);
    });
}

} // namespace

namespace ObjectQLXKVOAdditions {

void observe(const std::shared_ptr<plat::Observable> &receiver, const std::shared_ptr<plat::Observable> &target,
             const QString &keyPath, const QString &willChangeKey)
{
    observe(receiver, target, keyPath, willChangeKey, plat::ObservingOption::New);
}

void observe(const std::shared_ptr<plat::Observable> &receiver, const std::shared_ptr<plat::Observable> &target,
             const QString &keyPath, const QString &willChangeKey, plat::ObservingOptions options)
{
    if (!receiver || !target)
        return;
    auto registration = std::make_shared<Registration>(Registration {receiver, target, keyPath, willChangeKey});
    const void *identity = registration.get();
    target->addObserver(identity, keyPath, options, [registration](const plat::KeyValueChange &) {
        // Held locally: removing the registration may destroy this callback.
        const std::shared_ptr<Registration> self = registration;
        if (self->receiver.expired()) {
            if (const std::shared_ptr<plat::Observable> observed = self->target.lock())
                observed->removeObserver(self.get(), self->keyPath);
            return;
        }
        announceOnMainQueue(self->receiver, self->key);
    });
}

} // namespace ObjectQLXKVOAdditions
