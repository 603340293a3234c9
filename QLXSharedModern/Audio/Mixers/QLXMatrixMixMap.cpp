#include "QLXSharedModern/Audio/Mixers/QLXMatrixMixMap.h"

#include "QLXSharedModern/Audio/Format/QLXAudioChannelLayout.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Audio/Format/AudioFormatService.h"
#include "Platform/Audio/Util/FourCharCode.h"

namespace {

std::vector<quint32> mixMapLabelsOf(const plat::audio::ChannelLayout &layout)
{
    std::vector<quint32> labels(layout.numberChannelDescriptions);
    for (quint32 i = 0; i < layout.numberChannelDescriptions; ++i)
        labels[i] = layout.channelDescriptions[i].channelLabel;
    return labels;
}

// Channel mapping labels each input with the discrete output it feeds
// (or mono, or unused): such a pair routes by its labels. The format
// service maps discrete layouts by position, which would ignore the mapping.
bool mixMapRoutesByLabels(const std::vector<quint32> &inputLabels, const std::vector<quint32> &outputLabels)
{
    using namespace plat::audio;
    for (quint32 label : inputLabels)
        if (label != kChannelLabelUnused && label != kChannelLabelMono && !isDiscreteChannelLabel(label))
            return false;
    for (quint32 label : outputLabels)
        if (label != kChannelLabelUnused && !isDiscreteChannelLabel(label))
            return false;
    return true;
}

} // namespace

std::vector<float> QLXMatrixMixMap::defaultMixMap(const std::vector<quint32> &inputLabels,
                                                  const std::vector<quint32> &outputLabels)
{
    using namespace plat::audio;
    std::vector<float> gains(inputLabels.size() * outputLabels.size(), 0.0f);
    for (quint32 i = 0; i < inputLabels.size(); ++i) {
        for (quint32 j = 0; j < outputLabels.size(); ++j) {
            quint32 a = inputLabels[i];
            if (a != kChannelLabelUnused && a != kChannelLabelMono && !isDiscreteChannelLabel(a)) {
                QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                             "Forcing input channel %d to discrete. Label Was: %d", qint32(i), qint32(a));
                a = discreteChannelLabel(i);
            }
            quint32 b = outputLabels[j];
            if (b != kChannelLabelUnused && !isDiscreteChannelLabel(b)) {
                QLXLogInArea(kLoggingAudio, kQLXLogFlagWarning, kQLXLogAsync,
                             "Forcing output channel to discrete: %d (was: %d)", qint32(j), qint32(b));
                b = discreteChannelLabel(j);
            }
            const bool feeds = a != kChannelLabelUnused && b != kChannelLabelUnused
                               && (a == kChannelLabelMono || a == b);
            gains[std::size_t(i) * outputLabels.size() + j] = feeds ? 1.0f : 0.0f;
        }
    }
    return gains;
}

std::shared_ptr<QLXMatrixMixMap> QLXMatrixMixMap::mixMapFrom(const QLXAudioChannelLayout *input,
                                                             const QLXAudioChannelLayout *output, plat::ErrorPtr *error)
{
    auto map = std::make_shared<QLXMatrixMixMap>();
    if (!map->createMixMap(input ? input->layout() : nullptr, output ? output->layout() : nullptr, error))
        return nullptr;
    return map;
}

bool QLXMatrixMixMap::createMixMap(const plat::audio::ChannelLayout *input, const plat::audio::ChannelLayout *output,
                                   plat::ErrorPtr *error)
{
    if (!input) {
        ErrorDomain::setError(error, "input channel layout cannot be nil");
        return false;
    }
    if (!output) {
        ErrorDomain::setError(error, "output channel layout cannot be nil");
        return false;
    }
    m_inputChannels = input->numberChannelDescriptions;
    m_outputChannels = output->numberChannelDescriptions;
    const std::size_t product = std::size_t(m_inputChannels) * m_outputChannels;
    const std::vector<quint32> inputLabels = mixMapLabelsOf(*input);
    const std::vector<quint32> outputLabels = mixMapLabelsOf(*output);
    if (mixMapRoutesByLabels(inputLabels, outputLabels)) {
        m_mixMap = defaultMixMap(inputLabels, outputLabels);
        return true;
    }
    std::vector<float> gains;
    const plat::audio::FormatStatus status = plat::audio::AudioFormatService::matrixMixMap(*input, *output, &gains);
    if (status == plat::audio::kFormatNoError && gains.size() >= product) {
        gains.resize(product);
        m_mixMap = std::move(gains);
        return true;
    }
    QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                 "Couldn't get the matrix mix map - err %@ (%dx%d) - generating a default map",
                 plat::fourCharCodeText(quint32(status)), qint32(m_inputChannels), qint32(m_outputChannels));
    m_mixMap = defaultMixMap(inputLabels, outputLabels);
    return true;
}

float QLXMatrixMixMap::crosspointVolumeForInputChannel(quint32 input, quint32 output, plat::ErrorPtr *error) const
{
    if (input >= m_inputChannels) {
        ErrorDomain::setError(error, "Input channel %d out of range, must be < %d", qint32(input),
                              qint32(m_inputChannels));
        return 0.0f;
    }
    if (output >= m_outputChannels) {
        ErrorDomain::setError(error, "Output channel %d out of range, must be < %d", qint32(output),
                              qint32(m_outputChannels));
        return 0.0f;
    }
    return m_mixMap[std::size_t(input) * m_outputChannels + output];
}

QString QLXMatrixMixMap::channelDescription() const
{
    QString text;
    for (quint32 i = 0; i < m_inputChannels; ++i) {
        QString line;
        for (quint32 j = 0; j < m_outputChannels; ++j)
            line += QString::asprintf("%2.2f ", double(m_mixMap[std::size_t(i) * m_outputChannels + j]));
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

QString QLXMatrixMixMap::description() const
{
    return QString::asprintf("<QLXMatrixMixMap: inputChannels=%u, outputChannels=%u>", m_inputChannels,
                             m_outputChannels);
}

void QLXMatrixMixMap::deallocateMixMap()
{
    m_mixMap.clear();
    m_inputChannels = 0;
    m_outputChannels = 0;
}
