#include "QLXSharedModern/MetadataRecorder/InputEventMetadataHelp.h"

#include <initializer_list>

namespace InputEventMetadataHelp {

namespace {
bool metadataHelpTypeIsOneOf(const plat::InputEvent &event, std::initializer_list<std::uint32_t> types)
{
    const auto type = static_cast<std::uint32_t>(event.type);
    for (const std::uint32_t candidate : types) {
        if (type == candidate)
            return true;
    }
    return false;
}
} // namespace

bool isLeftMouseDownEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {1}); }
bool isLeftMouseUpEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {2}); }
bool isRightMouseDownEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {3}); }
bool isRightMouseUpEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {4}); }
bool isOtherMouseDownEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {25}); }
bool isOtherMouseUpEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {26}); }
bool isAnyLeftMouseButtonEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {1, 2}); }
bool isAnyRightMouseButtonEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {3, 4}); }
bool isAnyOtherMouseButtonEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {25, 26}); }

bool isMouseEvent(const plat::InputEvent &event)
{
    return isAnyLeftMouseButtonEvent(event) || isAnyRightMouseButtonEvent(event) || isAnyOtherMouseButtonEvent(event);
}

bool isMouseDownEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {1, 3, 25}); }
bool isMouseUpEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {2, 4, 26}); }
bool isMouseDraggedEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {6, 7, 27}); }

bool isMouseMovedOrDraggedEvent(const plat::InputEvent &event)
{
    return metadataHelpTypeIsOneOf(event, {5}) || isMouseDraggedEvent(event);
}

bool isKeydownEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {10}); }
bool isKeyUpEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {11}); }
bool isFlagsChangeEvent(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {12}); }
bool isGesture(const plat::InputEvent &event) { return metadataHelpTypeIsOneOf(event, {18, 19, 20, 29, 30, 31}); }

} // namespace InputEventMetadataHelp
