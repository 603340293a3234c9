#include "Platform/Audio/HAL/ObjectIdTablePrivate.h"

namespace plat::audio::detail {

namespace {

constexpr AudioObjectId kFirstHandedOutId = 0x100;

// FNV-1a, folded away from the reserved small ids.
AudioObjectId hashOfKey(const QByteArray &key)
{
    quint32 hash = 2166136261u;
    for (char c : key) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash < kFirstHandedOutId ? hash + kFirstHandedOutId : hash;
}

} // namespace

AudioObjectId ObjectIdTablePrivate::idFor(const QByteArray &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_idsByKey.constFind(key);
    if (found != m_idsByKey.constEnd())
        return found.value();
    AudioObjectId id = hashOfKey(key);
    while (m_keysById.contains(id))
        id = (id == 0xFFFFFFFEu) ? kFirstHandedOutId : id + 1;
    m_idsByKey.insert(key, id);
    m_keysById.insert(id, key);
    return id;
}

QByteArray ObjectIdTablePrivate::keyOf(AudioObjectId id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keysById.value(id);
}

} // namespace plat::audio::detail
