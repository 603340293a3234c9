#pragma once
// The application's audio chain, as the engine benchmarks set it up on an
// engine: input → "Encoding" mixer (mono) → dynamics → compressor → graphic
// equaliser → "Preview" mixer (stereo) → output device, at one sample rate,
// with the equaliser's sixth band at +6 dB and the dynamics' threshold at
// -30 dB.
#include "QLXSharedModern/Audio/Engine/QLXAudioEngine.h"

#include "QLXShared/Source/Audio/AudioDevice.h"

#include <memory>

namespace enginechain {

// Builds the chain on `engine`, playing to `speakers`; returns whether every
// step succeeded (*error says why one failed), and in *previewMixer the
// mixer that feeds the output.
inline bool build(QLXAudioEngine &engine, const std::shared_ptr<AudioDevice> &speakers, double sampleRate,
                  std::shared_ptr<QLXAudioMatrixMixerNode> *previewMixer, plat::ErrorPtr *error)
{
    engine.setOutputDevice(speakers, error);
    auto encoding = engine.addMixerNode(error);
    auto preview = engine.addMixerNode(error);
    auto dynamics = engine.addEffectNode<QLXAudioEffectDynamics>(error);
    auto compressor = engine.addEffectNode<QLXAudioEffectCompressor>(error);
    auto equaliser = engine.addEffectNode<QLXAudioEffectGraphicEQ>(error);
    bool ok = encoding && preview && dynamics && compressor && equaliser;
    ok = ok && engine.connect(preview, engine.outputNode(), error) && engine.connect(equaliser, preview, error)
         && engine.connect(compressor, equaliser, error) && engine.connect(dynamics, compressor, error)
         && engine.connect(encoding, dynamics, error) && engine.connect(engine.inputNode(), encoding, error);
    const auto mono = QLXAudioStreamBasicDescription::nonInterleavedPCM(1, sampleRate);
    const auto stereo = QLXAudioStreamBasicDescription::nonInterleavedPCM(2, sampleRate);
    ok = ok && engine.setEngineSampleRate(sampleRate, error) && engine.setEngineInputFormat(mono.get(), error)
         && engine.setMixerOutputFormat(encoding, mono.get(), error)
         && engine.setMixerOutputFormat(preview, stereo.get(), error);
    if (ok) {
        equaliser->setParameterOnAU(5, 6, nullptr);
        dynamics->setParameterOnAU(0, -30, nullptr);
    }
    *previewMixer = preview;
    return ok;
}

} // namespace enginechain
