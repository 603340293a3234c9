#pragma once
// Tests of an input event's type, as the live overlays and the recorder ask
// them: each answers whether the event's type number is one of a set.
// Stateless; usable on every thread.
#include "QLXSharedModernExport.h"

#include "Platform/Input/InputEvent.h"

#include <cstdint>

namespace InputEventMetadataHelp {

QLXSHAREDMODERN_EXPORT bool isLeftMouseDownEvent(const plat::InputEvent &event); // 1
QLXSHAREDMODERN_EXPORT bool isLeftMouseUpEvent(const plat::InputEvent &event); // 2
QLXSHAREDMODERN_EXPORT bool isRightMouseDownEvent(const plat::InputEvent &event); // 3
QLXSHAREDMODERN_EXPORT bool isRightMouseUpEvent(const plat::InputEvent &event); // 4
QLXSHAREDMODERN_EXPORT bool isOtherMouseDownEvent(const plat::InputEvent &event); // 25
QLXSHAREDMODERN_EXPORT bool isOtherMouseUpEvent(const plat::InputEvent &event); // 26
QLXSHAREDMODERN_EXPORT bool isAnyLeftMouseButtonEvent(const plat::InputEvent &event); // 1, 2
QLXSHAREDMODERN_EXPORT bool isAnyRightMouseButtonEvent(const plat::InputEvent &event); // 3, 4
QLXSHAREDMODERN_EXPORT bool isAnyOtherMouseButtonEvent(const plat::InputEvent &event); // 25, 26
QLXSHAREDMODERN_EXPORT bool isMouseEvent(const plat::InputEvent &event); // 1-4, 25, 26
QLXSHAREDMODERN_EXPORT bool isMouseDownEvent(const plat::InputEvent &event); // 1, 3, 25
QLXSHAREDMODERN_EXPORT bool isMouseUpEvent(const plat::InputEvent &event); // 2, 4, 26
QLXSHAREDMODERN_EXPORT bool isMouseDraggedEvent(const plat::InputEvent &event); // 6, 7, 27
QLXSHAREDMODERN_EXPORT bool isMouseMovedOrDraggedEvent(const plat::InputEvent &event); // 5, 6, 7, 27
QLXSHAREDMODERN_EXPORT bool isKeydownEvent(const plat::InputEvent &event); // 10
QLXSHAREDMODERN_EXPORT bool isKeyUpEvent(const plat::InputEvent &event); // 11
QLXSHAREDMODERN_EXPORT bool isFlagsChangeEvent(const plat::InputEvent &event); // 12
QLXSHAREDMODERN_EXPORT bool isGesture(const plat::InputEvent &event); // 18-20, 29-31

} // namespace InputEventMetadataHelp
