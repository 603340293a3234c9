#pragma once
// The one mapping from a PulseAudio sample format (pa_sample_spec) to a stream format: what the
// hardware layer reports as a side's physical format and what the hardware
// I/O unit reports as a device's format.
//
//   U8                 linear PCM, 8 bits, unsigned (no signed flag), packed
//   A-law, µ-law       'alaw' / 'ulaw', 8 bits a sample, no flags
//   S16, S32           linear PCM, signed, packed
//   S24 (3 bytes)      linear PCM, signed, 24 bits, packed
//   S24_32             linear PCM, signed, 24 bits low-aligned in 4 bytes
//   FLOAT32            linear PCM, float, 32 bits, packed
// Big-endian samples carry the big-endian flag. An invalid sample format
// gives a format with only the rate and channel count set.
//
// Threads: pure functions.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <pulse/sample.h>

namespace plat::audio::pulse {

PLAT_AUDIO_EXPORT AudioStreamFormat streamFormatOfSampleSpec(const pa_sample_spec &spec);

// 32-bit float, interleaved, packed, at the stream's rate and channel count:
// the format every stream of ours exchanges with the server.
PLAT_AUDIO_EXPORT AudioStreamFormat floatStreamFormatOfSampleSpec(const pa_sample_spec &spec);

} // namespace plat::audio::pulse
