#pragma once
// The hardware I/O unit: plays the stream of input bus 0 to a device's output
// side and records a device's input side into output bus 1, through
// PulseAudio streams on the process's streams connection (the audio thread).
//
// Elements:
//   input bus 0    what to play (client format, writable)
//   output bus 0   the device's output side (its format, read-only)
//   input bus 1    the device's input side (its format, read-only)
//   output bus 1   what was recorded (client format, writable)
// Client formats are 32-bit float, interleaved or not; PulseAudio converts
// rates and sample types to and from the device.
//
// Properties (global scope, element 0 unless said):
//   kUnitPropertyEnableIO (input scope element 1: record; output scope
//     element 0: play) — 1 or 0, before initialising; playing is on and
//     recording off at first
//   kUnitPropertyCurrentDevice — the hardware layer's device id; the device
//     must have the enabled sides (until one is set, the server's default
//     devices are used and the property reads 0)
//   kUnitPropertyBufferFrameSize — the most frames a callback hands over:
//     the device's buffer frame size in the hardware layer (10 ms at first),
//     which writing this property changes for the device too, capped at
//     the maximum frames per slice; applies when the streams next start
//   parameter kParamVolume (output scope, element 0) — the gain of what is
//     played, 0 to 1, 1 at first
//   kUnitPropertySetInputCallback — called on the recording thread after
//     each block arrives, with that block's time and frame count; render
//     output bus 1 from it to fetch the block
//
// Started, the playback stream's callback pulls input bus 0 (the pull
// thread is the streams connection's thread) and recorded blocks go into a
// single-producer single-consumer ring: the recording callback stores every
// block without entering the render gate, and rendering output bus 1 (from
// the input callback or from any one other render thread) reads it.
//
// Threads: as ProcessingUnit; the input callback record is written with the
// streams connection's lock held (the recording callback runs under it).
// Configuration stops the streams before it reallocates; stream callbacks
// never block, lock or allocate.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Util/AudioRingBuffer.h"

#include <QtCore/QByteArray>

#include <atomic>
#include <memory>

namespace plat {

class PLAT_AUDIO_EXPORT HardwareIOUnit : public ProcessingUnit
{
public:
    static constexpr quint32 kOutputElement = 0;
    static constexpr quint32 kInputElement = 1;
    // The buffer size when the hardware layer knows no device to ask.
    static constexpr quint32 kDefaultBufferFrameSize = 512;
    static constexpr UnitParameterId kParamVolume = 14;

    HardwareIOUnit(const UnitDescription &description, QString componentName);
    ~HardwareIOUnit() override;

    // The PulseAudio sink and source the unit uses now (empty: the default).
    QByteArray sinkName() const;
    QByteArray sourceName() const;

protected:
    UnitStatus validateStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format) const override;
    bool isStreamFormatWritable(UnitScope scope, quint32 element) const override;
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;
    UnitStatus startOutput() override;
    void stopOutput() override;

    UnitStatus customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                  bool *writable) override;
    UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value) override;
    UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value) override;
    UnitStatus getCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                 quint32 *ioDataSize) override;
    UnitStatus setCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                 quint32 dataSize) override;

private:
    struct Streams;

    UnitStatus setCurrentDevice(quint32 deviceId);
    void readDeviceFormats();
    UnitStatus startStreams();
    void stopStreams();
    UnitStatus openStream(bool recording);
    // The hardware layer's device whose buffer size the unit shares (0: none).
    quint32 bufferDevice() const;
    quint32 bufferFrameSize() const;
    UnitStatus setBufferFrameSize(quint32 frames);

    // Stream callbacks (the audio thread).
    void writePlayback(float *interleaved, quint32 frames, quint64 hostTime);
    void storeRecorded(const float *interleaved, quint32 frames, quint64 hostTime);
    UnitStatus renderRecorded(quint32 frames, AudioPlaneList &data);

    // Configuration state (configuration mutex).
    std::unique_ptr<Streams> m_streams;
    quint32 m_deviceId = 0;
    QByteArray m_sinkName;
    QByteArray m_sourceName;
    bool m_inputEnabled = false;
    bool m_outputEnabled = true;
    quint32 m_bufferFrameSize = 0; // 0: the device's
    UnitRenderCallbackRecord m_inputCallback; // also the streams connection's lock
    AudioStreamFormat m_deviceOutputFormat;
    AudioStreamFormat m_deviceInputFormat;
    bool m_streamsStarted = false;
    bool m_restartStreams = false; // streams to start again once re-prepared

    // Render state (made by prepareToRender while no stream runs; used by
    // the stream callbacks and by rendering inside the gate).
    AudioPlaneStorage m_playbackPlanes; // client format when non-interleaved
    AudioPlaneList m_playbackTarget; // one plane over the server's buffer
    AudioPlaneStorage m_recordedPlanes; // non-interleaved staging for the ring
    AudioPlaneStorage m_fetchPlanes; // non-interleaved staging for interleaved clients
    AudioRingBuffer m_recorded;
    double m_playbackSampleTime = 0;
    double m_recordedSampleTime = 0;
    std::atomic<qint64> m_readSampleTime {-1};
    std::atomic<float> m_volume {1.0f};
};

} // namespace plat
