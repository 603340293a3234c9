#include "QLXSharedEditing/Source/RedrawNotification/AccumulatingReason.h"

#include <QtCore/QStringList>

AccumulatingReason::AccumulatingReason(RedrawFlags flags, bool animated)
    : RedrawReason(flags, animated)
{}

AccumulatingReasonPtr AccumulatingReason::empty() { return std::make_shared<AccumulatingReason>(0, false); }

void AccumulatingReason::accumulateReason(const RedrawReasonPtr &reason)
{
    if (!reason)
        return;
    // Read the other reason before taking our own mutex: it may be this one.
    const quint64 hash = reason->hash();
    const RedrawFlags flags = reason->redrawFlags();
    const bool animated = reason->animate();
    {
        std::lock_guard lock(m_mutex);
        bool present = false;
        auto found = m_index.find(hash);
        if (found != m_index.end()) {
            for (std::size_t position : found->second) {
                if (m_unioned[position] == reason || m_unioned[position]->isEqual(*reason)) {
                    present = true;
                    break;
                }
            }
        }
        if (!present) {
            m_index[hash].push_back(m_unioned.size());
            m_unioned.push_back(reason);
        }
    }
    setRedrawFlags(redrawFlags() | flags);
    setAnimate(animate() || animated);
}

std::vector<RedrawReasonPtr> AccumulatingReason::unionedReasons() const
{
    std::lock_guard lock(m_mutex);
    return m_unioned;
}

bool AccumulatingReason::ignoreThisNotification() const
{
    std::lock_guard lock(m_mutex);
    return m_ignore;
}

void AccumulatingReason::setIgnoreThisNotification(bool ignore)
{
    std::lock_guard lock(m_mutex);
    m_ignore = ignore;
}

QVariantMap AccumulatingReason::userInfo() const
{
    QVariantMap merged;
    for (const RedrawReasonPtr &reason : unionedReasons()) {
        const QVariantMap info = reason->userInfo();
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

RedrawReasonPtr AccumulatingReason::copy() const
{
    auto result = std::make_shared<AccumulatingReason>(0, false);
    copyBaseInto(*result);
    std::scoped_lock lock(m_mutex, result->m_mutex);
    result->m_unioned = m_unioned;
    result->m_index = m_index;
    return result;
}

QString AccumulatingReason::description() const
{
    QStringList parts;
    for (const RedrawReasonPtr &reason : unionedReasons())
        parts << reason->description();
    return parts.join(QStringLiteral(", "));
}

QString AccumulatingReason::longDescription() const { return description(); }
