#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroPropertyNamesPrivate.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include <algorithm>
#include <cmath>

const QString ZephroRect::kClassName = QStringLiteral("ZephroRect");
const QString ZephroRect::kOriginKey = QStringLiteral("_origin");
const QString ZephroRect::kSizeKey = QStringLiteral("_size");

namespace {

using namespace zephro_properties;

[[maybe_unused]] const bool kZephroRectRegistered = plat::registerArchiveClassWhenLoaded<ZephroRect>(
    ZephroRect::kClassName, QStringLiteral("ZephroGeometry"));

const QString kOriginProperty = QStringLiteral("origin");
const QString kSizeProperty = QStringLiteral("size");
const QString kOriginInPointsProperty = QStringLiteral("originInPoints");
const QString kOriginInPixelsProperty = QStringLiteral("originInPixels");
const QString kRectInPointsProperty = QStringLiteral("rectInPoints");
const QString kRectInPixelsProperty = QStringLiteral("rectInPixels");

} // namespace

ZephroRect::ZephroRect()
    : m_origin(std::make_shared<ZephroPoint>())
    , m_size(std::make_shared<ZephroSize>())
{}

ZephroRect::ZephroRect(QPointF origin, QSizeF size, ZephroUnit unit, double backingScale, double recordingScale)
    : ZephroGeometry(recordingScale, backingScale)
{
    if (unit == ZephroUnit::Points) {
        m_origin = ZephroPoint::pointUsingPoints(origin, backingScale, recordingScale);
        m_size = ZephroSize::sizeWithPoints(size, backingScale, recordingScale);
    } else {
        m_origin = ZephroPoint::pointUsingPixels(origin, backingScale, recordingScale);
        m_size = ZephroSize::sizeWithPixels(size, backingScale, recordingScale);
    }
}

ZephroRect::~ZephroRect() = default;

std::shared_ptr<ZephroRect> ZephroRect::rectWithPoints(const QRectF &points, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroRect>(points.topLeft(), points.size(), ZephroUnit::Points, backingScale,
                                        recordingScale);
}

std::shared_ptr<ZephroRect> ZephroRect::rectWithPixels(const QRectF &pixels, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroRect>(pixels.topLeft(), pixels.size(), ZephroUnit::Pixels, backingScale,
                                        recordingScale);
}

std::shared_ptr<ZephroGeometry> ZephroRect::copyGeometry() const
{
    auto copy = std::make_shared<ZephroRect>();
    copyScalesInto(*copy);
    copy->m_origin = origin()->copy();
    copy->m_size = size()->copy();
    return copy;
}

std::shared_ptr<ZephroRect> ZephroRect::copy() const { return std::static_pointer_cast<ZephroRect>(copyGeometry()); }

std::shared_ptr<ZephroRect> ZephroRect::roundWidthToMultipleOf32() const
{
    auto rounded = copy();
    rounded->m_size = size()->roundWidthToMultipleOf32();
    return rounded;
}

std::shared_ptr<ZephroRect> ZephroRect::integralize(AlignmentOptions options) const
{
    auto integral = copy();
    const QRectF aligned = integralRectWithOptions(rectInPoints(), options);
    integral->m_size = ZephroSize::sizeWithPoints(aligned.size(), backingScale(), recordingScale());
    return integral;
}

std::shared_ptr<ZephroRect> ZephroRect::reduceBy(double f) const
{
    const double limited = std::isnan(f) ? 1.0 : std::clamp(f, 0.0, 1.0);
    const double keep = 1.0 - limited;
    const QRectF pixels = rectInPixels();
    return rectWithPixels(QRectF(pixels.x() * keep, pixels.y() * keep, pixels.width() * keep, pixels.height() * keep),
                          backingScale(), recordingScale());
}

std::shared_ptr<ZephroPoint> ZephroRect::origin() const
{
    std::lock_guard lock(m_mutex);
    return m_origin;
}

std::shared_ptr<ZephroPoint> ZephroRect::zeroOrigin() const
{
    return ZephroPoint::pointUsingPoints(QPointF(0, 0), backingScale(), recordingScale());
}

