#include "QLXSharedEditing/Source/RedrawNotification/RedrawObserver.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "Platform/Foundation/Demangle.h"

RedrawObserver::RedrawObserver(const std::shared_ptr<RedrawQueueObserver> &observer, int priority, RedrawFlags flags)
    : m_observer(observer)
    , m_identity(observer.get())
    , m_flags(flags)
    , m_priority(priority)
    , m_observerType(observer ? &typeid(*observer) : nullptr)
    , m_initialPriority(priority)
    , m_initialFlags(flags)
{}

const QString &RedrawObserver::staticDescription() const
{
    std::call_once(m_describeOnce, [this] {
        const QString observerText =
            m_observerType
                ? QStringLiteral("<%1: %2>").arg(plat::demangledName(*m_observerType)).arg(quintptr(m_identity), 0, 16)
                : QStringLiteral("(null)");
        m_staticDescription = QStringLiteral("<RedrawObserver: self.priority=%1, self.flags=%2, self.observer=%3>")
                                  .arg(m_initialPriority)
                                  .arg(m_initialFlags)
                                  .arg(observerText);
    });
    return m_staticDescription;
}

RedrawObserverPtr RedrawObserver::observerWith(const std::shared_ptr<RedrawQueueObserver> &observer, int priority,
                                               RedrawFlags flags)
{
    return std::make_shared<RedrawObserver>(observer, priority, flags);
}

bool RedrawObserver::isFor(const RedrawQueueObserver *observer) const
{
    return m_identity == observer && !m_observer.expired();
}
