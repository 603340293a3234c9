#include "Platform/Audio/Util/AudioPlaneStorage.h"

#include <algorithm>
#include <new>

namespace plat {

bool AudioPlaneStorage::allocate(const AudioStreamFormat &format, quint32 capacityFrames)
{
    release();
    const quint32 planes = format.planeCount();
    const quint64 bytes = format.planeByteSize(capacityFrames);
    if (planes == 0 || bytes > 0xFFFFFFFFu)
        return false;
    try {
        m_data.resize(planes);
        for (auto &plane : m_data)
            plane.assign(std::max<quint64>(bytes, 1), std::byte {0});
        m_list.resize(planes);
    } catch (const std::bad_alloc &) {
        release();
        return false;
    }
    m_format = format;
    m_capacityFrames = capacityFrames;
    prepare(capacityFrames);
    return true;
}

void AudioPlaneStorage::release()
{
    m_data.clear();
    m_list.resize(0);
    m_capacityFrames = 0;
    m_format = AudioStreamFormat();
}

AudioPlaneList &AudioPlaneStorage::prepare(quint32 frames)
{
    const quint32 bytes = quint32(m_format.planeByteSize(std::min(frames, m_capacityFrames)));
    const quint32 channels = m_format.channelsPerPlane();
    for (quint32 i = 0; i < m_list.count(); ++i) {
        m_list[i].data = m_data[i].data();
        m_list[i].byteSize = bytes;
        m_list[i].channelCount = channels;
    }
    return m_list;
}

std::byte *AudioPlaneStorage::frameAddress(quint32 plane, quint32 frame)
{
    return m_data[plane].data() + quint64(frame) * m_format.bytesPerFrame;
}

} // namespace plat
