#include "Platform/Display/Screen.h"

namespace plat {

QRectF Screen::convertRectToBacking(const QRectF &localRect) const
{
    const double s = backingScaleFactor;
    return QRectF(localRect.x() * s, localRect.y() * s, localRect.width() * s, localRect.height() * s);
}

QRectF Screen::convertRectFromBacking(const QRectF &localPixelRect) const
{
    const double s = backingScaleFactor;
    return QRectF(localPixelRect.x() / s, localPixelRect.y() / s, localPixelRect.width() / s,
                  localPixelRect.height() / s);
}

} // namespace plat
