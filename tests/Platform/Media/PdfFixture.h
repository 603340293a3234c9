#pragma once
// PDF documents drawn with Qt for the tests of page pictures: one page of a
// chosen size in points, red in its top-left quarter, blue in its
// bottom-right quarter, nothing (paper) elsewhere.
#include <QtCore/QMarginsF>
#include <QtCore/QString>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

namespace pdffixtures {

inline bool writeQuartersPdf(const QString &path, const QSizeF &points)
{
    QPdfWriter writer(path);
    writer.setResolution(72); // one painter unit a point
    if (!writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0), QPageLayout::Point)))
        return false;
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const double w = points.width() / 2;
    const double h = points.height() / 2;
    painter.fillRect(QRectF(0, 0, w, h), Qt::red);
    painter.fillRect(QRectF(w, h, w, h), Qt::blue);
    return painter.end();
}

} // namespace pdffixtures
