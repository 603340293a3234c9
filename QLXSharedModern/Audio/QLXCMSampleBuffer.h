#pragma once
// Conversions between media sample buffers and audio buffer lists, re-timed
// copies of sample buffers (a time subtracted, times multiplied, times
// replaced; durations never change), pixel buffers wrapped in sample
// buffers, and one-line descriptions for logs.
//
// Every buffer made here is new and belongs to the caller; the source of a
// copy is never changed.
//
// Stateless; any thread (the writer's queue, capture queues, the render
// thread's tap).
#include "QLXSharedModernExport.h"

#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QString>

#include <functional>

class QLXAudioStreamBasicDescription;

class QLXSHAREDMODERN_EXPORT QLXCMSampleBuffer
{
public:
    // Changes one timing entry in place (source, index, entry).
    using TimingHandler =
        std::function<void(const plat::SampleBufferPtr &source, qint64 index, plat::SampleBuffer::Timing &timing)>;

    static const QString kErrorDomain; // "QLXCMSampleBuffer"

    static bool isAudioBufferListValid(const plat::AudioPlaneList *list, plat::ErrorPtr *error = nullptr);
    // An audio sample buffer holding a copy of the list's frames (frames =
    // first plane's byte size / bytes per frame), each of duration
    // 1 / sample rate, presented at `presentationTime` (zero by default).
    static plat::SampleBufferPtr createSampleBufferFromAudioBufferList(const plat::AudioPlaneList *list,
                                                                       QLXAudioStreamBasicDescription &asbd,
                                                                       plat::ErrorPtr *error = nullptr);
    static plat::SampleBufferPtr createSampleBufferFromAudioBufferList(const plat::AudioPlaneList *list,
                                                                       QLXAudioStreamBasicDescription &asbd,
                                                                       const plat::MediaTime &presentationTime,
                                                                       plat::ErrorPtr *error = nullptr);

    static plat::SampleBufferPtr subtractTime(const plat::MediaTime &time, const plat::SampleBufferPtr &buffer,
                                              plat::ErrorPtr *error = nullptr);
    static plat::SampleBufferPtr multiplySampleBuffer(const plat::SampleBufferPtr &buffer, double factor,
                                                      plat::ErrorPtr *error = nullptr);
    static plat::SampleBufferPtr createCopyOf(const plat::SampleBufferPtr &buffer,
                                              const plat::MediaTime &presentationTime,
                                              const plat::MediaTime &decodeTime, plat::ErrorPtr *error = nullptr);
    static plat::SampleBufferPtr createCopyOf(const plat::SampleBufferPtr &buffer, plat::ErrorPtr *error,
                                              const TimingHandler &handler);

    static plat::SampleBufferPtr wrapImageBufferInCMSampleBuffer(const plat::PixelBufferPtr &pixelBuffer,
                                                                 const plat::SampleBuffer::Timing *timing,
                                                                 plat::ErrorPtr *error = nullptr);

    // The planes of an audio sample buffer, pointing into its samples; the
    // sample buffer handed out in `outBlockBuffer` keeps them alive.
    static plat::AudioPlaneList *createAudioBufferListFromCMSampleBuffer(const plat::SampleBufferPtr &buffer,
                                                                         plat::SampleBufferPtr *outBlockBuffer,
                                                                         plat::ErrorPtr *error = nullptr);
    static void freeAudioBufferList(plat::AudioPlaneList *list);

    static bool isVideoSampleBuffer(const plat::SampleBufferPtr &buffer);
    static QString describeSampleBufferShort(const plat::SampleBufferPtr &buffer);
    static QString describeSampleBuffer(const plat::SampleBufferPtr &buffer);
    static QString describeBufferSpecifics(const plat::SampleBufferPtr &buffer, bool shortDescription);
    static QString describeAudioBuffer(const plat::SampleBufferPtr &buffer, bool shortDescription);
    static QString describeVideoBuffer(const plat::SampleBufferPtr &buffer, bool shortDescription);
    static QString typeOfFormatDescription(const plat::FormatDescriptionPtr &format);
};
