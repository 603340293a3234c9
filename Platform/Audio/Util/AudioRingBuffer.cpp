#include "Platform/Audio/Util/AudioRingBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace plat {

namespace {

quint32 nextPowerOfTwo(quint32 value)
{
    quint32 result = 1;
    while (result < value && result < (1u << 31))
        result <<= 1;
    return result;
}

// A counter value that no reader expects for a slot while it is rewritten.
constexpr quint32 kSlotBeingWritten = 0x80000000u;

} // namespace

AudioRingBuffer::AudioRingBuffer() = default;

AudioRingBuffer::~AudioRingBuffer() = default;

void AudioRingBuffer::Allocate(int channels, quint32 bytesPerFrame, quint32 capacityFrames)
{
    Deallocate();
    if (channels <= 0 || bytesPerFrame == 0 || capacityFrames == 0)
        return;
    const quint32 frames = nextPowerOfTwo(capacityFrames);
    const quint64 planeBytes = quint64(frames) * bytesPerFrame;
    if (planeBytes > 0x7FFFFFFFu || planeBytes * quint64(channels) > (quint64(1) << 40))
        return;
    m_storage.assign(planeBytes * quint64(channels), std::byte {0});
    m_buffers.resize(size_t(channels));
    for (int i = 0; i < channels; ++i)
        m_buffers[size_t(i)] = m_storage.data() + planeBytes * quint64(i);
    m_channels = channels;
    m_bytesPerFrame = bytesPerFrame;
    m_capacityFrames = frames;
    m_capacityFramesMask = SampleTime(frames) - 1;
    m_capacityBytes = quint32(planeBytes);
    for (TimeBounds &bounds : m_timeBoundsQueue) {
        bounds.startTime.store(0, std::memory_order_relaxed);
        bounds.endTime.store(0, std::memory_order_relaxed);
        bounds.updateCounter.store(0, std::memory_order_relaxed);
    }
    m_timeBoundsQueuePtr.store(0, std::memory_order_release);
}

void AudioRingBuffer::Deallocate()
{
    m_storage.clear();
    m_storage.shrink_to_fit();
    m_buffers.clear();
    m_channels = 0;
    m_bytesPerFrame = 0;
    m_capacityFrames = 0;
    m_capacityFramesMask = 0;
    m_capacityBytes = 0;
    SetTimeBounds(0, 0);
}

void AudioRingBuffer::SetTimeBounds(SampleTime startTime, SampleTime endTime)
{
    const quint32 next = m_timeBoundsQueuePtr.load(std::memory_order_relaxed) + 1;
    TimeBounds &slot = m_timeBoundsQueue[next & kTimeBoundsQueueMask];
    slot.updateCounter.store(next ^ kSlotBeingWritten, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot.startTime.store(startTime, std::memory_order_relaxed);
    slot.endTime.store(endTime, std::memory_order_relaxed);
    slot.updateCounter.store(next, std::memory_order_release);
    m_timeBoundsQueuePtr.store(next, std::memory_order_release);
}

qint32 AudioRingBuffer::GetTimeBounds(SampleTime &startTime, SampleTime &endTime) const
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const quint32 current = m_timeBoundsQueuePtr.load(std::memory_order_acquire);
        const TimeBounds &slot = m_timeBoundsQueue[current & kTimeBoundsQueueMask];
        const quint32 before = slot.updateCounter.load(std::memory_order_acquire);
        const SampleTime start = slot.startTime.load(std::memory_order_relaxed);
        const SampleTime end = slot.endTime.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const quint32 after = slot.updateCounter.load(std::memory_order_relaxed);
        if (before == current && after == current) {
            startTime = start;
            endTime = end;
            return kOK;
        }
    }
    return kCPUOverload;
}

AudioRingBuffer::SampleTime AudioRingBuffer::startTime() const
{
    const quint32 current = m_timeBoundsQueuePtr.load(std::memory_order_relaxed);
    return m_timeBoundsQueue[current & kTimeBoundsQueueMask].startTime.load(std::memory_order_relaxed);
}

AudioRingBuffer::SampleTime AudioRingBuffer::endTime() const
{
    const quint32 current = m_timeBoundsQueuePtr.load(std::memory_order_relaxed);
    return m_timeBoundsQueue[current & kTimeBoundsQueueMask].endTime.load(std::memory_order_relaxed);
}

