#pragma once
// The base of the audio-unit wrappers: turns a failing unit status into the
// "QLXAudio" exception, allocates and frees buffer lists, describes stream
// formats and sizes the buffers between two devices.
//
// The exception's reason is the caller's text, ", " and the status in signed
// decimal. The caller's format is code; device names and other outside text
// are only ever its arguments.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <memory>

class AudioDevice;

class QLXSHARED_EXPORT QLXAudioUtils
{
public:
    // The name of the exception every wrapper failure raises.
    static const QString kExceptionName;
    // The exclusive-access status of the I/O layer.
    static constexpr qint32 kExclusiveAccessStatus = qint32(0xE00002C5u);
    // The reason text is cut to this many characters before the status.
    static constexpr int kMaximumReasonLength = 1023;

    virtual ~QLXAudioUtils();

    // Nothing for status 0; otherwise raises the "QLXAudio" exception with
    // plat::format(format, args...) as the reason's text.
    template <typename... Args> static void checkError(qint32 status, const char *format, const Args &...args)
    {
        if (status != 0)
            raiseStatus(status, plat::format(format, args...));
    }

    // Raises "QLXAudio" with `text` (see checkError) and the status.
    [[noreturn]] static void raiseStatus(qint32 status, const QString &text);
    // Raises "QLXAudio" with exactly this reason.
    [[noreturn]] static void raiseAudioException(const QString &reason);

    // A zero-filled buffer list for `frames` frames of the format: one
    // buffer per channel when non-interleaved, else one buffer of every
    // channel, each sized by the format's own bytes per frame. Free it with
    // deallocateAudioBuffer. Null when the list itself cannot be made.
    static plat::AudioPlaneList *allocateAudioBuffer(const plat::AudioStreamFormat *format, qint32 frames);
    static void deallocateAudioBuffer(plat::AudioPlaneList *list);

    // Frames to hold `seconds` of input, or enough for one maximal buffer of
    // the source plus one of the destination in input frames (16 more when
    // the rates differ), whichever is more.
    static quint32 bufferFramesForSource(const std::shared_ptr<AudioDevice> &source,
                                         const std::shared_ptr<AudioDevice> &destination,
                                         const plat::AudioStreamFormat *inFormat,
                                         const plat::AudioStreamFormat *outFormat, float seconds);
    // The same from the two devices' maximum buffer sizes.
    static quint32 bufferFramesForMaximumBufferSizes(quint32 sourceMaximumFrames, quint32 destinationMaximumFrames,
                                                     double inputSampleRate, double outputSampleRate, float seconds);

    // One line describing a stream format (channels, rate, format, flags and
    // the format's details).
    static QString describeCAFormat(const plat::AudioStreamFormat &format);
    static QString describeFormat(const plat::AudioStreamFormat *format);
};
