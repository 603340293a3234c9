#include "Platform/Audio/Format/ChannelLayoutQueries.h"

#include <QtCore/QStringList>

namespace plat::audio {

namespace {

struct LayoutQueryName
{
    quint32 tag;
    const char *name;
};

constexpr LayoutQueryName kLayoutQueryNames[] = {
    {kChannelLayoutTagMono, "Mono"},
    {kChannelLayoutTagStereo, "Stereo (L R)"},
    {kChannelLayoutTagStereoHeadphones, "Stereo Headphones (L R)"},
    {kChannelLayoutTagMatrixStereo, "Matrix Stereo (Lt Rt)"},
    {kChannelLayoutTagMidSide, "Mid/Side"},
    {kChannelLayoutTagXY, "XY"},
    {kChannelLayoutTagBinaural, "Binaural (L R)"},
    {kChannelLayoutTagAmbisonicBFormat, "Ambisonic B Format (W X Y Z)"},
    {kChannelLayoutTagQuadraphonic, "Quadraphonic (L R Ls Rs)"},
    {kChannelLayoutTagPentagonal, "Pentagonal (L R Ls Rs C)"},
    {kChannelLayoutTagHexagonal, "Hexagonal (L R Ls Rs C Cs)"},
    {kChannelLayoutTagOctagonal, "Octagonal (L R Ls Rs C Cs Lw Rw)"},
    {kChannelLayoutTagCube, "Cube"},
    {kChannelLayoutTagMPEG_3_0_A, "3.0 (L R C)"},
    {kChannelLayoutTagMPEG_3_0_B, "3.0 (C L R)"},
    {kChannelLayoutTagMPEG_4_0_A, "4.0 (L R C Cs)"},
    {kChannelLayoutTagMPEG_4_0_B, "4.0 (C L R Cs)"},
    {kChannelLayoutTagMPEG_5_0_A, "5.0 (L R C Ls Rs)"},
    {kChannelLayoutTagMPEG_5_0_B, "5.0 (L R Ls Rs C)"},
    {kChannelLayoutTagMPEG_5_0_C, "5.0 (L C R Ls Rs)"},
    {kChannelLayoutTagMPEG_5_0_D, "5.0 (C L R Ls Rs)"},
    {kChannelLayoutTagMPEG_5_1_A, "5.1 (L R C LFE Ls Rs)"},
    {kChannelLayoutTagMPEG_5_1_B, "5.1 (L R Ls Rs C LFE)"},
    {kChannelLayoutTagMPEG_5_1_C, "5.1 (L C R Ls Rs LFE)"},
    {kChannelLayoutTagMPEG_5_1_D, "5.1 (C L R Ls Rs LFE)"},
    {kChannelLayoutTagMPEG_6_1_A, "6.1 (L R C LFE Ls Rs Cs)"},
    {kChannelLayoutTagMPEG_7_1_A, "7.1 (L R C LFE Ls Rs Lc Rc)"},
    {kChannelLayoutTagMPEG_7_1_B, "7.1 (C Lc Rc L R Ls Rs LFE)"},
    {kChannelLayoutTagMPEG_7_1_C, "7.1 (L R C LFE Ls Rs Rls Rrs)"},
    {kChannelLayoutTagEmagic_Default_7_1, "7.1 (L R Ls Rs C LFE Lc Rc)"},
    {kChannelLayoutTagSMPTE_DTV, "SMPTE DTV (L R C LFE Ls Rs Lt Rt)"},
    {kChannelLayoutTagITU_2_1, "ITU 2.1 (L R Cs)"},
    {kChannelLayoutTagITU_2_2, "ITU 2.2 (L R Ls Rs)"},
    {kChannelLayoutTagDVD_4, "DVD 4 (L R LFE)"},
};

} // namespace

ChannelLayout *channelLayoutForTag(quint32 tag, FormatStatus *status)
{
    const std::optional<std::vector<quint32>> labels = (tag == kChannelLayoutTagUseChannelDescriptions
                                                        || tag == kChannelLayoutTagUseChannelBitmap)
                                                           ? std::nullopt
                                                           : channelLabelsOfLayoutTag(tag);
    if (!labels || labels->empty()) {
        if (status)
            *status = kFormatUnsupportedLayoutError;
        return nullptr;
    }
    ChannelLayout *layout = allocateChannelLayout(labels->size());
    if (!layout) {
        if (status)
            *status = kFormatUnspecifiedError;
        return nullptr;
    }
    layout->channelLayoutTag = tag;
    for (std::size_t i = 0; i < labels->size(); ++i)
        layout->channelDescriptions[i].channelLabel = (*labels)[i];
    if (status)
        *status = kFormatNoError;
    return layout;
}

FormatStatus channelLayoutName(const ChannelLayout &layout, QString *outName)
{
    if (!outName)
        return kFormatUnspecifiedError;
    for (const LayoutQueryName &entry : kLayoutQueryNames) {
        if (entry.tag == layout.channelLayoutTag) {
            *outName = QString::fromLatin1(entry.name);
            return kFormatNoError;
        }
    }
    const std::optional<std::vector<quint32>> labels = channelLabelsOfLayout(layout);
    if (!labels || labels->empty())
        return kFormatUnsupportedLayoutError;
    QStringList names;
    for (quint32 label : *labels) {
        const std::optional<QString> name = channelLabelName(label);
        if (!name)
            return kFormatUnsupportedLayoutError;
        names << *name;
    }
    *outName = names.join(QStringLiteral(", "));
    return kFormatNoError;
}

FormatStatus tagsForNumberOfChannels(quint32 channels, std::vector<quint32> *outTags)
{
    if (!outTags)
        return kFormatUnspecifiedError;
    outTags->clear();
    for (const LayoutQueryName &entry : kLayoutQueryNames) {
        if (channelCountOfLayoutTag(entry.tag) == channels)
            outTags->push_back(entry.tag);
    }
    return outTags->empty() ? kFormatUnsupportedLayoutError : kFormatNoError;
}

FormatStatus areChannelLayoutsEquivalent(const ChannelLayout &a, const ChannelLayout &b, bool *outEquivalent)
{
    if (!outEquivalent)
        return kFormatUnspecifiedError;
    const std::optional<std::vector<quint32>> labelsA = channelLabelsOfLayout(a);
    const std::optional<std::vector<quint32>> labelsB = channelLabelsOfLayout(b);
    if (!labelsA || !labelsB)
        return kFormatUnsupportedLayoutError;
    *outEquivalent = *labelsA == *labelsB;
    return kFormatNoError;
}

FormatStatus numberOfChannelsForLayout(const ChannelLayout &layout, quint32 *outChannels)
{
    if (!outChannels)
        return kFormatUnspecifiedError;
    const std::optional<std::vector<quint32>> labels = channelLabelsOfLayout(layout);
    if (!labels)
        return kFormatUnsupportedLayoutError;
    *outChannels = quint32(labels->size());
    return kFormatNoError;
}

} // namespace plat::audio
