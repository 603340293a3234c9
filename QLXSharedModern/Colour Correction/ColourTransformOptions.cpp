#include "QLXSharedModern/Colour Correction/ColourTransformOptions.h"

#include "Platform/Foundation/Format.h"

QString ColourTransformProfileOptions::description() const
{
    const QString intent = renderingIntent == ColourRenderingIntent::RelativeColorimetric
                               ? QStringLiteral("relativeColorimetric")
                               : QStringLiteral("perceptual");
    const QString tag = transformTag == ColourTransformTag::DeviceToPCS ? QStringLiteral("deviceToPCS")
                                                                        : QStringLiteral("PCSToDevice");
    return plat::format("{profile = %@; renderingIntent = %@; transformTag = %@; blackPointCompensation = %d}",
                        profile ? profile->descriptionString() : QStringLiteral("(null)"), intent, tag,
                        blackPointCompensation ? 1 : 0);
}
