#include "Platform/Foundation/Progress.h"

#include <algorithm>

namespace plat {

Progress::Progress(qint64 total)
    : m_total(std::max<qint64>(0, total))
{}

Progress::~Progress() = default;

std::shared_ptr<Progress> Progress::progressWithTotalUnitCount(qint64 total)
{
    return std::shared_ptr<Progress>(new Progress(total));
}

std::shared_ptr<Progress> Progress::addChildWithTotalUnitCount(qint64 childTotal, qint64 pendingUnits)
{
    std::shared_ptr<Progress> child(new Progress(childTotal));
    child->m_parent = weak_from_this();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_children.push_back({child, std::max<qint64>(0, pendingUnits)});
    }
    const qint64 total = m_total.fetch_add(std::max<qint64>(0, pendingUnits)) + std::max<qint64>(0, pendingUnits);
    Q_EMIT totalUnitCountChanged(total);
    announce();
    return child;
}

void Progress::setTotalUnitCount(qint64 total)
{
    m_total.store(std::max<qint64>(0, total));
    Q_EMIT totalUnitCountChanged(std::max<qint64>(0, total));
    announce();
}

void Progress::setCompletedUnitCount(qint64 completed)
{
    m_completed.store(std::max<qint64>(0, completed));
    announce();
}

double Progress::fractionCompleted() const
{
    const qint64 total = m_total.load();
    if (total <= 0)
        return 0.0;
    double done = static_cast<double>(m_completed.load());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Child &child : m_children)
            done += child.progress->fractionCompleted() * static_cast<double>(child.pendingUnits);
    }
    return std::clamp(done / static_cast<double>(total), 0.0, 1.0);
}

void Progress::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    std::function<void()> handler;
    std::vector<Child> children;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = std::move(m_cancellationHandler);
        m_cancellationHandler = nullptr;
        children = m_children;
    }
    if (handler)
        handler();
    for (const Child &child : children)
        child.progress->cancel();
    if (auto parent = m_parent.lock())
        parent->childLeft(this);
}

void Progress::setCancellationHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancellationHandler = std::move(handler);
}

std::size_t Progress::childCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_children.size();
}

void Progress::childChanged() { announce(); }

void Progress::childLeft(const Progress *child)
{
    qint64 units = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find_if(m_children.begin(), m_children.end(),
                                     [child](const Child &c) { return c.progress.get() == child; });
        if (it == m_children.end())
            return;
        units = it->pendingUnits;
        m_children.erase(it);
    }
    // The child's units leave the total: what is left is the other work.
    Q_EMIT totalUnitCountChanged(m_total.fetch_sub(units) - units);
    announce();
}

void Progress::announce()
{
    const double fraction = fractionCompleted();
    if (m_lastAnnounced.exchange(fraction) != fraction)
        Q_EMIT fractionCompletedChanged(fraction);
    if (auto parent = m_parent.lock())
        parent->childChanged();
}

} // namespace plat
