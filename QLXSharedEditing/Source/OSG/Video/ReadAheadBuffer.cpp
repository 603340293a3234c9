#include "QLXSharedEditing/Source/OSG/Video/ReadAheadBuffer.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

ReadAheadBuffer::ReadAheadBuffer(const QString &name)
    : TimeBasedImageCache(name)
{
    setFreeForUse();
}

void ReadAheadBuffer::setBufferStart(const plat::MediaTime &start, const plat::MediaTime &duration)
{
    {
        std::lock_guard lock(m_rangeMutex);
        m_range = plat::MediaTimeRange::make(start, duration);
        m_minInsertedTime = start;
    }
    m_filled.store(false);
    m_freeForUse.store(false);
}

void ReadAheadBuffer::setBufferFilled(const plat::MediaTime &end)
{
    {
        std::lock_guard lock(m_rangeMutex);
        const plat::MediaTime start = m_range.start();
        const plat::MediaTime moved = (m_minInsertedTime.isNumeric() && m_minInsertedTime < start) ? m_minInsertedTime
                                                                                                   : start;
        m_range = plat::MediaTimeRange::makeFromTimeToTime(moved, end);
    }
    m_filled.store(true);
}

void ReadAheadBuffer::setFreeForUse()
{
    {
        std::lock_guard lock(m_rangeMutex);
        m_minInsertedTime = plat::MediaTime::invalid();
        m_range = plat::MediaTimeRange::invalid();
    }
    asyncExpireAllEntries();
    m_filled.store(false);
    m_freeForUse.store(true);
}

bool ReadAheadBuffer::canBeRecycledGivenPlayheadAt(const plat::MediaTime &sourceTime)
{
    if (m_freeForUse.load())
        return true;
    return m_filled.load() && sourceTime > rangeEnd();
}

void ReadAheadBuffer::setCacheEntry(const plat::SampleBufferPtr &sampleBuffer, const plat::MediaTime &time)
{
    if (time.isNumeric()) {
        std::lock_guard lock(m_rangeMutex);
        if (!m_minInsertedTime.isNumeric() || time < m_minInsertedTime)
            m_minInsertedTime = time;
    }
    TimeBasedImageCache::setCacheEntry(sampleBuffer, time);
}

plat::MediaTimeRange ReadAheadBuffer::range() const
{
    std::lock_guard lock(m_rangeMutex);
    if (!m_range.isValid())
        return m_range;
    if (m_minInsertedTime.isNumeric() && m_minInsertedTime < m_range.start())
        return plat::MediaTimeRange::makeFromTimeToTime(m_minInsertedTime, m_range.end());
    return m_range;
}

plat::MediaTime ReadAheadBuffer::minInsertedTime() const
{
    std::lock_guard lock(m_rangeMutex);
    return m_minInsertedTime;
}

bool ReadAheadBuffer::responsibleForTime(const plat::MediaTime &time, const plat::MediaTime &frameDuration) const
{
    (void)frameDuration;
    return range().containsTime(time);
}

plat::MediaTimeRange ReadAheadBuffer::restrictedTimeRangeFor(const plat::MediaTime &time,
                                                             const plat::MediaTime &toleranceBefore,
                                                             const plat::MediaTime &toleranceAfter) const
{
    (void)time;
    (void)toleranceBefore;
    (void)toleranceAfter;
    return plat::MediaTimeRange::invalid();
}

QString ReadAheadBuffer::descriptionOfFrameTimes()
{
    QStringList texts;
    for (const plat::MediaTime &time : timeKeysInOrder())
        texts.append(StringCMTimeAdditions::niceStringForCMTime(time, 4));
    return texts.join(QStringLiteral(", "));
}

QString ReadAheadBuffer::description()
{
    return plat::format("<%@ [%@]:", className(), name())
           + plat::format("#items: %lu", static_cast<unsigned long>(count()))
           + plat::format(", range: %@", StringCMTimeAdditions::niceStringForCMTimeRange(range()))
           + QStringLiteral(">");
}
