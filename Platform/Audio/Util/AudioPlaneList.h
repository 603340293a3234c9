#pragma once
// A list of audio planes: the buffers one render call fills or reads. An
// interleaved format has one plane carrying every channel, a non-interleaved
// format one plane per channel (see AudioStreamFormat).
//
// The list holds plane records only; the data they point at belongs to
// someone else (AudioPlaneStorage, a ring buffer, a stream). Sizing the list
// allocates; reading and writing its records never does, so a list sized
// ahead of time can be used on the render thread.
//
// Threads: not synchronised; one thread at a time.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <QtCore/QtGlobal>

#include <vector>

namespace plat {

struct AudioPlane
{
    quint32 channelCount = 0;
    quint32 byteSize = 0;
    void *data = nullptr;
};

class PLAT_AUDIO_EXPORT AudioPlaneList
{
public:
    AudioPlaneList() = default;
    explicit AudioPlaneList(quint32 planeCount);

    quint32 count() const { return quint32(m_planes.size()); }
    AudioPlane &operator[](quint32 index) { return m_planes[index]; }
    const AudioPlane &operator[](quint32 index) const { return m_planes[index]; }
    AudioPlane *begin() { return m_planes.data(); }
    AudioPlane *end() { return m_planes.data() + m_planes.size(); }
    const AudioPlane *begin() const { return m_planes.data(); }
    const AudioPlane *end() const { return m_planes.data() + m_planes.size(); }

    // Changes the number of records (allocates; not on the render thread).
    // New records are empty.
    void resize(quint32 planeCount);

    // Whether the list has the planes of `format` and room for `frames`
    // frames in each.
    bool fits(const AudioStreamFormat &format, quint32 frames) const;

    // Sets each plane's byte size to that of `frames` frames of `format`.
    void setFrameCount(const AudioStreamFormat &format, quint32 frames);

    // Fills the first byteSize bytes of every plane with zeros.
    void zeroData();

    // Copies min(source, destination) bytes plane by plane; planes beyond
    // the shorter list are left alone.
    void copyDataFrom(const AudioPlaneList &source);

private:
    std::vector<AudioPlane> m_planes;
};

} // namespace plat
