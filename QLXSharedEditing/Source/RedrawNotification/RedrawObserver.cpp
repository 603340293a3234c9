#include "QLXSharedEditing/Source/RedrawNotification/RedrawObserver.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include "Platform/Foundation/Demangle.h"

RedrawObserver::RedrawObserver(const std::shared_ptr<RedrawQueueObserver> &observer, int priority, RedrawFlags flags)
    : m_observer(observer)
    , m_identity(observer.get())
    , m_flags(flags)
    , m_priority(priority)
{
    const QString observerText = observer ? QStringLiteral("<%1: %2>")
                                                .arg(plat::demangledName(typeid(*observer)))
                                                .arg(quintptr(observer.get()), 0, 16)
                                          : QStringLiteral("(null)");
    m_staticDescription = QStringLiteral("<RedrawObserver: self.priority=%1, self.flags=%2, self.observer=%3>")
                              .arg(priority)
                              .arg(flags)
                              .arg(observerText);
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
