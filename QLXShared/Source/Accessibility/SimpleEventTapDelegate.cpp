#include "QLXShared/Source/Accessibility/SimpleEventTapDelegate.h"

plat::InputEventPtr SimpleEventTapDelegate::eventTapController(SimpleEventTap *, const plat::InputEventPtr &event,
                                                               std::uint32_t)
{
    return event;
}
