#include "QLXShared/Source/Layers/TransformProps.h"

#include <cmath>

TransformProps::TransformProps()
    : m_sx(std::nextafter(1.0f, 2.0f))
{}
