#pragma once
// Zero-filled storage for a number of frames of one stream format, with the
// plane list that points into it. Allocating happens in allocate(); prepare()
// only rewrites the list's records, so it is safe on the render thread.
//
// Threads: not synchronised; one thread at a time (the owner's configuration
// code, or its render thread once allocated).
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <QtCore/QtGlobal>

#include <cstddef>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT AudioPlaneStorage
{
public:
    AudioPlaneStorage() = default;
    AudioPlaneStorage(const AudioPlaneStorage &) = delete;
    AudioPlaneStorage &operator=(const AudioPlaneStorage &) = delete;

    // Allocates zero-filled planes of `format` for `capacityFrames` frames.
    // False (and nothing held) when the format has no planes, a plane would
    // exceed 4 GiB or memory runs out.
    bool allocate(const AudioStreamFormat &format, quint32 capacityFrames);
    void release();

    bool isAllocated() const { return !m_data.empty(); }
    const AudioStreamFormat &format() const { return m_format; }
    quint32 capacityFrames() const { return m_capacityFrames; }

    // The list pointed at the storage again, each plane sized for `frames`
    // frames (at most the capacity).
    AudioPlaneList &prepare(quint32 frames);
    AudioPlaneList &list() { return m_list; }

    // Frame `frame` of plane `plane` (no bounds check).
    std::byte *frameAddress(quint32 plane, quint32 frame);

private:
    AudioStreamFormat m_format;
    quint32 m_capacityFrames = 0;
    std::vector<std::vector<std::byte>> m_data;
    AudioPlaneList m_list;
};

} // namespace plat
