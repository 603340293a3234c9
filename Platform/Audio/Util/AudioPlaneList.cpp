#include "Platform/Audio/Util/AudioPlaneList.h"

#include <algorithm>
#include <cstring>

namespace plat {

AudioPlaneList::AudioPlaneList(quint32 planeCount)
    : m_planes(planeCount)
{}

void AudioPlaneList::resize(quint32 planeCount) { m_planes.resize(planeCount); }

bool AudioPlaneList::fits(const AudioStreamFormat &format, quint32 frames) const
{
    if (count() != format.planeCount())
        return false;
    const quint64 needed = format.planeByteSize(frames);
    for (const AudioPlane &plane : m_planes) {
        if (plane.data == nullptr || plane.byteSize < needed)
            return false;
    }
    return true;
}

void AudioPlaneList::setFrameCount(const AudioStreamFormat &format, quint32 frames)
{
    const quint32 bytes = quint32(std::min<quint64>(format.planeByteSize(frames), 0xFFFFFFFFu));
    for (AudioPlane &plane : m_planes)
        plane.byteSize = bytes;
}

void AudioPlaneList::zeroData()
{
    for (AudioPlane &plane : m_planes) {
        if (plane.data)
            std::memset(plane.data, 0, plane.byteSize);
    }
}

void AudioPlaneList::copyDataFrom(const AudioPlaneList &source)
{
    const quint32 planes = std::min(count(), source.count());
    for (quint32 i = 0; i < planes; ++i) {
        AudioPlane &to = m_planes[i];
        const AudioPlane &from = source[i];
        if (to.data && from.data && to.data != from.data)
            std::memcpy(to.data, from.data, std::min(to.byteSize, from.byteSize));
    }
}

} // namespace plat