std::shared_ptr<ZephroSize> ZephroRect::zeroSizePart() const
{
    return ZephroSize::sizeWithPoints(QSizeF(0, 0), backingScale(), recordingScale());
}

void ZephroRect::setOrigin(std::shared_ptr<ZephroPoint> origin)
{
    if (!origin)
        origin = zeroOrigin();
    willChange(kOriginProperty);
    {
        std::lock_guard lock(m_mutex);
        m_origin = std::move(origin);
    }
    didChange(kOriginProperty);
}

std::shared_ptr<ZephroSize> ZephroRect::size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

void ZephroRect::setSize(std::shared_ptr<ZephroSize> size)
{
    if (!size)
        size = zeroSizePart();
    willChange(kSizeProperty);
    {
        std::lock_guard lock(m_mutex);
        m_size = std::move(size);
    }
    didChange(kSizeProperty);
}

void ZephroRect::replaceParts(std::shared_ptr<ZephroPoint> origin, std::shared_ptr<ZephroSize> size,
                              const QString &announcedKey)
{
    willChange(announcedKey);
    {
        std::lock_guard lock(m_mutex);
        if (origin)
            m_origin = std::move(origin);
        if (size)
            m_size = std::move(size);
    }
    didChange(announcedKey);
}

QPointF ZephroRect::originInPoints() const { return origin()->pointInPoints(); }

QPointF ZephroRect::originInPixels() const { return origin()->pointInPixels(); }

QSizeF ZephroRect::sizeInPoints() const { return size()->sizeInPoints(); }

QSizeF ZephroRect::sizeInPixels() const { return size()->sizeInPixels(); }

QRectF ZephroRect::rectInPoints() const { return QRectF(originInPoints(), sizeInPoints()); }

QRectF ZephroRect::rectInPixels() const { return QRectF(originInPixels(), sizeInPixels()); }

double ZephroRect::aspectRatio() const
{
    const QSizeF points = sizeInPoints();
    return points.width() / points.height();
}

void ZephroRect::setRectInPoints(const QRectF &points)
{
    replaceParts(ZephroPoint::pointUsingPoints(points.topLeft(), backingScale(), recordingScale()),
                 ZephroSize::sizeWithPoints(points.size(), backingScale(), recordingScale()), kRectInPointsProperty);
}

void ZephroRect::setRectInPixels(const QRectF &pixels)
{
    replaceParts(ZephroPoint::pointUsingPixels(pixels.topLeft(), backingScale(), recordingScale()),
                 ZephroSize::sizeWithPixels(pixels.size(), backingScale(), recordingScale()), kRectInPixelsProperty);
}

void ZephroRect::setSizeInPoints(QSizeF points)
{
    replaceParts(nullptr, ZephroSize::sizeWithPoints(points, backingScale(), recordingScale()), kSizeInPointsProperty);
}

void ZephroRect::setSizeInPixels(QSizeF pixels)
{
    replaceParts(nullptr, ZephroSize::sizeWithPixels(pixels, backingScale(), recordingScale()), kSizeInPixelsProperty);
}

void ZephroRect::setOriginInPixels(QPointF pixels)
{
    replaceParts(ZephroPoint::pointUsingPixels(pixels, backingScale(), recordingScale()), nullptr,
                 kOriginInPixelsProperty);
}

double ZephroRect::backingScale() const { return size()->backingScale(); }

void ZephroRect::setBackingScale(double backingScale)
{
    if (!isUsableScale(backingScale)) {
        ZephroGeometry::setBackingScale(backingScale); // refuses and logs
        return;
    }
    willChange(kBackingScaleProperty);
    storeBackingScale(backingScale);
    size()->setBackingScale(backingScale);
    origin()->setBackingScale(backingScale);
    didChange(kBackingScaleProperty);
}

bool ZephroRect::isEqualToSameClass(const ZephroGeometry &other) const
{
    return isEqualToRect(static_cast<const ZephroRect *>(&other));
}

