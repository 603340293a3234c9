#include "QLXShared/Source/Layers/CGCorners.h"

#include "QLXShared/Source/Layers/LayerFunctions.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Layers/Layer.h"

CGCorners::CGCorners(const QRectF &r)
{
    const QPointF bl(r.x(), r.y());
    const QPointF br(r.x() + r.width(), r.y());
    const QPointF tr(r.x() + r.width(), r.y() + r.height());
    const QPointF tl(r.x(), r.y() + r.height());
    m_points = {bl,
                br,
                tr,
                tl,
                QPointF(bl.x() + (br.x() - bl.x()) / 2, bl.y()),
                QPointF(br.x(), br.y() + (tr.y() - br.y()) / 2),
                QPointF(tl.x() + (tr.x() - tl.x()) / 2, tr.y()),
                QPointF(bl.x(), bl.y() + (tl.y() - bl.y()) / 2)};
}

CGCorners::CGCorners(const CGCorners &other)
{
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_points = other.m_points;
}

CGCorners &CGCorners::operator=(const CGCorners &other)
{
    if (this == &other)
        return *this;
    std::array<QPointF, 8> points;
    {
        std::lock_guard<std::mutex> lock(other.m_mutex);
        points = other.m_points;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_points = points;
    return *this;
}

QPointF CGCorners::point(Corner corner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_points[corner];
}

void CGCorners::convertFromLayer(const plat::Layer *from, const plat::Layer *to)
{
    if (!to)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (QPointF &p : m_points)
        p = to->convertPointFromLayer(p, from);
}

void CGCorners::convertToSuperlayCoords(plat::Layer &layer)
{
    const std::shared_ptr<plat::Layer> root = layer.rootLayer();
    convertFromLayer(&layer, root.get());
}

void CGCorners::integralizeCorners()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (QPointF &p : m_points)
        CGIntegralPoint(&p);
}

void CGCorners::sitOnHalfPixelBoundary()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (QPointF &p : m_points)
        CGSitPointOnHalfPixelBoundary(&p);
}

void CGCorners::sitOnInside()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Corner c : {TopLeft, TopMid, TopRight})
            m_points[c].ry() -= 1;
        for (Corner c : {TopRight, RightMid, BottomRight})
            m_points[c].rx() -= 1;
    }
    integralizeCorners();
}

QString CGCorners::description() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto &p = m_points;
    return plat::format("bl:%1.0fx%1.0f, br: %1.0fx%1.0f, tr: %1.0fx%1.0f, tl: %1.0fx%1.0f", p[BottomLeft].x(),
                        p[BottomLeft].y(), p[BottomRight].x(), p[BottomRight].y(), p[TopRight].x(), p[TopRight].y(),
                        p[TopLeft].x(), p[TopLeft].y());
}
