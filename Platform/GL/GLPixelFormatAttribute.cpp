#include "Platform/GL/GLPixelFormatAttribute.h"

namespace plat {

bool glAttributeTakesValue(GLAttribute attribute)
{
    switch (attribute) {
    case GLAttribute::AuxBuffers:
    case GLAttribute::ColorSize:
    case GLAttribute::AlphaSize:
    case GLAttribute::DepthSize:
    case GLAttribute::StencilSize:
    case GLAttribute::AccumSize:
    case GLAttribute::SampleBuffers:
    case GLAttribute::Samples:
    case GLAttribute::DisplayMask:
    case GLAttribute::VirtualScreenCount: return true;
    default: return false;
    }
}

bool isKnownGLAttribute(std::int32_t number)
{
    switch (GLAttribute(number)) {
    case GLAttribute::AllRenderers:
    case GLAttribute::TripleBuffer:
    case GLAttribute::DoubleBuffer:
    case GLAttribute::Stereo:
    case GLAttribute::AuxBuffers:
    case GLAttribute::ColorSize:
    case GLAttribute::AlphaSize:
    case GLAttribute::DepthSize:
    case GLAttribute::StencilSize:
    case GLAttribute::AccumSize:
    case GLAttribute::MinimumPolicy:
    case GLAttribute::MaximumPolicy:
    case GLAttribute::FullScreen:
    case GLAttribute::SampleBuffers:
    case GLAttribute::Samples:
    case GLAttribute::AuxDepthStencil:
    case GLAttribute::ColorFloat:
    case GLAttribute::Multisample:
    case GLAttribute::Supersample:
    case GLAttribute::SampleAlpha:
    case GLAttribute::SingleRenderer:
    case GLAttribute::NoRecovery:
    case GLAttribute::Accelerated:
    case GLAttribute::ClosestPolicy:
    case GLAttribute::BackingStore:
    case GLAttribute::Window:
    case GLAttribute::Compliant:
    case GLAttribute::DisplayMask:
    case GLAttribute::PixelBuffer:
    case GLAttribute::VirtualScreenCount: return true;
    }
    return false;
}

} // namespace plat