namespace {

// The ring's frames are shared by the writer and a reader that may fall a
// whole ring behind and copy frames the writer is overwriting (the reader
// finds that out afterwards from the time bounds and reads silence). Every
// access to the ring's own bytes is therefore a relaxed atomic one, in
// 8-byte words where the address and size allow, else 4-byte, else single
// bytes: a torn copy is then a detected stale read, never a data race.
template <typename Word> bool ringWordsFit(const std::byte *ring, quint32 bytes)
{
    return reinterpret_cast<std::uintptr_t>(ring) % alignof(std::atomic_ref<Word>) == 0 && bytes % sizeof(Word) == 0;
}

template <typename Word> void ringStoreWords(std::byte *ring, const std::byte *from, quint32 bytes)
{
    for (quint32 i = 0; i < bytes; i += sizeof(Word)) {
        Word word = 0;
        if (from)
            std::memcpy(&word, from + i, sizeof(Word));
        std::atomic_ref<Word>(*reinterpret_cast<Word *>(ring + i)).store(word, std::memory_order_relaxed);
    }
}

template <typename Word> void ringLoadWords(std::byte *to, const std::byte *ring, quint32 bytes)
{
    for (quint32 i = 0; i < bytes; i += sizeof(Word)) {
        const Word word = std::atomic_ref<Word>(*reinterpret_cast<Word *>(const_cast<std::byte *>(ring + i)))
                              .load(std::memory_order_relaxed);
        std::memcpy(to + i, &word, sizeof(Word));
    }
}

// Writes `bytes` bytes of `from` (zeros when null) into the ring.
void ringStore(std::byte *ring, const std::byte *from, quint32 bytes)
{
    if (ringWordsFit<std::uint64_t>(ring, bytes))
        ringStoreWords<std::uint64_t>(ring, from, bytes);
    else if (ringWordsFit<std::uint32_t>(ring, bytes))
        ringStoreWords<std::uint32_t>(ring, from, bytes);
    else
        ringStoreWords<unsigned char>(ring, from, bytes);
}

void ringLoad(std::byte *to, const std::byte *ring, quint32 bytes)
{
    if (ringWordsFit<std::uint64_t>(ring, bytes))
        ringLoadWords<std::uint64_t>(to, ring, bytes);
    else if (ringWordsFit<std::uint32_t>(ring, bytes))
        ringLoadWords<std::uint32_t>(to, ring, bytes);
    else
        ringLoadWords<unsigned char>(to, ring, bytes);
}

} // namespace

void AudioRingBuffer::zeroRange(quint32 offset, quint32 bytes)
{
    for (std::byte *buffer : m_buffers)
        ringStore(buffer + offset, nullptr, bytes);
}

void AudioRingBuffer::storePlanes(quint32 ringOffset, const AudioPlaneList *source, quint32 sourceOffset, quint32 bytes)
{
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        std::byte *to = m_buffers[i] + ringOffset;
        const AudioPlane *plane = (source && i < source->count()) ? &(*source)[quint32(i)] : nullptr;
        quint32 available = 0;
        if (plane && plane->data && plane->byteSize > sourceOffset)
            available = std::min(bytes, plane->byteSize - sourceOffset);
        if (available > 0)
            ringStore(to, static_cast<const std::byte *>(plane->data) + sourceOffset, available);
        if (available < bytes)
            ringStore(to + available, nullptr, bytes - available);
    }
}

void AudioRingBuffer::fetchPlanes(AudioPlaneList *destination, quint32 destinationOffset, quint32 ringOffset,
                                  quint32 bytes) const
{
    const quint32 planes = std::min(destination->count(), quint32(m_buffers.size()));
    for (quint32 i = 0; i < planes; ++i) {
        AudioPlane &plane = (*destination)[i];
        if (!plane.data || plane.byteSize <= destinationOffset)
            continue;
        const quint32 room = std::min(bytes, plane.byteSize - destinationOffset);
        ringLoad(static_cast<std::byte *>(plane.data) + destinationOffset, m_buffers[i] + ringOffset, room);
    }
}

void AudioRingBuffer::zeroPlanes(AudioPlaneList *destination, quint32 offset, quint32 bytes)
{
    for (AudioPlane &plane : *destination) {
        if (!plane.data || plane.byteSize <= offset)
            continue;
        std::memset(static_cast<std::byte *>(plane.data) + offset, 0, std::min(bytes, plane.byteSize - offset));
    }
}

