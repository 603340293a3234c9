#include "QLXShared/Source/Compositing/QLXColorSpaces.h"

#include "QLXShared/Source/Video/DisplaysProvider.h"

ICCProfileRef QLXColorSpaces::genericColorSpace() { return ICCProfile::createSRGB(); }

ICCProfileRef QLXColorSpaces::currentColorSpace() { return genericColorSpace(); }

void QLXColorSpaces::releaseColorSpace(ICCProfileRef &colorSpace) { colorSpace.reset(); }

ICCProfileRef QLXColorSpaces::systemProfile()
{
    return ICCProfile::createWithDisplayID(DisplaysProvider::defaultProvider()->primaryDisplay());
}

QString QLXColorSpaces::cmProfileDescription(const ICCProfileRef &profile)
{
    return profile ? profile->copyDescriptionString() : QString();
}
