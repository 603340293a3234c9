#pragma once
// One stretch of source time read ahead by a segment video player during an
// encode. Each player has two ("raOne", "raTwo") that take turns: the reader
// fills one while the encoder takes frames from the other. A buffer knows its
// planned range, whether the reader has moved past it (filled) and whether it
// is free to be set up again.
//
// Threads: set up, filled, freed and stored into on the player's serializer;
// encoder threads read the flags, the range and the frames at the same time.
// The range fields are guarded by m_rangeMutex (a leaf lock, never held while
// waiting for the cache queue); the flags are atomic; the frames are guarded
// by the cache queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Video/TimeBasedImageCache.h"

#include <atomic>
#include <mutex>

class QLXSHAREDEDITING_EXPORT ReadAheadBuffer : public TimeBasedImageCache
{
public:
    explicit ReadAheadBuffer(const QString &name);

    // range = [start, start + duration), not filled, not free.
    void setBufferStart(const plat::MediaTime &start, const plat::MediaTime &duration);
    // range = [range().start, end), filled.
    void setBufferFilled(const plat::MediaTime &end);
    // Drops the range and (queued on the cache queue) every frame.
    void setFreeForUse();
    // Free, or filled with the playhead past the range's end.
    bool canBeRecycledGivenPlayheadAt(const plat::MediaTime &sourceTime);

    // Also moves the range's start back to an earlier frame.
    void setCacheEntry(const plat::SampleBufferPtr &sampleBuffer, const plat::MediaTime &time) override;

    // The planned range, its start moved back to the earliest frame stored
    // since it was set; invalid while free.
    plat::MediaTimeRange range() const;
    plat::MediaTime rangeEnd() const { return range().end(); }
    plat::MediaTime minInsertedTime() const;
    bool filled() const { return m_filled.load(); }
    bool freeForUse() const { return m_freeForUse.load(); }

    // Whether range() contains t (start inclusive, end exclusive).
    bool responsibleForTime(const plat::MediaTime &time, const plat::MediaTime &frameDuration) const;

    // No window: the nearest stored frame anywhere is answered.
    plat::MediaTimeRange restrictedTimeRangeFor(const plat::MediaTime &time, const plat::MediaTime &toleranceBefore,
                                                const plat::MediaTime &toleranceAfter) const override;

    // The stored times in seconds with four decimals, ascending, ", "-joined.
    QString descriptionOfFrameTimes();
    // "<ReadAheadBuffer [raOne]:#items: 3, range: s:...,d:...>"
    QString description() override;

protected:
    QString className() const override { return QStringLiteral("ReadAheadBuffer"); }

private:
    mutable std::mutex m_rangeMutex;
    // Guarded by m_rangeMutex.
    plat::MediaTimeRange m_range;
    plat::MediaTime m_minInsertedTime;

    std::atomic<bool> m_filled {false};
    std::atomic<bool> m_freeForUse {false};
};

using ReadAheadBufferPtr = std::shared_ptr<ReadAheadBuffer>;
