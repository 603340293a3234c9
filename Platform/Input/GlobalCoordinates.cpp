#include "Platform/Input/GlobalCoordinates.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <cmath>

namespace plat {

QPointF GlobalCoordinates::desktopPointFromRootPixel(QPointF rootPixel, int rootHeightPixels)
{
    const QScreen *primary = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                 ? QGuiApplication::primaryScreen()
                                 : nullptr;
    if (!primary)
        return QPointF(rootPixel.x(), double(rootHeightPixels) - rootPixel.y());

    // Qt keeps a screen's top-left in native pixels and scales its size.
    const double ratio = primary->devicePixelRatio() > 0.0 ? primary->devicePixelRatio() : 1.0;
    const QRect geometry = primary->geometry();
    const double nativeBottom = double(geometry.y()) + std::round(double(geometry.height()) * ratio);
    return QPointF((rootPixel.x() - geometry.x()) / ratio, (nativeBottom - rootPixel.y()) / ratio);
}

} // namespace plat
