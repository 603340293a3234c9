#include "QLXSharedModern/Keyframing/QLXJSONSerialization.h"

QLXJSONSerialization::~QLXJSONSerialization() = default;
