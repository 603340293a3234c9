#include "Platform/Capture/CaptureTypes.h"

namespace plat {

const QString kCaptureErrorDomain = QStringLiteral("plat.capture");

QString captureMediaTypeName(CaptureMediaType type)
{
    switch (type) {
    case CaptureMediaType::Video: return QStringLiteral("vide");
    case CaptureMediaType::Audio: return QStringLiteral("soun");
    case CaptureMediaType::Muxed: return QStringLiteral("muxx");
    }
    return {};
}

} // namespace plat
