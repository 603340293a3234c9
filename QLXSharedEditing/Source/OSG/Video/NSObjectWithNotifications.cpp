#include "QLXSharedEditing/Source/OSG/Video/NSObjectWithNotifications.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/Format.h"

#include <algorithm>

NotificationTarget::~NotificationTarget() = default;

struct NSObjectWithNotifications::Table
{
    // Weak references with the target's address as its identity; a dead
    // entry is skipped and swept out on the next change.
    std::vector<std::pair<const NotificationTarget *, std::weak_ptr<NotificationTarget>>> entries;

    void sweep()
    {
        std::erase_if(entries, [](const auto &entry) { return entry.second.expired(); });
    }
    std::vector<std::shared_ptr<NotificationTarget>> live() const
    {
        std::vector<std::shared_ptr<NotificationTarget>> targets;
        targets.reserve(entries.size());
        for (const auto &entry : entries) {
            if (auto target = entry.second.lock())
                targets.push_back(std::move(target));
        }
        return targets;
    }
};

QString NSObjectWithNotifications::serializerLabelForClass(const QString &className)
{
    return plat::format("com.qlx.v3.%@.notifications", className);
}

NSObjectWithNotifications::NSObjectWithNotifications(const QString &className)
    : m_notificationSerializer(Serializer::serializerWithQueueName(serializerLabelForClass(className)))
    , m_notificationTargets(std::make_shared<Table>())
{}

NSObjectWithNotifications::~NSObjectWithNotifications() = default;

void NSObjectWithNotifications::addNotificationTarget(const std::shared_ptr<NotificationTarget> &target)
{
    if (!target)
        return;
    m_notificationSerializer->serialize([&] {
        Table &table = *m_notificationTargets;
        table.sweep();
        const bool present = std::any_of(table.entries.begin(), table.entries.end(),
                                         [&](const auto &entry) { return entry.first == target.get(); });
        if (!present)
            table.entries.emplace_back(target.get(), target);
    });
}

void NSObjectWithNotifications::removeNotificationTarget(const std::shared_ptr<NotificationTarget> &target)
{
    if (!target)
        return;
    m_notificationSerializer->serialize([&] {
        Table &table = *m_notificationTargets;
        std::erase_if(table.entries, [&](const auto &entry) { return entry.first == target.get(); });
        table.sweep();
    });
}

void NSObjectWithNotifications::removeAllNotificationTargets()
{
    m_notificationSerializer->serialize([&] { m_notificationTargets->entries.clear(); });
}

std::vector<std::shared_ptr<NotificationTarget>> NSObjectWithNotifications::notificationTargets()
{
    std::vector<std::shared_ptr<NotificationTarget>> targets;
    m_notificationSerializer->serialize([&] { targets = m_notificationTargets->live(); });
    return targets;
}

void NSObjectWithNotifications::walkTargets(std::function<void(const std::shared_ptr<NotificationTarget> &)> visit,
                                            bool async)
{
    // The copy of the targets is taken when the walk runs on the queue, so a
    // walk queued before a change sees the table as it was then.
    auto walk = [table = m_notificationTargets, visit = std::move(visit)] {
        for (const auto &target : table->live())
            visit(target);
    };
    if (async)
        m_notificationSerializer->async(std::move(walk));
    else
        m_notificationSerializer->serialize(walk);
}