qint32 AudioRingBuffer::Store(const AudioPlaneList *source, quint32 frames, SampleTime start)
{
    if (frames == 0)
        return kOK;
    if (frames > m_capacityFrames)
        return kTooMuch;

    const SampleTime endWrite = start + SampleTime(frames);
    if (start < endTime()) {
        // Time went backwards: everything held is discarded.
        SetTimeBounds(start, start);
    } else if (endWrite - startTime() > SampleTime(m_capacityFrames)) {
        // The oldest frames make room for the new ones.
        const SampleTime newStart = endWrite - SampleTime(m_capacityFrames);
        SetTimeBounds(newStart, std::max(newStart, endTime()));
    }
    // The new bounds are published before any slot is rewritten: a reader
    // that copied a slot sees, when it checks again, that its frames left.
    std::atomic_thread_fence(std::memory_order_seq_cst);

    const SampleTime currentEnd = endTime();
    quint32 offset0;
    if (start > currentEnd) {
        // A gap since the last store reads as silence.
        const quint32 gapStart = frameOffset(currentEnd);
        offset0 = frameOffset(start);
        if (gapStart < offset0) {
            zeroRange(gapStart, offset0 - gapStart);
        } else {
            zeroRange(gapStart, m_capacityBytes - gapStart);
            zeroRange(0, offset0);
        }
    } else {
        offset0 = frameOffset(start);
    }
    const quint32 offset1 = frameOffset(endWrite);
    if (offset0 < offset1) {
        storePlanes(offset0, source, 0, offset1 - offset0);
    } else {
        const quint32 firstPart = m_capacityBytes - offset0;
        storePlanes(offset0, source, 0, firstPart);
        storePlanes(0, source, firstPart, offset1);
    }
    SetTimeBounds(startTime(), endWrite);
    return kOK;
}

qint32 AudioRingBuffer::Fetch(AudioPlaneList *destination, quint32 frames, SampleTime start)
{
    if (frames == 0 || destination == nullptr)
        return kOK;
    const SampleTime requestedStart = std::max<SampleTime>(0, start);
    const SampleTime requestedEnd = requestedStart + SampleTime(frames);
    const quint32 totalBytes = quint32(std::min<quint64>(quint64(frames) * m_bytesPerFrame, 0xFFFFFFFFu));

    SampleTime heldStart = 0;
    SampleTime heldEnd = 0;
    if (const qint32 status = GetTimeBounds(heldStart, heldEnd); status != kOK)
        return status;
    if (requestedStart < heldStart && requestedEnd > heldEnd)
        return kTooMuch;

    if (requestedStart >= heldEnd || requestedEnd <= heldStart || m_capacityBytes == 0) {
        zeroPlanes(destination, 0, totalBytes);
    } else {
        const SampleTime readStart = std::max(requestedStart, heldStart);
        const SampleTime readEnd = std::min(requestedEnd, heldEnd);
        const quint32 leadBytes = quint32(readStart - requestedStart) * m_bytesPerFrame;
        const quint32 readBytes = quint32(readEnd - readStart) * m_bytesPerFrame;
        zeroPlanes(destination, 0, leadBytes);
        zeroPlanes(destination, leadBytes + readBytes, totalBytes - leadBytes - readBytes);
        const quint32 offset0 = frameOffset(readStart);
        const quint32 offset1 = frameOffset(readEnd);
        if (offset0 < offset1) {
            fetchPlanes(destination, leadBytes, offset0, offset1 - offset0);
        } else {
            const quint32 firstPart = m_capacityBytes - offset0;
            fetchPlanes(destination, leadBytes, offset0, firstPart);
            fetchPlanes(destination, leadBytes + firstPart, 0, offset1);
        }
        // The writer may have lapped the ring during the copy and rewritten
        // the oldest of these slots: hand out the frames only if the ring
        // still holds all of them, as a whole range, afterwards.
        std::atomic_thread_fence(std::memory_order_acquire);
        SampleTime startAfter = 0;
        SampleTime endAfter = 0;
        const qint32 status = GetTimeBounds(startAfter, endAfter);
        if (status != kOK || readStart < startAfter || readEnd > endAfter) {
            zeroPlanes(destination, 0, totalBytes);
            return kCPUOverload;
        }
    }
    for (AudioPlane &plane : *destination)
        plane.byteSize = std::min(plane.byteSize, totalBytes);
    return kOK;
}

} // namespace plat
