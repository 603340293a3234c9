#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"

QLXDefaults::~QLXDefaults() = default;
