#pragma once
// A captured video frame as the frame time organiser reads it: its arrival
// time stamp and, when known, the time it was captured, both in host clock
// ticks (qlx_useconds).
#include <cstdint>

class FrameTimeOrganizerFrame
{
public:
    virtual ~FrameTimeOrganizerFrame() = default;
    virtual std::int64_t timeStamp() const = 0;
    // 0 when the frame carries no capture time.
    virtual std::uint64_t captureTime() const = 0;
};
