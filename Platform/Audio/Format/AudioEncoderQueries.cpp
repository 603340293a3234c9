#include "Platform/Audio/Format/AudioEncoderQueries.h"

#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/Util/FourCharCode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace plat::audio {

namespace {

struct EncoderQueryEntry
{
    quint32 formatID;
    AVCodecID codec;
    const char *name;
    std::vector<double> bitRateTops;
    std::vector<quint32> layoutTags;
};

const std::vector<EncoderQueryEntry> &encoderQueryTable()
{
    static const std::vector<EncoderQueryEntry> table = {
        {fourCharCode("lpcm"), AV_CODEC_ID_PCM_F32LE, "Linear PCM", {}, {}},
        {fourCharCode("aac "),
         AV_CODEC_ID_AAC,
         "AAC",
         {32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 288000,
          320000},
         {kChannelLayoutTagMono, kChannelLayoutTagStereo, kChannelLayoutTagMPEG_3_0_B, kChannelLayoutTagMPEG_4_0_B,
          kChannelLayoutTagMPEG_5_0_D, kChannelLayoutTagMPEG_5_1_D, kChannelLayoutTagMPEG_6_1_A,
          kChannelLayoutTagMPEG_7_1_B}},
        {fourCharCode("alac"),
         AV_CODEC_ID_ALAC,
         "Apple Lossless",
         {},
         {kChannelLayoutTagMono, kChannelLayoutTagStereo, kChannelLayoutTagMPEG_3_0_B, kChannelLayoutTagMPEG_4_0_B,
          kChannelLayoutTagMPEG_5_0_D, kChannelLayoutTagMPEG_5_1_D, kChannelLayoutTagMPEG_6_1_A,
          kChannelLayoutTagMPEG_7_1_A}},
        {fourCharCode("ima4"),
         AV_CODEC_ID_ADPCM_IMA_QT,
         "IMA 4:1",
         {},
         {kChannelLayoutTagMono, kChannelLayoutTagStereo}},
    };
    return table;
}

const EncoderQueryEntry *encoderQueryFind(quint32 formatID)
{
    for (const EncoderQueryEntry &entry : encoderQueryTable()) {
        if (entry.formatID == formatID)
            return avcodec_find_encoder(entry.codec) ? &entry : nullptr;
    }
    return nullptr;
}

} // namespace

FormatStatus encodeFormatIDs(std::vector<quint32> *outFormatIDs)
{
    if (!outFormatIDs)
        return kFormatUnspecifiedError;
    outFormatIDs->clear();
    for (const EncoderQueryEntry &entry : encoderQueryTable()) {
        if (avcodec_find_encoder(entry.codec))
            outFormatIDs->push_back(entry.formatID);
    }
    return kFormatNoError;
}

FormatStatus formatName(quint32 formatID, QString *outName)
{
    if (!outName)
        return kFormatUnspecifiedError;
    for (const EncoderQueryEntry &entry : encoderQueryTable()) {
        if (entry.formatID == formatID) {
            *outName = QString::fromLatin1(entry.name);
            return kFormatNoError;
        }
    }
    return kFormatUnknownFormatError;
}

FormatStatus availableEncodeBitRates(quint32 formatID, std::vector<EncoderValueRange> *outRanges)
{
    if (!outRanges)
        return kFormatUnspecifiedError;
    const EncoderQueryEntry *entry = encoderQueryFind(formatID);
    if (!entry || entry->bitRateTops.empty())
        return kFormatUnsupportedPropertyError;
    outRanges->clear();
    for (double rate : entry->bitRateTops)
        outRanges->emplace_back(rate, rate);
    return kFormatNoError;
}

FormatStatus availableEncodeSampleRates(quint32 formatID, std::vector<EncoderValueRange> *outRanges)
{
    if (!outRanges)
        return kFormatUnspecifiedError;
    const EncoderQueryEntry *entry = encoderQueryFind(formatID);
    if (!entry)
        return kFormatUnsupportedPropertyError;
    outRanges->clear();
    const AVCodec *codec = avcodec_find_encoder(entry->codec);
    if (codec->supported_samplerates) {
        for (const int *rate = codec->supported_samplerates; *rate != 0; ++rate)
            outRanges->emplace_back(double(*rate), double(*rate));
    } else {
        for (double rate :
             {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
            outRanges->emplace_back(rate, rate);
    }
    return kFormatNoError;
}

FormatStatus availableEncodeChannelLayoutTags(quint32 formatID, quint32 channels, std::vector<quint32> *outTags)
{
    if (!outTags)
        return kFormatUnspecifiedError;
    const EncoderQueryEntry *entry = encoderQueryFind(formatID);
    if (!entry || entry->layoutTags.empty())
        return kFormatUnsupportedPropertyError;
    outTags->clear();
    for (quint32 tag : entry->layoutTags) {
        if (channels == 0 || channelCountOfLayoutTag(tag) == channels)
            outTags->push_back(tag);
    }
    return outTags->empty() ? kFormatUnsupportedLayoutError : kFormatNoError;
}

} // namespace plat::audio
