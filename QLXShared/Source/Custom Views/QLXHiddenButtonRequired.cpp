#include "QLXShared/Source/Custom Views/QLXHiddenButtonRequired.h"

QLXHiddenButtonRequired::~QLXHiddenButtonRequired() = default;
