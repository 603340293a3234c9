#pragma once
// Channel labels and channel layouts.
//
// A channel label says which speaker position (or which discrete channel) a
// channel feeds. The numbers below are stored in presets and archives, so they
// never change. A layout is a variable-length record: a tag, a bitmap, a count
// and that many 20-byte channel descriptions (12 + 20 × n bytes). A tag of
// kChannelLayoutTagUseChannelDescriptions means the descriptions say it all;
// kChannelLayoutTagUseChannelBitmap means the bitmap does; any other tag names
// a standard layout whose low 16 bits are its channel count.
//
// Threads: plain data and pure functions; any thread.
#include "PlatformAudioExport.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <cstddef>
#include <optional>
#include <vector>

namespace plat::audio {

// --- Channel labels ---------------------------------------------------------
enum ChannelLabelValue : quint32 {
    kChannelLabelUnknown = 0xFFFFFFFF,
    kChannelLabelUnused = 0,
    kChannelLabelUseCoordinates = 100,
    kChannelLabelLeft = 1,
    kChannelLabelRight = 2,
    kChannelLabelCenter = 3,
    kChannelLabelLFEScreen = 4,
    kChannelLabelLeftSurround = 5,
    kChannelLabelRightSurround = 6,
    kChannelLabelLeftCenter = 7,
    kChannelLabelRightCenter = 8,
    kChannelLabelCenterSurround = 9,
    kChannelLabelLeftSurroundDirect = 10,
    kChannelLabelRightSurroundDirect = 11,
    kChannelLabelTopCenterSurround = 12,
    kChannelLabelVerticalHeightLeft = 13,
    kChannelLabelVerticalHeightCenter = 14,
    kChannelLabelVerticalHeightRight = 15,
    kChannelLabelTopBackLeft = 16,
    kChannelLabelTopBackCenter = 17,
    kChannelLabelTopBackRight = 18,
    kChannelLabelRearSurroundLeft = 33,
    kChannelLabelRearSurroundRight = 34,
    kChannelLabelLeftWide = 35,
    kChannelLabelRightWide = 36,
    kChannelLabelLFE2 = 37,
    kChannelLabelLeftTotal = 38,
    kChannelLabelRightTotal = 39,
    kChannelLabelHearingImpaired = 40,
    kChannelLabelNarration = 41,
    kChannelLabelMono = 42,
    kChannelLabelDialogCentricMix = 43,
    kChannelLabelCenterSurroundDirect = 44,
    kChannelLabelHaptic = 45,
    kChannelLabelAmbisonicW = 200,
    kChannelLabelAmbisonicX = 201,
    kChannelLabelAmbisonicY = 202,
    kChannelLabelAmbisonicZ = 203,
    kChannelLabelMSMid = 204,
    kChannelLabelMSSide = 205,
    kChannelLabelXYX = 206,
    kChannelLabelXYY = 207,
    kChannelLabelHeadphonesLeft = 301,
    kChannelLabelHeadphonesRight = 302,
    kChannelLabelClickTrack = 304,
    kChannelLabelForeignLanguage = 305,
    kChannelLabelDiscrete = 400,
    kChannelLabelDiscrete0 = 0x10000, // kChannelLabelDiscrete0 | i is discrete channel i
};

// The discrete label of channel i (0..65535).
constexpr quint32 discreteChannelLabel(quint32 index) { return kChannelLabelDiscrete0 | (index & 0xFFFF); }
constexpr bool isDiscreteChannelLabel(quint32 label) { return (label & 0xFFFF0000u) == kChannelLabelDiscrete0; }

// The English display name of a label ("Left", "Discrete 3", …); nullopt for
// a value that is not a label.
PLAT_AUDIO_EXPORT std::optional<QString> channelLabelName(quint32 label);

// --- Channel layouts --------------------------------------------------------
struct ChannelDescription
{
    quint32 channelLabel = kChannelLabelUnused;
    quint32 channelFlags = 0;
    float coordinates[3] = {0, 0, 0};
};
static_assert(sizeof(ChannelDescription) == 20, "channel descriptions are stored as 20-byte records");

// The layout record; descriptions run on past the declared array. Allocate
// with allocateChannelLayout (zero-filled, C allocator) and free with free().
struct ChannelLayout
{
    quint32 channelLayoutTag = 0;
    quint32 channelBitmap = 0;
    quint32 numberChannelDescriptions = 0;
    ChannelDescription channelDescriptions[1];
};
static_assert(offsetof(ChannelLayout, channelDescriptions) == 12, "layout header is 12 bytes");

// 12 + 20 × count.
constexpr std::size_t channelLayoutByteSize(std::size_t descriptionCount)
{
    return offsetof(ChannelLayout, channelDescriptions) + sizeof(ChannelDescription) * descriptionCount;
}

// A zero-filled layout with room for `descriptionCount` descriptions and that
// count set, from calloc (free it with free()); null when memory runs out.
PLAT_AUDIO_EXPORT ChannelLayout *allocateChannelLayout(std::size_t descriptionCount);

// Standard layout tags: (layout number << 16) | channel count.
constexpr quint32 channelLayoutTag(quint32 number, quint32 channels) { return (number << 16) | channels; }
constexpr quint32 channelCountOfLayoutTag(quint32 tag) { return tag & 0xFFFF; }

enum ChannelLayoutTagValue : quint32 {
    kChannelLayoutTagUseChannelDescriptions = 0,
    kChannelLayoutTagUseChannelBitmap = 1u << 16,
    kChannelLayoutTagMono = channelLayoutTag(100, 1),
    kChannelLayoutTagStereo = channelLayoutTag(101, 2),
    kChannelLayoutTagStereoHeadphones = channelLayoutTag(102, 2),
    kChannelLayoutTagMatrixStereo = channelLayoutTag(103, 2),
    kChannelLayoutTagMidSide = channelLayoutTag(104, 2),
    kChannelLayoutTagXY = channelLayoutTag(105, 2),
    kChannelLayoutTagBinaural = channelLayoutTag(106, 2),
    kChannelLayoutTagAmbisonicBFormat = channelLayoutTag(107, 4),
    kChannelLayoutTagQuadraphonic = channelLayoutTag(108, 4),
    kChannelLayoutTagPentagonal = channelLayoutTag(109, 5),
    kChannelLayoutTagHexagonal = channelLayoutTag(110, 6),
    kChannelLayoutTagOctagonal = channelLayoutTag(111, 8),
    kChannelLayoutTagCube = channelLayoutTag(112, 8),
    kChannelLayoutTagMPEG_3_0_A = channelLayoutTag(113, 3),
    kChannelLayoutTagMPEG_3_0_B = channelLayoutTag(114, 3),
    kChannelLayoutTagMPEG_4_0_A = channelLayoutTag(115, 4),
    kChannelLayoutTagMPEG_4_0_B = channelLayoutTag(116, 4),
    kChannelLayoutTagMPEG_5_0_A = channelLayoutTag(117, 5),
    kChannelLayoutTagMPEG_5_0_B = channelLayoutTag(118, 5),
    kChannelLayoutTagMPEG_5_0_C = channelLayoutTag(119, 5),
    kChannelLayoutTagMPEG_5_0_D = channelLayoutTag(120, 5),
    kChannelLayoutTagMPEG_5_1_A = channelLayoutTag(121, 6),
    kChannelLayoutTagMPEG_5_1_B = channelLayoutTag(122, 6),
    kChannelLayoutTagMPEG_5_1_C = channelLayoutTag(123, 6),
    kChannelLayoutTagMPEG_5_1_D = channelLayoutTag(124, 6),
    kChannelLayoutTagMPEG_6_1_A = channelLayoutTag(125, 7),
    kChannelLayoutTagMPEG_7_1_A = channelLayoutTag(126, 8),
    kChannelLayoutTagMPEG_7_1_B = channelLayoutTag(127, 8),
    kChannelLayoutTagMPEG_7_1_C = channelLayoutTag(128, 8),
    kChannelLayoutTagEmagic_Default_7_1 = channelLayoutTag(129, 8),
    kChannelLayoutTagSMPTE_DTV = channelLayoutTag(130, 8),
    kChannelLayoutTagITU_2_1 = channelLayoutTag(131, 3),
    kChannelLayoutTagITU_2_2 = channelLayoutTag(132, 4),
    kChannelLayoutTagDVD_4 = channelLayoutTag(133, 3),
    kChannelLayoutTagDiscreteInOrder = channelLayoutTag(147, 0), // | channel count
    kChannelLayoutTagUnknown = 0xFFFF0000, // | channel count
};

// Channel-bitmap bits: bit i stands for label i + 1 (Left … TopBackRight).
constexpr quint32 channelBitForLabel(quint32 label)
{
    return (label >= kChannelLabelLeft && label <= kChannelLabelTopBackRight) ? (1u << (label - 1)) : 0;
}

// The labels of a layout in channel order: from its descriptions, its bitmap
// (ascending bits) or its tag (the standard order of that layout; discrete
// labels for DiscreteInOrder; unknown labels for Unknown). nullopt for a tag
// this table does not know.
PLAT_AUDIO_EXPORT std::optional<std::vector<quint32>> channelLabelsOfLayout(const ChannelLayout &layout);

// The labels of a standard layout tag, as above; nullopt for an unknown tag.
PLAT_AUDIO_EXPORT std::optional<std::vector<quint32>> channelLabelsOfLayoutTag(quint32 tag);

} // namespace plat::audio
