#pragma once
// Recorded input for the visualisation tests, made the way the recorder
// makes it: tapped events turned into records, and whole recorders that
// went through their own archive.
#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"
#include "QLXSharedModern/MetadataRecorder/MetadataRecorderEvent.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Input/InputEvent.h"
#include "Platform/Input/InputEventType.h"
#include "Platform/Input/ModifierFlags.h"

#include <memory>

namespace visualization_test {

inline plat::InputEvent inputEvent(plat::InputEventType type, double seconds, std::int64_t keyCode = 0,
                                   std::uint64_t flags = 0, const char *characters = nullptr)
{
    plat::InputEvent event;
    event.type = type;
    event.timestamp = plat::HostClock::fromSeconds(seconds);
    event.location = QPointF(100 + seconds, 200);
    event.modifierFlags = flags & plat::ModifierFlags::kDeviceIndependentMask;
    event.eventFlags = flags;
    event.keyCode = keyCode;
    event.clickCount = 1;
    if (characters)
        event.charactersIgnoringModifiers = QString::fromUtf8(characters);
    return event;
}

inline MetadataRecorderEventPtr record(const plat::InputEvent &event)
{
    return MetadataRecorderEvent::recorderEventFromInputEvent(event);
}

inline MetadataRecorderEventPtr keyDown(const char *characters, double seconds, std::int64_t keyCode = 0,
                                        std::uint64_t flags = 0)
{
    return record(inputEvent(plat::InputEventType::KeyDown, seconds, keyCode, flags, characters));
}

inline MetadataRecorderEventPtr keyUp(const char *characters, double seconds, std::int64_t keyCode = 0)
{
    return record(inputEvent(plat::InputEventType::KeyUp, seconds, keyCode, 0, characters));
}

inline MetadataRecorderEventPtr flagsChanged(std::uint64_t flags, double seconds)
{
    return record(inputEvent(plat::InputEventType::FlagsChanged, seconds, 0, flags));
}

// A recorder that recorded the events (times are seconds after its start)
// and then went through its archive, as a screen recording's side file does.
inline MetadataRecorderPtr archivedRecorder(const std::vector<plat::InputEvent> &eventsAfterStart)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = QRectF(0, 0, 1440, 900);
    screen->backingScaleFactor = 1.0;
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->beginRecording(screen, 1.0, QRectF(), false);
    const double start = recorder->startTimeOfRecording();
    for (plat::InputEvent event : eventsAfterStart) {
        event.timestamp = plat::HostClock::fromSeconds(start + plat::HostClock::toSeconds(event.timestamp));
        recorder->recordEvent(std::make_shared<const plat::InputEvent>(event));
    }
    recorder->endRecording();
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(recorder);
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<MetadataRecorder>(data);
}

} // namespace visualization_test
