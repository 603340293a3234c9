#include "QLXSharedModern/Keyframing/KeyframeContainer.h"

KeyframeContainer::~KeyframeContainer() = default;
