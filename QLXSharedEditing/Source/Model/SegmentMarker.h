#pragma once
// A track marker that belongs to a segment: a time in the segment's source
// time, so it moves with the segment, with enabled, locked and selected flags.
//
// Archived under "SegmentMarker" with "self.time", "self.enabled" and
// "self.locked"; the segment tells each marker it is theirs after decoding.
//
// Threads: used on the editing thread, like the segment's marker array.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <memory>

class BasicSegment;

class QLXSHAREDEDITING_EXPORT SegmentMarker : public plat::Coding
{
public:
    static const QString kClassName; // "SegmentMarker"

    SegmentMarker();
    ~SegmentMarker() override;

    // A marker at the segment's source time of t (a time of the segment's
    // group); null with an error for a null segment or a time that does not
    // map to a valid source time.
    static std::shared_ptr<SegmentMarker> segmentMarkerForTargetTime(const plat::MediaTime &time,
                                                                     const std::shared_ptr<BasicSegment> &segment,
                                                                     plat::ErrorPtr *error = nullptr);

    plat::MediaTime time() const { return m_time; }
    void setTime(const plat::MediaTime &time) { m_time = time; }
    std::shared_ptr<BasicSegment> segment() const { return m_segment.lock(); }
    void setSegment(const std::weak_ptr<BasicSegment> &segment) { m_segment = segment; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    // The marker's time in project time, through its segment; invalid without one.
    plat::MediaTime sourceTimeToProjectTime() const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    plat::MediaTime m_time;
    std::weak_ptr<BasicSegment> m_segment;
    bool m_enabled = true;
    bool m_locked = false;
    bool m_selected = false;
};