bool ZephroRect::isEqualToRect(const ZephroRect *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this) || !isEqualToGeometry(*other))
        return false;
    const auto myOrigin = origin();
    const auto otherOrigin = other->origin();
    const auto mySize = size();
    const auto otherSize = other->size();
    return (myOrigin == otherOrigin || myOrigin->isEqualToPoint(otherOrigin.get()))
           && (mySize == otherSize || mySize->isEqualToSize(otherSize.get()));
}

std::uint64_t ZephroRect::hash() const
{
    return (ZephroGeometry::hash() * 31u + origin()->hash()) * 31u + size()->hash();
}

QString ZephroRect::description() const
{
    const QRectF points = rectInPoints();
    const QRectF pixels = rectInPixels();
    const QString text = plat::format(" points: {%.0f,%.0f %.0f,%.0f}", points.x(), points.y(), points.width(),
                                      points.height())
                         + plat::format(", pixels: {%.0f,%.0f %.0f,%.0f}", pixels.x(), pixels.y(), pixels.width(),
                                        pixels.height())
                         + plat::format(", back.scale=%0.2f, rec.scale=%0.2f", backingScale(), recordingScale());
    return plat::format("<%@: %@>", className(), text);
}

std::shared_ptr<ZephroGeometry> ZephroRect::roundGeometryWidthToMultipleOf32() const
{
    return roundWidthToMultipleOf32();
}

std::shared_ptr<ZephroGeometry> ZephroRect::integralizeGeometry(AlignmentOptions options) const
{
    return integralize(options);
}

void ZephroRect::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    ZephroGeometry::encodeWithCoder(coder);
    coder.encodeObject(origin(), kOriginKey);
    coder.encodeObject(size(), kSizeKey);
}

bool ZephroRect::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!ZephroGeometry::initWithCoder(coder))
        return false;
    auto origin = coder.decodeObjectOfClass<ZephroPoint>(kOriginKey);
    auto size = coder.decodeObjectOfClass<ZephroSize>(kSizeKey);
    if (!size) {
        size = std::make_shared<ZephroSize>();
        size->setBackingScale(ZephroGeometry::backingScale());
        size->setRecordingScale(recordingScale());
    }
    if (!origin) {
        origin = std::make_shared<ZephroPoint>();
        origin->setBackingScale(size->backingScale());
        origin->setRecordingScale(recordingScale());
    }
    std::lock_guard lock(m_mutex);
    m_origin = std::move(origin);
    m_size = std::move(size);
    return true;
}

QString ZephroRect::className() const { return kClassName; }

const plat::PropertyTable *ZephroRect::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t(ZephroGeometry::staticPropertyTable());
        t.add(kOriginProperty, &ZephroRect::origin, &ZephroRect::setOrigin)
            .add(kSizeProperty, &ZephroRect::size, &ZephroRect::setSize)
            .add(kOriginInPointsProperty, &ZephroRect::originInPoints)
            .add(kOriginInPixelsProperty, &ZephroRect::originInPixels, &ZephroRect::setOriginInPixels)
            .add(kSizeInPointsProperty, &ZephroRect::sizeInPoints, &ZephroRect::setSizeInPoints)
            .add(kSizeInPixelsProperty, &ZephroRect::sizeInPixels, &ZephroRect::setSizeInPixels)
            .add(kRectInPointsProperty, &ZephroRect::rectInPoints, &ZephroRect::setRectInPoints)
            .add(kRectInPixelsProperty, &ZephroRect::rectInPixels, &ZephroRect::setRectInPixels)
            .add(QStringLiteral("aspectRatio"), &ZephroRect::aspectRatio)
            .dependsOn(kSizeInPixelsProperty, {kSizeInPointsProperty, kBackingScaleProperty})
            .dependsOn(kRectInPixelsProperty, {kRectInPointsProperty, kBackingScaleProperty})
            .dependsOn(kOriginInPixelsProperty, {kOriginInPointsProperty, kBackingScaleProperty});
        return t;
    }();
    return &table;
}
