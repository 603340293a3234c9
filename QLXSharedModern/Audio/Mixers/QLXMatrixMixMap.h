#pragma once
// The crosspoint gains of a matrix mixer for a pair of channel layouts
// (input layout → output layout): one row per input channel, one column per
// output channel. The audio format service is asked for the map first; when
// it has none for the pair, a default map is made from the channel labels:
// a mono input feeds every used output, a discrete input k feeds output k,
// other labels match by position, unused channels carry nothing.
//
//   QLXMatrixMixMap map;
//   if (map.createMixMap(input, output, &error))
//       map.applyToMixer(mixerNode, &error);
//
// Not synchronised: made and applied on the caller's thread.
#include "QLXSharedModernExport.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <memory>
#include <vector>

class QLXAudioChannelLayout;

class QLXSHAREDMODERN_EXPORT QLXMatrixMixMap
{
public:
    QLXMatrixMixMap() = default;

    // The map of two layout objects; null (with *error) when one is missing
    // or has no record.
    static std::shared_ptr<QLXMatrixMixMap> mixMapFrom(const QLXAudioChannelLayout *input,
                                                       const QLXAudioChannelLayout *output,
                                                       plat::ErrorPtr *error = nullptr);

    // Fills the map for the pair; false (with *error) for a missing layout.
    // A pair the format service cannot map falls back to the default map.
    bool createMixMap(const plat::audio::ChannelLayout *input, const plat::audio::ChannelLayout *output,
                      plat::ErrorPtr *error = nullptr);

    // Gain from input channel to output channel; 0 and *error when either
    // index is out of range.
    float crosspointVolumeForInputChannel(quint32 input, quint32 output, plat::ErrorPtr *error = nullptr) const;

    // Sets every crosspoint on the mixer, input by input, output by output
    // (Mixer::setCrosspointVolume(gain, input, output, error)); a failing
    // crosspoint does not stop the others.
    template <typename Mixer> void applyToMixer(Mixer &mixer, plat::ErrorPtr *error = nullptr) const
    {
        for (quint32 i = 0; i < m_inputChannels; ++i)
            for (quint32 j = 0; j < m_outputChannels; ++j)
                mixer.setCrosspointVolume(m_mixMap[std::size_t(i) * m_outputChannels + j], i, j, error);
    }

    // One line per input channel, "%2.2f " per output, CRLF-terminated.
    QString channelDescription() const;
    QString description() const;
    void deallocateMixMap();

    quint32 inputChannels() const { return m_inputChannels; }
    quint32 outputChannels() const { return m_outputChannels; }
    const std::vector<float> &gains() const { return m_mixMap; }

    // The default map of the two label lists (row-major, inputs × outputs).
    static std::vector<float> defaultMixMap(const std::vector<quint32> &inputLabels,
                                            const std::vector<quint32> &outputLabels);

private:
    std::vector<float> m_mixMap;
    quint32 m_inputChannels = 0;
    quint32 m_outputChannels = 0;
};
