#pragma once
// Questions about whole channel layouts that the audio format service
// answers besides names and mix maps: the expanded record of a standard
// tag, a layout's display name, the standard tags of a channel count, the
// equivalence of two layouts and a layout's channel count.
//
// Names of standard layouts are English ("Stereo (L R)"); a layout given by
// its descriptions or bitmap is named after its channels ("Left, Right").
//
// Stateless; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/Format/AudioFormatService.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <vector>

namespace plat::audio {

// A record (allocateChannelLayout, free with free()) holding the tag and one
// description per channel of the standard layout; null and
// kFormatUnsupportedLayoutError for a tag the table does not know.
PLAT_AUDIO_EXPORT ChannelLayout *channelLayoutForTag(quint32 tag, FormatStatus *status);

// The display name; kFormatUnsupportedLayoutError when the tag is unknown
// or a channel has no name.
PLAT_AUDIO_EXPORT FormatStatus channelLayoutName(const ChannelLayout &layout, QString *outName);

// The standard tags (not DiscreteInOrder or Unknown) of that many channels,
// in the table's order; kFormatUnsupportedLayoutError when there are none.
PLAT_AUDIO_EXPORT FormatStatus tagsForNumberOfChannels(quint32 channels, std::vector<quint32> *outTags);

// Whether both layouts put the same labels on the same channels.
PLAT_AUDIO_EXPORT FormatStatus areChannelLayoutsEquivalent(const ChannelLayout &a, const ChannelLayout &b,
                                                           bool *outEquivalent);

PLAT_AUDIO_EXPORT FormatStatus numberOfChannelsForLayout(const ChannelLayout &layout, quint32 *outChannels);

} // namespace plat::audio
