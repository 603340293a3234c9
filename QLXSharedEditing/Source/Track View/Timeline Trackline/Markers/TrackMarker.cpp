#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <typeinfo>

const QString TrackMarker::kClassName = QStringLiteral("TrackMarker");

namespace {
const QString kTimeKey = QStringLiteral("self.time");
const QString kEnabledKey = QStringLiteral("self.enabled");
const QString kLockedKey = QStringLiteral("self.locked");

[[maybe_unused]] const bool kTrackMarkerRegistered = plat::registerArchiveClassWhenLoaded<TrackMarker>(
    QStringLiteral("TrackMarker"));
} // namespace

TrackMarker::TrackMarker()
    : m_time(plat::MediaTime::zero())
{}

TrackMarker::TrackMarker(const plat::MediaTime &time)
    : m_time(time)
{}

TrackMarker::~TrackMarker() = default;

TrackMarkerPtr TrackMarker::trackMarkerAtTime(const plat::MediaTime &time)
{
    return std::make_shared<TrackMarker>(time);
}

plat::MediaTime TrackMarker::time() const
{
    std::lock_guard lock(m_timeMutex);
    return m_time;
}

void TrackMarker::setTime(const plat::MediaTime &time)
{
    std::lock_guard lock(m_timeMutex);
    m_time = time;
}

bool TrackMarker::isEqual(const TrackMarker &other) const
{
    if (&other == this)
        return true;
    return typeid(*this) == typeid(other) && isEqualToMarker(other);
}

bool TrackMarker::isEqualToMarker(const TrackMarker &other) const
{
    const plat::MediaTime mine = time();
    const plat::MediaTime theirs = other.time();
    return mine.value() == theirs.value() && mine.timescale() == theirs.timescale() && mine.flags() == theirs.flags()
           && mine.epoch() == theirs.epoch() && enabled() == other.enabled() && locked() == other.locked();
}

quint64 TrackMarker::hash() const
{
    const plat::MediaTime t = time();
    // Unsigned arithmetic wraps; the time scale is sign-extended first.
    quint64 h = quint64(t.value());
    h = h * 31 + quint64(qint64(t.timescale()));
    h = h * 31 + quint64(t.flags());
    h = h * 31 + quint64(t.epoch());
    h = h * 31 + (enabled() ? 1u : 0u);
    h = h * 31 + (locked() ? 1u : 0u);
    return h;
}

QString TrackMarker::description() const
{
    return QStringLiteral("<%1: t=%2, %3>")
        .arg(markerClassName(), QString::number(time().seconds(), 'f', 3),
             enabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
}

void TrackMarker::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    plat::encodeMediaTime(coder, time(), kTimeKey);
    coder.encodeBool(enabled(), kEnabledKey);
    coder.encodeBool(locked(), kLockedKey);
}

bool TrackMarker::initWithCoder(plat::KeyedUnarchiver &coder)
{
    setTime(plat::decodeMediaTime(coder, kTimeKey));
    setEnabled(coder.decodeBool(kEnabledKey));
    setLocked(coder.decodeBool(kLockedKey));
    setSelected(false);
    return true;
}
