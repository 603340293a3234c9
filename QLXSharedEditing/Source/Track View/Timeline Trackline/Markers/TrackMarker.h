#pragma once
// A marker on the timeline: a point in time the user set to find a place
// again, with an enabled and a locked flag that are kept and compared, and a
// selected flag of the interface that is neither. A global marker of the
// project holds a project time; a segment marker (SegmentMarker) holds its
// segment's source time.
//
// Archived under "TrackMarker" with "self.time", "self.enabled" and
// "self.locked" (in that order); decoding leaves the marker unselected.
//
// Equality: same class, the time identical field by field (1 s at timescale
// 30 is not 1 s at timescale 600), same enabled and locked flags.
//
// Threads: every field may be read and written from any thread (the time
// under a leaf lock, the flags atomic).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QVariant>

#include <atomic>
#include <memory>
#include <mutex>

class TrackMarker;
using TrackMarkerPtr = std::shared_ptr<TrackMarker>;

class QLXSHAREDEDITING_EXPORT TrackMarker : public plat::Coding
{
public:
    static const QString kClassName; // "TrackMarker"

    // Enabled, not locked, at time zero (decoding sets the time).
    TrackMarker();
    explicit TrackMarker(const plat::MediaTime &time);
    ~TrackMarker() override;

    // A new marker at the time, enabled and not locked.
    static TrackMarkerPtr trackMarkerAtTime(const plat::MediaTime &time);

    plat::MediaTime time() const;
    void setTime(const plat::MediaTime &time);
    // The time boxed for lists of values.
    QVariant timeAsValue() const { return QVariant::fromValue(time()); }
    bool enabled() const { return m_enabled.load(); }
    void setEnabled(bool enabled) { m_enabled.store(enabled); }
    bool locked() const { return m_locked.load(); }
    void setLocked(bool locked) { m_locked.store(locked); }
    bool selected() const { return m_selected.load(); }
    void setSelected(bool selected) { m_selected.store(selected); }

    // Exactly the same class and isEqualToMarker.
    bool isEqual(const TrackMarker &other) const;
    // Times identical field by field, same enabled and locked flags.
    bool isEqualToMarker(const TrackMarker &other) const;
    quint64 hash() const;
    // "<TrackMarker: t=1.500, Enabled>".
    QString description() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

protected:
    // The class name shown by description().
    virtual QString markerClassName() const { return kClassName; }

private:
    mutable std::mutex m_timeMutex; // leaf
    plat::MediaTime m_time; // guarded by m_timeMutex
    std::atomic<bool> m_enabled {true};
    std::atomic<bool> m_locked {false};
    std::atomic<bool> m_selected {false};
};
