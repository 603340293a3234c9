#include "Utilities/Categories/Colorising.h"

#include <QtGui/QPainter>

namespace Colorising {

QImage coloredWith(const QImage &image, const QColor &colour)
{
    if (image.isNull())
        return image;
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(copy.rect(), colour);
    return copy;
}

} // namespace Colorising
