#pragma once
// Names that tie the audio hardware layer's devices to PulseAudio.
//
// Every device of the hardware layer is one PulseAudio sink (its output side)
// or one source (its input side). The capture device, through which the sound
// of other applications is recorded, is a null sink named kCaptureSinkName:
// its output side is the sink, its input side the sink's monitor source, and
// its unique identifier is kCaptureDeviceUID. Every other device's unique
// identifier is its PulseAudio name.
//
// Threads: stateless apart from the hardware layer it asks; any thread.
#include "PlatformAudioExport.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace plat::audio {

// The sink name of the capture device (load it with
// `pactl load-module module-null-sink sink_name=VortiqAudioCapture`).
inline constexpr char kCaptureSinkName[] = "VortiqAudioCapture";
// The unique identifier under which the capture device is known.
inline constexpr char kCaptureDeviceUID[] = "VortiqAudioEngine:0";

// The PulseAudio name of the sink (isInput false) or source (isInput true)
// that carries one side of the device with this hardware-layer id; empty when
// there is no such device or it has no such side. For the capture device the
// input side is the sink's monitor ("VortiqAudioCapture.monitor").
PLAT_AUDIO_EXPORT QString pulseNameForDevice(quint32 deviceId, bool isInput);

// The hardware-layer id of the device whose sink or source has this
// PulseAudio name (a monitor source names its sink's device only for the
// capture device); 0 when there is none.
PLAT_AUDIO_EXPORT quint32 deviceForPulseName(const QString &pulseName);

} // namespace plat::audio
