#include "Platform/Audio/Format/AudioChannelLayout.h"

#include <cstdlib>
#include <initializer_list>

namespace plat::audio {

namespace {

struct LabelName
{
    quint32 label;
    const char *name;
};

constexpr LabelName kLabelNames[] = {
    {kChannelLabelUnknown, "Unknown"},
    {kChannelLabelUnused, "Unused"},
    {kChannelLabelUseCoordinates, "Use Coordinates"},
    {kChannelLabelLeft, "Left"},
    {kChannelLabelRight, "Right"},
    {kChannelLabelCenter, "Center"},
    {kChannelLabelLFEScreen, "LFE Screen"},
    {kChannelLabelLeftSurround, "Left Surround"},
    {kChannelLabelRightSurround, "Right Surround"},
    {kChannelLabelLeftCenter, "Left Center"},
    {kChannelLabelRightCenter, "Right Center"},
    {kChannelLabelCenterSurround, "Center Surround"},
    {kChannelLabelLeftSurroundDirect, "Left Surround Direct"},
    {kChannelLabelRightSurroundDirect, "Right Surround Direct"},
    {kChannelLabelTopCenterSurround, "Top Center Surround"},
    {kChannelLabelVerticalHeightLeft, "Vertical Height Left"},
    {kChannelLabelVerticalHeightCenter, "Vertical Height Center"},
    {kChannelLabelVerticalHeightRight, "Vertical Height Right"},
    {kChannelLabelTopBackLeft, "Top Back Left"},
    {kChannelLabelTopBackCenter, "Top Back Center"},
    {kChannelLabelTopBackRight, "Top Back Right"},
    {kChannelLabelRearSurroundLeft, "Rear Surround Left"},
    {kChannelLabelRearSurroundRight, "Rear Surround Right"},
    {kChannelLabelLeftWide, "Left Wide"},
    {kChannelLabelRightWide, "Right Wide"},
    {kChannelLabelLFE2, "LFE 2"},
    {kChannelLabelLeftTotal, "Left Total"},
    {kChannelLabelRightTotal, "Right Total"},
    {kChannelLabelHearingImpaired, "Hearing Impaired"},
    {kChannelLabelNarration, "Narration"},
    {kChannelLabelMono, "Mono"},
    {kChannelLabelDialogCentricMix, "Dialog Centric Mix"},
    {kChannelLabelCenterSurroundDirect, "Center Surround Direct"},
    {kChannelLabelHaptic, "Haptic"},
    {kChannelLabelAmbisonicW, "Ambisonic W"},
    {kChannelLabelAmbisonicX, "Ambisonic X"},
    {kChannelLabelAmbisonicY, "Ambisonic Y"},
    {kChannelLabelAmbisonicZ, "Ambisonic Z"},
    {kChannelLabelMSMid, "Mid"},
    {kChannelLabelMSSide, "Side"},
    {kChannelLabelXYX, "X"},
    {kChannelLabelXYY, "Y"},
    {kChannelLabelHeadphonesLeft, "Headphones Left"},
    {kChannelLabelHeadphonesRight, "Headphones Right"},
    {kChannelLabelClickTrack, "Click Track"},
    {kChannelLabelForeignLanguage, "Foreign Language"},
    {kChannelLabelDiscrete, "Discrete"},
};

constexpr quint32 L = kChannelLabelLeft, R = kChannelLabelRight, C = kChannelLabelCenter, LFE = kChannelLabelLFEScreen,
                  Ls = kChannelLabelLeftSurround, Rs = kChannelLabelRightSurround, Lc = kChannelLabelLeftCenter,
                  Rc = kChannelLabelRightCenter, Cs = kChannelLabelCenterSurround, Rls = kChannelLabelRearSurroundLeft,
                  Rrs = kChannelLabelRearSurroundRight, Lw = kChannelLabelLeftWide, Rw = kChannelLabelRightWide,
                  Lt = kChannelLabelLeftTotal, Rt = kChannelLabelRightTotal, Vhl = kChannelLabelVerticalHeightLeft,
                  Vhr = kChannelLabelVerticalHeightRight, Tbl = kChannelLabelTopBackLeft,
                  Tbr = kChannelLabelTopBackRight;

struct TagLabels
{
    quint32 tag;
    std::initializer_list<quint32> labels;
};

const TagLabels kTagLabels[] = {
    {kChannelLayoutTagMono, {kChannelLabelMono}},
    {kChannelLayoutTagStereo, {L, R}},
    {kChannelLayoutTagStereoHeadphones, {kChannelLabelHeadphonesLeft, kChannelLabelHeadphonesRight}},
    {kChannelLayoutTagMatrixStereo, {Lt, Rt}},
    {kChannelLayoutTagMidSide, {kChannelLabelMSMid, kChannelLabelMSSide}},
    {kChannelLayoutTagXY, {kChannelLabelXYX, kChannelLabelXYY}},
    {kChannelLayoutTagBinaural, {kChannelLabelHeadphonesLeft, kChannelLabelHeadphonesRight}},
    {kChannelLayoutTagAmbisonicBFormat,
     {kChannelLabelAmbisonicW, kChannelLabelAmbisonicX, kChannelLabelAmbisonicY, kChannelLabelAmbisonicZ}},
    {kChannelLayoutTagQuadraphonic, {L, R, Ls, Rs}},
    {kChannelLayoutTagPentagonal, {L, R, Ls, Rs, C}},
    {kChannelLayoutTagHexagonal, {L, R, Ls, Rs, C, Cs}},
    {kChannelLayoutTagOctagonal, {L, R, Ls, Rs, C, Cs, Lw, Rw}},
    {kChannelLayoutTagCube, {L, R, Rls, Rrs, Vhl, Vhr, Tbl, Tbr}},
    {kChannelLayoutTagMPEG_3_0_A, {L, R, C}},
    {kChannelLayoutTagMPEG_3_0_B, {C, L, R}},
    {kChannelLayoutTagMPEG_4_0_A, {L, R, C, Cs}},
    {kChannelLayoutTagMPEG_4_0_B, {C, L, R, Cs}},
    {kChannelLayoutTagMPEG_5_0_A, {L, R, C, Ls, Rs}},
    {kChannelLayoutTagMPEG_5_0_B, {L, R, Ls, Rs, C}},
    {kChannelLayoutTagMPEG_5_0_C, {L, C, R, Ls, Rs}},
    {kChannelLayoutTagMPEG_5_0_D, {C, L, R, Ls, Rs}},
    {kChannelLayoutTagMPEG_5_1_A, {L, R, C, LFE, Ls, Rs}},
    {kChannelLayoutTagMPEG_5_1_B, {L, R, Ls, Rs, C, LFE}},
    {kChannelLayoutTagMPEG_5_1_C, {L, C, R, Ls, Rs, LFE}},
    {kChannelLayoutTagMPEG_5_1_D, {C, L, R, Ls, Rs, LFE}},
    {kChannelLayoutTagMPEG_6_1_A, {L, R, C, LFE, Ls, Rs, Cs}},
    {kChannelLayoutTagMPEG_7_1_A, {L, R, C, LFE, Ls, Rs, Lc, Rc}},
    {kChannelLayoutTagMPEG_7_1_B, {C, Lc, Rc, L, R, Ls, Rs, LFE}},
    {kChannelLayoutTagMPEG_7_1_C, {L, R, C, LFE, Ls, Rs, Rls, Rrs}},
    {kChannelLayoutTagEmagic_Default_7_1, {L, R, Ls, Rs, C, LFE, Lc, Rc}},
    {kChannelLayoutTagSMPTE_DTV, {L, R, C, LFE, Ls, Rs, Lt, Rt}},
    {kChannelLayoutTagITU_2_1, {L, R, Cs}},
    {kChannelLayoutTagITU_2_2, {L, R, Ls, Rs}},
    {kChannelLayoutTagDVD_4, {L, R, LFE}},
};

} // namespace

std::optional<QString> channelLabelName(quint32 label)
{
    if (isDiscreteChannelLabel(label))
        return QStringLiteral("Discrete %1").arg(label & 0xFFFF);
    for (const LabelName &entry : kLabelNames) {
        if (entry.label == label)
            return QString::fromLatin1(entry.name);
    }
    return std::nullopt;
}

ChannelLayout *allocateChannelLayout(std::size_t descriptionCount)
{
    const std::size_t size = channelLayoutByteSize(descriptionCount == 0 ? 1 : descriptionCount);
    auto *layout = static_cast<ChannelLayout *>(std::calloc(1, size));
    if (layout)
        layout->numberChannelDescriptions = quint32(descriptionCount);
    return layout;
}

std::optional<std::vector<quint32>> channelLabelsOfLayoutTag(quint32 tag)
{
    const quint32 count = channelCountOfLayoutTag(tag);
    if ((tag & 0xFFFF0000u) == kChannelLayoutTagDiscreteInOrder) {
        std::vector<quint32> labels;
        for (quint32 i = 0; i < count; ++i)
            labels.push_back(discreteChannelLabel(i));
        return labels;
    }
    if ((tag & 0xFFFF0000u) == kChannelLayoutTagUnknown)
        return std::vector<quint32>(count, kChannelLabelUnknown);
    for (const TagLabels &entry : kTagLabels) {
        if (entry.tag == tag)
            return std::vector<quint32>(entry.labels);
    }
    return std::nullopt;
}

std::optional<std::vector<quint32>> channelLabelsOfLayout(const ChannelLayout &layout)
{
    if (layout.channelLayoutTag == kChannelLayoutTagUseChannelDescriptions) {
        std::vector<quint32> labels;
        labels.reserve(layout.numberChannelDescriptions);
        for (quint32 i = 0; i < layout.numberChannelDescriptions; ++i)
            labels.push_back(layout.channelDescriptions[i].channelLabel);
        return labels;
    }
    if (layout.channelLayoutTag == kChannelLayoutTagUseChannelBitmap) {
        std::vector<quint32> labels;
        for (quint32 label = kChannelLabelLeft; label <= kChannelLabelTopBackRight; ++label) {
            if (layout.channelBitmap & channelBitForLabel(label))
                labels.push_back(label);
        }
        return labels;
    }
    return channelLabelsOfLayoutTag(layout.channelLayoutTag);
}

} // namespace plat::audio
