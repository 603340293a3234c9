#pragma once
// The format converter: converts the stream of input bus 0 to the format of
// output bus 0 — sample rate, channel count (through the standard up- and
// down-mix of the channel layouts for those counts), sample type,
// interleaving — on libswresample. It pulls as much input as the requested
// output needs and keeps what the resampler produced beyond it for the next
// render, so any request size up to the maximum frames per slice works at
// any rate ratio.
//
// Formats: native-endian packed linear PCM of 8-bit unsigned, 16- or 32-bit
// signed integers (also 24 bits high-aligned in 32), 32- or 64-bit float,
// interleaved or not, 1 to kMaximumChannels channels. Channel counts above 8
// convert only to the same count.
//
// Threads: as ProcessingUnit.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <cstdint>
#include <vector>

struct SwrContext;

namespace plat {

class PLAT_AUDIO_EXPORT ConverterUnit : public ProcessingUnit
{
public:
    ConverterUnit(const UnitDescription &description, QString componentName);
    ~ConverterUnit() override;

    // Whether the converter reads and writes this format.
    static bool supportsFormat(const AudioStreamFormat &format);

protected:
    UnitStatus validateStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format) const override;
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;

private:
    UnitStatus fillPending(const UnitRenderTime &time, quint32 frames);
    void takePending(quint32 frames, AudioPlaneList &data);
    bool warmUp();

    // Render state (made by prepareToRender).
    SwrContext *m_resampler = nullptr;
    AudioPlaneStorage m_pending; // converted frames not yet handed out, output format
    quint32 m_pendingFrames = 0;
    quint32 m_inputChunkFrames = 0;
    double m_inputSampleTime = 0;
    std::vector<const std::uint8_t *> m_inputPointers;
    std::vector<std::uint8_t *> m_outputPointers;
};

} // namespace plat
