#include "QLXSharedModern/ZephroGeometry/ZephroPoint.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

const QString ZephroPoint::kClassName = QStringLiteral("ZephroPoint");
const QString ZephroPoint::kPointInPointsKey = QStringLiteral("_pointInPoints");
const QString ZephroPoint::kPointInPixelsKey = QStringLiteral("_pointInPixels");

namespace {

[[maybe_unused]] const bool kZephroPointRegistered = plat::registerArchiveClassWhenLoaded<ZephroPoint>(
    ZephroPoint::kClassName, QStringLiteral("ZephroGeometry"));

const QString kPointInPointsProperty = QStringLiteral("pointInPoints");
const QString kPointInPixelsProperty = QStringLiteral("pointInPixels");

} // namespace

ZephroPoint::ZephroPoint() = default;

ZephroPoint::ZephroPoint(QPointF point, ZephroUnit unit, double backingScale, double recordingScale)
    : ZephroGeometry(recordingScale, backingScale)
{
    if (unit == ZephroUnit::Points) {
        m_pointInPoints = point;
        m_pointInPixels = pointsToPixels(point);
    } else {
        m_pointInPixels = point;
        m_pointInPoints = pixelsToPoints(point);
    }
}

ZephroPoint::~ZephroPoint() = default;

std::shared_ptr<ZephroPoint> ZephroPoint::pointUsingPoints(QPointF points, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroPoint>(points, ZephroUnit::Points, backingScale, recordingScale);
}

std::shared_ptr<ZephroPoint> ZephroPoint::pointUsingPixels(QPointF pixels, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroPoint>(pixels, ZephroUnit::Pixels, backingScale, recordingScale);
}

std::shared_ptr<ZephroGeometry> ZephroPoint::copyGeometry() const
{
    auto copy = std::make_shared<ZephroPoint>();
    copyPointInto(*copy);
    return copy;
}

void ZephroPoint::copyPointInto(ZephroPoint &copy) const
{
    copyScalesInto(copy);
    copy.m_pointInPoints = m_pointInPoints;
    copy.m_pointInPixels = m_pointInPixels;
}

std::shared_ptr<ZephroPoint> ZephroPoint::copy() const { return std::static_pointer_cast<ZephroPoint>(copyGeometry()); }

QPointF ZephroPoint::pixelsToPoints(QPointF pixels) const
{
    const double scale = pointsToPixelsScale();
    return QPointF(pixels.x() / scale, pixels.y() / scale);
}

QPointF ZephroPoint::pointsToPixels(QPointF points) const
{
    const double scale = pointsToPixelsScale();
    return QPointF(points.x() * scale, points.y() * scale);
}

std::shared_ptr<ZephroPoint> ZephroPoint::roundWidthToMultipleOf32() const
{
    auto rounded = copy();
    rounded->m_pointInPixels = Utils::roundWithOfPointUpToMultipleOf32(m_pointInPixels);
    rounded->m_pointInPoints = rounded->pixelsToPoints(rounded->m_pointInPixels);
    return rounded;
}

std::shared_ptr<ZephroPoint> ZephroPoint::integralize(AlignmentOptions) const
{
    auto integral = copy();
    integral->m_pointInPoints = QPointF(zephro_detail::truncateThroughInt32(m_pointInPoints.x()),
                                        zephro_detail::truncateThroughInt32(m_pointInPoints.y()));
    integral->m_pointInPixels = integral->pointsToPixels(integral->m_pointInPoints);
    return integral;
}

std::shared_ptr<ZephroGeometry> ZephroPoint::roundGeometryWidthToMultipleOf32() const
{
    return roundWidthToMultipleOf32();
}

std::shared_ptr<ZephroGeometry> ZephroPoint::integralizeGeometry(AlignmentOptions options) const
{
    return integralize(options);
}

bool ZephroPoint::isEqualToSameClass(const ZephroGeometry &other) const
{
    return isEqualToPoint(static_cast<const ZephroPoint *>(&other));
}

bool ZephroPoint::isEqualToPoint(const ZephroPoint *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this) || !isEqualToGeometry(*other))
        return false;
    return m_pointInPoints.x() == other->m_pointInPoints.x() && m_pointInPoints.y() == other->m_pointInPoints.y()
           && m_pointInPixels.x() == other->m_pointInPixels.x() && m_pointInPixels.y() == other->m_pointInPixels.y();
}

std::uint64_t ZephroPoint::hash() const
{
    std::uint64_t h = ZephroGeometry::hash();
    for (const double value : {m_pointInPoints.x(), m_pointInPoints.y(), m_pointInPixels.x(), m_pointInPixels.y()})
        h = h * 31u + zephro_detail::hashDouble(value);
    return h;
}

QString ZephroPoint::description() const
{
    return geometryDescriptionWith(plat::format("pointInPoints.x=%f", m_pointInPoints.x())
                                   + plat::format(", pointInPoints.y=%f", m_pointInPoints.y())
                                   + plat::format(", pointInPixels.x=%f", m_pointInPixels.x())
                                   + plat::format(", pointInPixels.y=%f", m_pointInPixels.y()));
}

void ZephroPoint::setPointInPoints(QPointF point)
{
    willChange(kPointInPointsProperty);
    m_pointInPoints = point;
    didChange(kPointInPointsProperty);
}

void ZephroPoint::setPointInPixels(QPointF point)
{
    willChange(kPointInPixelsProperty);
    m_pointInPixels = point;
    didChange(kPointInPixelsProperty);
}

void ZephroPoint::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    ZephroGeometry::encodeWithCoder(coder);
    coder.encodePoint(m_pointInPoints, kPointInPointsKey);
    coder.encodePoint(m_pointInPixels, kPointInPixelsKey);
}

bool ZephroPoint::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!ZephroGeometry::initWithCoder(coder))
        return false;
    m_pointInPoints = coder.decodePoint(kPointInPointsKey);
    m_pointInPixels = coder.decodePoint(kPointInPixelsKey);
    return true;
}

QString ZephroPoint::className() const { return kClassName; }

const plat::PropertyTable *ZephroPoint::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t(ZephroGeometry::staticPropertyTable());
        t.add(kPointInPointsProperty, &ZephroPoint::pointInPoints, &ZephroPoint::setPointInPoints)
            .add(kPointInPixelsProperty, &ZephroPoint::pointInPixels, &ZephroPoint::setPointInPixels);
        return t;
    }();
    return &table;
}
