#pragma once
// The audio hardware layer as the microphones use it: the input devices
// with their facts, and recording through an I/O procedure. Kept apart from
// the sample-buffer code (the two layers' headers both define a
// four-character-code helper).
//
// Stateless; any thread except the audio thread (the block handler runs on
// the audio thread and must not block, lock, allocate or log).
#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace plat::microphonehw {

struct InputDeviceFacts
{
    quint32 objectID = 0;
    QString uniqueID;
    QString name;
    double sampleRate = 0;
    int channels = 0;
};

std::vector<InputDeviceFacts> inputDevices();

// Calls `changed` on `queue` whenever the sound server's list of devices
// changes (a source or sink came or went); the watch ends when the answer
// is destroyed (after which `changed` is not called again). Null when the
// hardware layer refused the listener.
std::shared_ptr<void> watchDevices(const DispatchQueuePtr &queue, std::function<void()> changed);
quint32 defaultInputDevice();
bool isAlive(quint32 objectID);
double sampleRate(quint32 objectID);
int inputChannels(quint32 objectID);

// Called on the audio thread for every recorded block (interleaved floats;
// null samples for a hole of `frames` frames).
using BlockHandler = void (*)(void *client, const float *samples, quint32 channels, quint32 frames, quint64 hostTime);

// Starts recording; the procedure's id, or 0 with *status set.
quintptr startRecording(quint32 objectID, BlockHandler handler, void *client, qint32 *status);
// Stops and removes the procedure; the handler is not called after it returns.
void stopRecording(quint32 objectID, quintptr procID);

// Output side: the device playing to the sink with this unique identifier
// (an empty identifier: the default output), 0 when there is none.
quint32 outputDeviceForUID(const QString &uniqueID);
int outputChannels(quint32 objectID);

// Called on the audio thread to fill `frames` interleaved frames (zeroed).
using FillHandler = void (*)(void *client, float *samples, quint32 channels, quint32 frames);
quintptr startPlayback(quint32 objectID, FillHandler handler, void *client, qint32 *status);
void stopPlayback(quint32 objectID, quintptr procID);

} // namespace plat::microphonehw
