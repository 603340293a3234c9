#pragma once
// Microphones: the input devices of the audio hardware layer (PulseAudio
// sources, and the capture device whose monitor carries the sound other
// applications play), recorded through an I/O procedure of that layer as
// 32-bit float interleaved frames at the device's rate.
//
// The I/O procedure only copies frames into a single-producer ring and posts
// a semaphore (no lock, no allocation, no log on the audio thread); a
// delivery thread of the source turns what arrived into sample buffers,
// stamped with the host time at which their first frame was captured. The
// card's clock is kept on the host clock (AudioClockAlignerPrivate), so a
// track timed by its frame count stays with the pictures. Frames the ring
// lost (the delivery fell a whole ring behind, or the audio thread
// overwrote frames while they were copied) are counted as a microphone
// overrun on the session's connections and their time passes (the next
// buffer is stamped later). A stop hands on what the ring still holds. The
// stream stays with its source: when the device goes away (seen within
// 100 ms, also without sound) nothing more is delivered and the session
// announces the loss.
//
// Threads: the list of microphone objects is guarded by a process-wide
// mutex (a leaf). A source's start() and stop() belong to the session that
// runs it; the ring is shared by the audio thread (writer) and the delivery
// thread (reader) through atomics only.
#include "Platform/Capture/CaptureDevice.h"

#include <vector>

namespace plat {

class MicrophoneDevicePrivate final : public CaptureDevice
{
public:
    MicrophoneDevicePrivate(QString uniqueID, QString name, quint32 objectID, double sampleRate, int channels);

    // The microphones present now (the same object per unique identifier).
    static std::vector<CaptureDevicePtr> microphones();
    static CaptureDevicePtr defaultMicrophone();

    bool isConnected() const override;
    quint32 audioObjectID() const override { return m_objectID; }
    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const override;

private:
    const quint32 m_objectID;
};

} // namespace plat
