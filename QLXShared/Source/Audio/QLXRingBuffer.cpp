#include "QLXShared/Source/Audio/QLXRingBuffer.h"

#include <algorithm>

QLXRingBuffer::QLXRingBuffer() = default;

QLXRingBuffer::~QLXRingBuffer() { Deallocate(); }

qint32 QLXRingBuffer::Store(const plat::AudioPlaneList *source, quint32 frames, SampleTime start)
{
    const qint32 result = plat::AudioRingBuffer::Store(source, frames, start);
    if (result != kOK)
        return result;
    mStoreEndTime = start + SampleTime(frames);
    if (mFetchStartTime == -1)
        mFetchStartTime = start;
    return result;
}

qint32 QLXRingBuffer::Fetch(plat::AudioPlaneList *destination, quint32 frames, SampleTime start)
{
    const qint32 result = plat::AudioRingBuffer::Fetch(destination, frames, start);
    if (result == kOK)
        mFetchStartTime = start + SampleTime(frames);
    return result;
}

void QLXRingBuffer::Clear()
{
    SetTimeBounds(0, 0);
    mStoreEndTime = -1;
    mFetchStartTime = -1;
}

void QLXRingBuffer::ResetNumberOfFramesInBuffer()
{
    mStoreEndTime = -1;
    mFetchStartTime = -1;
}

quint32 QLXRingBuffer::NumberOfFramesInBuffer() const
{
    if (mFetchStartTime == -1 || mStoreEndTime == -1 || mStoreEndTime <= mFetchStartTime)
        return 0;
    return quint32(std::min<SampleTime>(mStoreEndTime - mFetchStartTime, GetCapacityFrames()));
}

quint32 QLXRingBuffer::NumberOfUnreadFramesInBuffer() const { return GetCapacityFrames() - NumberOfFramesInBuffer(); }

const char *QLXRingBuffer::ErrorCodeDescription(qint32 code)
{
    switch (code) {
    case kTooMuch:
        return "Too Much: fetch start time is earlier than buffer start time and fetch end time is later than "
               "buffer end time";
    case kCPUOverload:
        return "CPU overload, the reader is unable to get enough CPU cycles to capture a consistent snapshot of the "
               "time bounds";
    default: return "OK";
    }
}
