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

#include <gtest/gtest.h>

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

// A drawn colour, give or take the smoothing of edges and colour rounding.
inline void expectColourNear(const QImage &image, QPoint at, QColor expected)
{
    SCOPED_TRACE(testing::Message() << "at " << at.x() << "," << at.y());
    const QColor seen = image.pixelColor(at);
    EXPECT_NEAR(seen.red(), expected.red(), 10);
    EXPECT_NEAR(seen.green(), expected.green(), 10);
    EXPECT_NEAR(seen.blue(), expected.blue(), 10);
    EXPECT_EQ(seen.alpha(), 255);
}

// The middle of each quarter of a picture of the page above.
inline void expectQuarters(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    expectColourNear(image, {w / 4, h / 4}, Qt::red);
    expectColourNear(image, {3 * w / 4, 3 * h / 4}, Qt::blue);
    expectColourNear(image, {3 * w / 4, h / 4}, Qt::white);
    expectColourNear(image, {w / 4, 3 * h / 4}, Qt::white);
}

} // namespace pdffixtures
