#pragma once
// What an input runs while its session runs: a source of sample buffers
// (a screen grabber, a microphone stream, a synthetic device) that hands
// every buffer to a sink on the source's own thread.
//
// Threads: start() and stop() are called by the session's run lock owner;
// after stop() returns the sink is not called again. Sinks are called on the
// source's thread (never an audio callback thread) and must not block long.
#include "Platform/Capture/CaptureConnection.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <cstdint>
#include <memory>

namespace plat {

class CaptureSourceSinkPrivate
{
public:
    virtual ~CaptureSourceSinkPrivate() = default;
    virtual void sourceDidCapture(const SampleBufferPtr &sample) = 0;
    // A buffer the source could not produce in time (a missed grab).
    virtual void sourceDidMiss(std::uint64_t hostTime) = 0;
    // Sound the source lost (`frames` frames, by cause) before it could hand
    // it on; the buffers after it keep their capture times.
    virtual void sourceDidLose(CaptureLossCause cause, std::uint64_t frames) = 0;
    // The device went away while the source ran; the source delivers nothing
    // more.
    virtual void sourceDidLoseDevice() = 0;
};

// What the session asks of a video source: the pixel format its connected
// output wants (BGRA, BGRX or 4:2:0 video range; 0: any, and a screen gives
// BGRX).
struct CaptureSourceRequestPrivate
{
    std::uint32_t pixelFormat = 0;
};

class CaptureSourcePrivate
{
public:
    virtual ~CaptureSourcePrivate() = default;
    virtual bool start(CaptureSourceSinkPrivate *sink, const CaptureSourceRequestPrivate &request, ErrorPtr *error) = 0;
    virtual void stop() = 0;
};

} // namespace plat
