#pragma once
// What the audio encoders of this system accept, in the shapes the format
// service answers: the encodable format identifiers, a format's display
// name, its bit-rate and sample-rate ranges (minimum, maximum pairs) and the
// standard layout tags it can write. Backed by FFmpeg's encoders: a format
// is encodable when its encoder is present ('lpcm' pcm_f32le, 'aac ' aac,
// 'alac' alac, 'ima4' adpcm_ima_qt); sample rates come from the encoder's
// own list where it has one.
//
// Stateless; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Format/AudioFormatService.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <utility>
#include <vector>

namespace plat::audio {

using EncoderValueRange = std::pair<double, double>; // minimum, maximum

PLAT_AUDIO_EXPORT FormatStatus encodeFormatIDs(std::vector<quint32> *outFormatIDs);
PLAT_AUDIO_EXPORT FormatStatus formatName(quint32 formatID, QString *outName);
// kFormatUnsupportedPropertyError for a format without bit rates (PCM,
// lossless) or one this system does not encode.
PLAT_AUDIO_EXPORT FormatStatus availableEncodeBitRates(quint32 formatID, std::vector<EncoderValueRange> *outRanges);
PLAT_AUDIO_EXPORT FormatStatus availableEncodeSampleRates(quint32 formatID, std::vector<EncoderValueRange> *outRanges);
// Tags of `channels` channels (0: every tag); kFormatUnsupportedLayoutError
// when the encoder writes none of that count.
PLAT_AUDIO_EXPORT FormatStatus availableEncodeChannelLayoutTags(quint32 formatID, quint32 channels,
                                                                std::vector<quint32> *outTags);

} // namespace plat::audio
