#include "Platform/Audio/Format/AudioFormatService.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>

namespace plat::audio {

namespace {

struct LabelChannel
{
    quint32 label;
    AVChannel channel;
};

// Speaker positions of the labels that libswresample can mix.
constexpr LabelChannel kLabelChannels[] = {
    {kChannelLabelLeft, AV_CHAN_FRONT_LEFT},
    {kChannelLabelRight, AV_CHAN_FRONT_RIGHT},
    {kChannelLabelCenter, AV_CHAN_FRONT_CENTER},
    {kChannelLabelMono, AV_CHAN_FRONT_CENTER},
    {kChannelLabelLFEScreen, AV_CHAN_LOW_FREQUENCY},
    {kChannelLabelLeftSurround, AV_CHAN_SIDE_LEFT},
    {kChannelLabelRightSurround, AV_CHAN_SIDE_RIGHT},
    {kChannelLabelLeftCenter, AV_CHAN_FRONT_LEFT_OF_CENTER},
    {kChannelLabelRightCenter, AV_CHAN_FRONT_RIGHT_OF_CENTER},
    {kChannelLabelCenterSurround, AV_CHAN_BACK_CENTER},
    {kChannelLabelLeftSurroundDirect, AV_CHAN_SURROUND_DIRECT_LEFT},
    {kChannelLabelRightSurroundDirect, AV_CHAN_SURROUND_DIRECT_RIGHT},
    {kChannelLabelTopCenterSurround, AV_CHAN_TOP_CENTER},
    {kChannelLabelVerticalHeightLeft, AV_CHAN_TOP_FRONT_LEFT},
    {kChannelLabelVerticalHeightCenter, AV_CHAN_TOP_FRONT_CENTER},
    {kChannelLabelVerticalHeightRight, AV_CHAN_TOP_FRONT_RIGHT},
    {kChannelLabelTopBackLeft, AV_CHAN_TOP_BACK_LEFT},
    {kChannelLabelTopBackCenter, AV_CHAN_TOP_BACK_CENTER},
    {kChannelLabelTopBackRight, AV_CHAN_TOP_BACK_RIGHT},
    {kChannelLabelRearSurroundLeft, AV_CHAN_BACK_LEFT},
    {kChannelLabelRearSurroundRight, AV_CHAN_BACK_RIGHT},
    {kChannelLabelLeftWide, AV_CHAN_WIDE_LEFT},
    {kChannelLabelRightWide, AV_CHAN_WIDE_RIGHT},
    {kChannelLabelLFE2, AV_CHAN_LOW_FREQUENCY_2},
    {kChannelLabelLeftTotal, AV_CHAN_STEREO_LEFT},
    {kChannelLabelRightTotal, AV_CHAN_STEREO_RIGHT},
    {kChannelLabelHeadphonesLeft, AV_CHAN_FRONT_LEFT},
    {kChannelLabelHeadphonesRight, AV_CHAN_FRONT_RIGHT},
};

std::optional<AVChannel> speakerOfLabel(quint32 label)
{
    for (const LabelChannel &entry : kLabelChannels) {
        if (entry.label == label)
            return entry.channel;
    }
    return std::nullopt;
}

// The channel mask of the labels; nullopt when one has no position or two
// share one.
std::optional<uint64_t> speakerMask(const std::vector<quint32> &labels, std::vector<AVChannel> *outChannels)
{
    uint64_t mask = 0;
    for (quint32 label : labels) {
        const std::optional<AVChannel> channel = speakerOfLabel(label);
        if (!channel)
            return std::nullopt;
        const uint64_t bit = uint64_t(1) << int(*channel);
        if (mask & bit)
            return std::nullopt;
        mask |= bit;
        outChannels->push_back(*channel);
    }
    return mask;
}

bool allDiscrete(const std::vector<quint32> &labels)
{
    for (quint32 label : labels) {
        if (!isDiscreteChannelLabel(label))
            return false;
    }
    return true;
}

std::vector<float> identityMap(std::size_t inputs, std::size_t outputs)
{
    std::vector<float> gains(inputs * outputs, 0.0f);
    for (std::size_t i = 0; i < inputs && i < outputs; ++i)
        gains[i * outputs + i] = 1.0f;
    return gains;
}

FormatStatus swrMixMap(const std::vector<quint32> &in, const std::vector<quint32> &out, std::vector<float> *outGains)
{
    std::vector<AVChannel> inChannels, outChannels;
    const std::optional<uint64_t> inMask = speakerMask(in, &inChannels);
    const std::optional<uint64_t> outMask = speakerMask(out, &outChannels);
    if (!inMask || !outMask)
        return kFormatUnsupportedLayoutError;
    AVChannelLayout inLayout {}, outLayout {};
    if (av_channel_layout_from_mask(&inLayout, *inMask) < 0 || av_channel_layout_from_mask(&outLayout, *outMask) < 0)
        return kFormatUnsupportedLayoutError;
    const int inCount = inLayout.nb_channels;
    const int outCount = outLayout.nb_channels;
    // The builder walks every speaker position of its own (64 by 64) and may
    // write a row for each of them: room for all, at a stride of 64.
    constexpr std::size_t kMatrixSide = 64;
    std::vector<double> matrix(kMatrixSide * kMatrixSide, 0.0);
    const int rc = swr_build_matrix2(&inLayout, &outLayout, M_SQRT1_2, M_SQRT1_2, 0.0, 1.0, 1.0, matrix.data(),
                                     ptrdiff_t(kMatrixSide), AV_MATRIX_ENCODING_NONE, nullptr);
    if (rc < 0) {
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        return kFormatUnsupportedLayoutError;
    }
    std::vector<float> gains(in.size() * out.size(), 0.0f);
    for (std::size_t i = 0; i < inChannels.size(); ++i) {
        const int inIndex = av_channel_layout_index_from_channel(&inLayout, inChannels[i]);
        for (std::size_t o = 0; o < outChannels.size(); ++o) {
            const int outIndex = av_channel_layout_index_from_channel(&outLayout, outChannels[o]);
            if (inIndex < 0 || outIndex < 0 || inIndex >= inCount || outIndex >= outCount)
                continue;
            gains[i * out.size() + o] = float(matrix[std::size_t(outIndex) * kMatrixSide + std::size_t(inIndex)]);
        }
    }
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    *outGains = std::move(gains);
    return kFormatNoError;
}

} // namespace

FormatStatus AudioFormatService::channelName(const ChannelDescription &description, QString *outName)
{
    const std::optional<QString> name = channelLabelName(description.channelLabel);
    if (!name)
        return kFormatUnknownFormatError;
    if (outName)
        *outName = *name;
    return kFormatNoError;
}

FormatStatus AudioFormatService::matrixMixMap(const ChannelLayout &input, const ChannelLayout &output,
                                              std::vector<float> *outGains)
{
    const std::optional<std::vector<quint32>> in = channelLabelsOfLayout(input);
    const std::optional<std::vector<quint32>> out = channelLabelsOfLayout(output);
    if (!in || !out)
        return kFormatUnknownFormatError;
    if (in->empty() || out->empty())
        return kFormatUnsupportedLayoutError;
    if (*in == *out || (allDiscrete(*in) && allDiscrete(*out))) {
        *outGains = identityMap(in->size(), out->size());
        return kFormatNoError;
    }
    return swrMixMap(*in, *out, outGains);
}

FormatStatus AudioFormatService::getPropertyInfo(quint32 property, quint32 specifierSize, const void *specifier,
                                                 quint32 *outDataSize)
{
    if (!outDataSize)
        return kFormatUnspecifiedError;
    if (property == kFormatPropertyChannelName) {
        if (specifierSize != sizeof(ChannelDescription) || !specifier)
            return kFormatBadSpecifierSizeError;
        *outDataSize = sizeof(QString);
        return kFormatNoError;
    }
    if (property == kFormatPropertyMatrixMixMap) {
        if (specifierSize != 2 * sizeof(const ChannelLayout *) || !specifier)
            return kFormatBadSpecifierSizeError;
        const auto *layouts = static_cast<const ChannelLayout *const *>(specifier);
        if (!layouts[0] || !layouts[1])
            return kFormatUnspecifiedError;
        const std::optional<std::vector<quint32>> in = channelLabelsOfLayout(*layouts[0]);
        const std::optional<std::vector<quint32>> out = channelLabelsOfLayout(*layouts[1]);
        if (!in || !out)
            return kFormatUnknownFormatError;
        *outDataSize = quint32(in->size() * out->size() * sizeof(float));
        return kFormatNoError;
    }
    return kFormatUnsupportedPropertyError;
}

FormatStatus AudioFormatService::getProperty(quint32 property, quint32 specifierSize, const void *specifier,
                                             quint32 *ioDataSize, void *outData)
{
    if (!ioDataSize || !outData)
        return kFormatUnspecifiedError;
    quint32 needed = 0;
    if (const FormatStatus status = getPropertyInfo(property, specifierSize, specifier, &needed))
        return status;
    if (*ioDataSize < needed)
        return kFormatBadPropertySizeError;
    if (property == kFormatPropertyChannelName) {
        return channelName(*static_cast<const ChannelDescription *>(specifier), static_cast<QString *>(outData));
    }
    const auto *layouts = static_cast<const ChannelLayout *const *>(specifier);
    std::vector<float> gains;
    if (const FormatStatus status = matrixMixMap(*layouts[0], *layouts[1], &gains))
        return status;
    std::memcpy(outData, gains.data(), gains.size() * sizeof(float));
    *ioDataSize = quint32(gains.size() * sizeof(float));
    return kFormatNoError;
}

} // namespace plat::audio
