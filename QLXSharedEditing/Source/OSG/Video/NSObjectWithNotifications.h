#pragma once
// A base that keeps notification targets without owning them and calls a
// block on those targets that implement a given interface, serialised on a
// queue of its own ("com.qlx.v3.<class name>.notifications"). The segment
// video player derives from it to hand decoded frames to the scene items.
//
// A target is any object derived from NotificationTarget, held by a
// shared_ptr; the table keeps weak references, so a target that goes away
// drops out by itself. An interface ("protocol") is a class derived from
// NotificationTarget; doForAllTargets<P>() reaches the targets that are a P.
//
// Threads: adding, removing and walking run on the serializer, so a walk
// never sees a half-made change. A walk goes over a copy of the targets taken
// when it starts, so a target may add or remove targets from inside a
// notification. A synchronous walk blocks its caller until every target has
// returned: a target must not wait for a thread that is itself waiting for a
// walk of the same object.
#include "QLXSharedEditingExport.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class Serializer;

class QLXSHAREDEDITING_EXPORT NotificationTarget
{
public:
    virtual ~NotificationTarget();
};

class QLXSHAREDEDITING_EXPORT NSObjectWithNotifications
{
public:
    // className names the serializer's queue.
    explicit NSObjectWithNotifications(const QString &className);
    virtual ~NSObjectWithNotifications();
    NSObjectWithNotifications(const NSObjectWithNotifications &) = delete;
    NSObjectWithNotifications &operator=(const NSObjectWithNotifications &) = delete;

    static QString serializerLabelForClass(const QString &className); // "com.qlx.v3.%@.notifications"

    // Adding a target twice keeps one entry; removing an absent one, or a
    // null one, does nothing.
    void addNotificationTarget(const std::shared_ptr<NotificationTarget> &target);
    void removeNotificationTarget(const std::shared_ptr<NotificationTarget> &target);
    void removeAllNotificationTargets();
    // The live targets, in the order they were added.
    std::vector<std::shared_ptr<NotificationTarget>> notificationTargets();

    // Calls the block with every live target that is a P, in the order they
    // were added; other targets are skipped silently. Asynchronously when
    // async (returns at once), else after the last target. An empty block
    // does nothing.
    template <typename P> void doForAllTargets(const std::function<void(const std::shared_ptr<P> &)> &block, bool async)
    {
        if (!block)
            return;
        walkTargets(
            [block](const std::shared_ptr<NotificationTarget> &target) {
                if (auto conforming = std::dynamic_pointer_cast<P>(target))
                    block(conforming);
            },
            async);
    }

    const std::shared_ptr<Serializer> &notificationSerializer() const { return m_notificationSerializer; }

private:
    struct Table;

    void walkTargets(std::function<void(const std::shared_ptr<NotificationTarget> &)> visit, bool async);

    const std::shared_ptr<Serializer> m_notificationSerializer;
    // Touched only on m_notificationSerializer; shared with queued walks.
    const std::shared_ptr<Table> m_notificationTargets;
};
