#pragma once
// Receives the events of a SimpleEventTap.
#include "QLXSharedExport.h"

#include "Platform/Input/InputEvent.h"

#include <cstdint>

class SimpleEventTap;

class QLXSHARED_EXPORT SimpleEventTapDelegate
{
public:
    virtual ~SimpleEventTapDelegate() = default;

    // One tapped event, on the main thread, in the order the events happened;
    // eventType is the event's type number. Return quickly: a slow answer
    // makes the tap time out (it then starts again, losing the events of the
    // stall). The answer goes back to the tap, which only listens and
    // ignores it; the default answers the event itself.
    virtual plat::InputEventPtr eventTapController(SimpleEventTap *tap, const plat::InputEventPtr &event,
                                                   std::uint32_t eventType);
};
