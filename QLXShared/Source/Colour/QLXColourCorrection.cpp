#include "QLXShared/Source/Colour/QLXColourCorrection.h"

#include "Platform/Display/DisplayIdentity.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/QLXColourMethodsImpl.h"

QLXColourMethods *QLXColourCorrection::defaultInstanceForMainDisplay()
{
    return QLXColourMethodsImpl::defaultInstance(plat::DisplayIdentity::mainDisplayID());
}
