#include "QLXShared/Source/Categories/Momento.h"

Momento::~Momento() = default;
