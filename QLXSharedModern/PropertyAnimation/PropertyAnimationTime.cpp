#include "QLXSharedModern/PropertyAnimation/PropertyAnimationTime.h"

PropertyAnimationTime::~PropertyAnimationTime() = default;
