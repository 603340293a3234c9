#include "Platform/Audio/Units/ConverterUnit.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

AVSampleFormat sampleFormatFor(const AudioStreamFormat &format)
{
    if (!format.isLinearPCM() || format.isBigEndian() || format.framesPerPacket != 1)
        return AV_SAMPLE_FMT_NONE;
    const quint32 word = format.sampleWordSize();
    if (word == 0 || format.bytesPerFrame != word * format.channelsPerPlane())
        return AV_SAMPLE_FMT_NONE;
    const bool planar = !format.isInterleaved();
    if (format.isFloat()) {
        if (word == 4 && format.bitsPerChannel == 32)
            return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
        if (word == 8 && format.bitsPerChannel == 64)
            return planar ? AV_SAMPLE_FMT_DBLP : AV_SAMPLE_FMT_DBL;
        return AV_SAMPLE_FMT_NONE;
    }
    if (word == 1 && format.bitsPerChannel == 8 && !format.isSignedInteger())
        return planar ? AV_SAMPLE_FMT_U8P : AV_SAMPLE_FMT_U8;
    if (!format.isSignedInteger())
        return AV_SAMPLE_FMT_NONE;
    if (word == 2 && format.bitsPerChannel == 16)
        return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    const bool fillsWord = format.bitsPerChannel == 32 || (format.bitsPerChannel == 24 && format.isAlignedHigh());
    if (word == 4 && fillsWord)
        return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

ConverterUnit::ConverterUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
{}

ConverterUnit::~ConverterUnit() { swr_free(&m_resampler); }

bool ConverterUnit::supportsFormat(const AudioStreamFormat &format)
{
    return format.sampleRate > 0 && format.sampleRate <= 768000 && format.channelsPerFrame > 0
           && format.channelsPerFrame <= kMaximumChannels && sampleFormatFor(format) != AV_SAMPLE_FMT_NONE;
}

UnitStatus ConverterUnit::validateStreamFormat(UnitScope, quint32, const AudioStreamFormat &format) const
{
    return supportsFormat(format) ? kUnitNoError : kUnitErrorFormatNotSupported;
}

UnitStatus ConverterUnit::prepareToRender()
{
    releaseRenderResources();
    const AudioStreamFormat &in = inputFormatForRender(0);
    const AudioStreamFormat &out = outputFormatForRender(0);
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, int(in.channelsPerFrame));
    av_channel_layout_default(&outLayout, int(out.channelsPerFrame));
    const int made = swr_alloc_set_opts2(&m_resampler, &outLayout, sampleFormatFor(out),
                                         int(std::lround(out.sampleRate)), &inLayout, sampleFormatFor(in),
                                         int(std::lround(in.sampleRate)), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || !m_resampler || swr_init(m_resampler) < 0) {
        releaseRenderResources();
        return kUnitErrorFormatNotSupported;
    }
    const double ratio = out.sampleRate / in.sampleRate;
    m_inputChunkFrames = maximumFramesPerSlice();
    const quint32 capacity = maximumFramesPerSlice() + quint32(std::ceil(m_inputChunkFrames * ratio)) + 256;
    if (!m_pending.allocate(out, capacity)) {
        releaseRenderResources();
        return kUnitErrorOutOfMemory;
    }
    m_inputPointers.assign(in.planeCount(), nullptr);
    m_outputPointers.assign(out.planeCount(), nullptr);
    if (!warmUp()) {
        releaseRenderResources();
        return kUnitErrorOutOfMemory;
    }
    m_pendingFrames = 0;
    m_inputSampleTime = 0;
    return kUnitNoError;
}

// The resampler sizes its working buffers on first use: one conversion of
// the largest input chunk here keeps the render thread from allocating.
bool ConverterUnit::warmUp()
{
    const AudioStreamFormat &in = inputFormatForRender(0);
    AudioPlaneStorage silence;
    AudioPlaneStorage scratch;
    const quint32 scratchFrames = quint32(swr_get_out_samples(m_resampler, int(m_inputChunkFrames))) + 64;
    if (!silence.allocate(in, m_inputChunkFrames) || !scratch.allocate(outputFormatForRender(0), scratchFrames))
        return false;
    for (quint32 p = 0; p < m_inputPointers.size(); ++p)
        m_inputPointers[p] = reinterpret_cast<const std::uint8_t *>(silence.list()[p].data);
    for (quint32 p = 0; p < m_outputPointers.size(); ++p)
        m_outputPointers[p] = reinterpret_cast<std::uint8_t *>(scratch.list()[p].data);
    return swr_convert(m_resampler, m_outputPointers.data(), int(scratchFrames), m_inputPointers.data(),
                       int(m_inputChunkFrames))
           >= 0;
}

void ConverterUnit::releaseRenderResources()
{
    swr_free(&m_resampler);
    m_pending.release();
    m_pendingFrames = 0;
    m_inputPointers.clear();
    m_outputPointers.clear();
}

UnitStatus ConverterUnit::fillPending(const UnitRenderTime &time, quint32 frames)
{
    const double inputPerOutput = inputFormatForRender(0).sampleRate / outputFormatForRender(0).sampleRate;
    const bool resampling = inputPerOutput != 1.0;
    for (int round = 0; m_pendingFrames < frames; ++round) {
        if (round == 64)
            return kUnitErrorTooManyFramesToProcess;
        const quint32 missing = frames - m_pendingFrames;
        quint32 chunk = resampling ? quint32(std::ceil(missing * inputPerOutput)) + 1 : missing;
        chunk = std::clamp<quint32>(chunk, 1, m_inputChunkFrames);
        AudioPlaneList *input = nullptr;
        const UnitRenderTime inputTime {m_inputSampleTime, time.hostTime};
        if (const UnitStatus status = pullInput(0, inputTime, chunk, input); status != kUnitNoError)
            return status;
        for (quint32 p = 0; p < m_inputPointers.size(); ++p)
            m_inputPointers[p] = static_cast<const std::uint8_t *>((*input)[p].data);
        for (quint32 p = 0; p < m_outputPointers.size(); ++p)
            m_outputPointers[p] = reinterpret_cast<std::uint8_t *>(m_pending.frameAddress(p, m_pendingFrames));
        const int room = int(m_pending.capacityFrames() - m_pendingFrames);
        const int converted = swr_convert(m_resampler, m_outputPointers.data(), room, m_inputPointers.data(),
                                          int(chunk));
        if (converted < 0)
            return kUnitErrorFormatNotSupported;
        m_pendingFrames += quint32(converted);
        m_inputSampleTime += chunk;
    }
    return kUnitNoError;
}

void ConverterUnit::takePending(quint32 frames, AudioPlaneList &data)
{
    const quint32 bytesPerFrame = outputFormatForRender(0).bytesPerFrame;
    const quint32 remaining = m_pendingFrames - frames;
    for (quint32 p = 0; p < data.count(); ++p) {
        std::byte *pending = m_pending.frameAddress(p, 0);
        std::memcpy(data[p].data, pending, size_t(frames) * bytesPerFrame);
        std::memmove(pending, pending + size_t(frames) * bytesPerFrame, size_t(remaining) * bytesPerFrame);
    }
    m_pendingFrames = remaining;
}

UnitStatus ConverterUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32, quint32 frames,
                                    AudioPlaneList &data)
{
    if (const UnitStatus status = fillPending(time, frames); status != kUnitNoError)
        return status;
    takePending(frames, data);
    return kUnitNoError;
}

} // namespace plat
