#pragma once
// Object ids of the hardware layer: one 32-bit id per key ("device:<name>",
// "stream:<name>"), derived from a hash of the key so the same name gets the
// same id in every run, and kept for the life of the process. Ids never
// collide: a taken id moves on to the next free one. Ids 0 and 1 (none, the
// system object) and small values are never handed out.
//
// Threads: its own mutex; any thread.
#include "Platform/Audio/HAL/AudioHardwareTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>

#include <mutex>

namespace plat::audio::detail {

class ObjectIdTablePrivate
{
public:
    AudioObjectId idFor(const QByteArray &key);
    // The key an id was made for; empty when it was never handed out.
    QByteArray keyOf(AudioObjectId id) const;

private:
    mutable std::mutex m_mutex;
    QHash<QByteArray, AudioObjectId> m_idsByKey; // guarded by m_mutex
    QHash<AudioObjectId, QByteArray> m_keysById; // guarded by m_mutex
};

} // namespace plat::audio::detail
