#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"
#include "QLXSharedModern/ZephroGeometry/ZephroPropertyNamesPrivate.h"

#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/GeometryFunctions.h"
#include "QLXShared/Source/Utils/Utils.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include <cmath>

const QString ZephroSize::kClassName = QStringLiteral("ZephroSize");
const QString ZephroSize::kLabelKey = QStringLiteral("_label");
const QString ZephroSize::kSizeInPointsKey = QStringLiteral("_sizeInPoints");
const QString ZephroSize::kSizeInPixelsKey = QStringLiteral("_sizeInPixels");

namespace {

using namespace zephro_properties;

[[maybe_unused]] const bool kZephroSizeRegistered = plat::registerArchiveClassWhenLoaded<ZephroSize>(
    ZephroSize::kClassName, QStringLiteral("ZephroGeometry"));

const QString kLabelProperty = QStringLiteral("label");
const QString kLabelPostfixProperty = QStringLiteral("labelPostfix");

// A size of the archive; 0 x 0 when the key is absent.
QSizeF decodedSize(plat::KeyedUnarchiver &coder, const QString &key)
{
    return coder.containsValueForKey(key) ? coder.decodeSize(key) : QSizeF(0, 0);
}

int wholeLabelNumber(double value) { return static_cast<int>(zephro_detail::truncateThroughInt32(value)); }

} // namespace

ZephroSize::ZephroSize() = default;

ZephroSize::ZephroSize(const QString &labelPrefix, QSizeF size, ZephroUnit unit, double backingScale,
                       double recordingScale)
    : ZephroGeometry(recordingScale, backingScale)
{
    const QSizeF given = floorSize(size);
    if (unit == ZephroUnit::Points)
        storeUnits(given, pointsToPixels(given));
    else
        storeUnits(pixelsToPoints(given), given);
    makeLabel(labelPrefix);
}

ZephroSize::~ZephroSize() = default;

void ZephroSize::storeUnits(QSizeF points, QSizeF pixels)
{
    std::lock_guard lock(m_mutex);
    m_sizeInPoints = points;
    m_sizeInPixels = pixels;
}

void ZephroSize::makeLabel(const QString &prefix)
{
    const QSizeF points = sizeInPoints();
    const QString text = (points.width() >= 0 && points.height() >= 0) ? plat::format(
                             "%@%d x %d", prefix, wholeLabelNumber(points.width()), wholeLabelNumber(points.height()))
                                                                       : prefix;
    std::lock_guard lock(m_mutex);
    m_label = text;
    m_labelPostfix = QString(QLatin1String(""));
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithPoints(QSizeF points, QSizeF pixels)
{
    auto size = std::make_shared<ZephroSize>(QString(), points, ZephroUnit::Points, 1.0, 1.0);
    size->storeUnits(size->sizeInPoints(), pixels);
    const double ratio = pixels.width() / size->sizeInPoints().width();
    if (isUsableScale(ratio))
        size->setRecordingScale(ratio);
    else
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "No recording scale from %f pixels over %f points; keeping 1",
               pixels.width(), size->sizeInPoints().width());
    return size;
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithPixels(QSizeF pixels, double backingScale)
{
    return sizeWithPixels(pixels, backingScale, 1.0);
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithPoints(QSizeF points, double backingScale)
{
    return sizeWithPoints(points, backingScale, 1.0);
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithPoints(QSizeF points, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroSize>(QString(), points, ZephroUnit::Points, backingScale, recordingScale);
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithPixels(QSizeF pixels, double backingScale, double recordingScale)
{
    return std::make_shared<ZephroSize>(QString(), pixels, ZephroUnit::Pixels, backingScale, recordingScale);
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithLabel(const QString &labelPrefix, QSizeF points, double backingScale)
{
    return sizeWithLabel(labelPrefix, points, backingScale, 1.0);
}

std::shared_ptr<ZephroSize> ZephroSize::sizeWithLabel(const QString &labelPrefix, QSizeF points, double backingScale,
                                                      double recordingScale)
{
    return std::make_shared<ZephroSize>(labelPrefix, points, ZephroUnit::Points, backingScale, recordingScale);
}

std::shared_ptr<ZephroSize> ZephroSize::zeroSize() { return sizeWithPixels(QSizeF(0, 0), 1.0, 1.0); }

std::shared_ptr<ZephroGeometry> ZephroSize::copyGeometry() const
{
    auto copy = std::make_shared<ZephroSize>();
    copySizeInto(*copy);
    return copy;
}

void ZephroSize::copySizeInto(ZephroSize &copy) const
{
    copyScalesInto(copy);
    std::scoped_lock lock(m_mutex, copy.m_mutex);
    copy.m_label = m_label;
    copy.m_labelPostfix = QString(QLatin1String(""));
    copy.m_sizeInPoints = m_sizeInPoints;
    copy.m_sizeInPixels = m_sizeInPixels;
}

std::shared_ptr<ZephroSize> ZephroSize::copy() const { return std::static_pointer_cast<ZephroSize>(copyGeometry()); }

QSizeF ZephroSize::pixelsToPoints(QSizeF pixels) const
{
    const double scale = pointsToPixelsScale();
    return QSizeF(pixels.width() / scale, pixels.height() / scale);
}

QSizeF ZephroSize::pointsToPixels(QSizeF points) const
{
    const double scale = pointsToPixelsScale();
    return QSizeF(points.width() * scale, points.height() * scale);
}

QSizeF ZephroSize::floorSize(QSizeF size)
{
    return QSizeF(zephro_detail::truncateThroughInt32(size.width()),
                  zephro_detail::truncateThroughInt32(size.height()));
}

void ZephroSize::multiplyBy(double x, double y)
{
    const QSizeF pixels = sizeInPixels();
    const QSizeF multiplied(pixels.width() * x, pixels.height() * y);
    setSizeInPixels(multiplied);
    setSizeInPoints(pixelsToPoints(multiplied));
}

void ZephroSize::takeValuesFrom(const ZephroSize &other)
{
    if (&other == this)
        return;
    setSizeInPoints(other.sizeInPoints());
    setSizeInPixels(other.sizeInPixels());
    setRecordingScale(other.recordingScale());
    setBackingScale(other.backingScale());
    setLabel(other.label());
}

double ZephroSize::areaInPoints() const
{
    const QSizeF points = sizeInPoints();
    return points.width() * points.height();
}

QString ZephroSize::labelIncludingPostfix() const { return plat::format("%@ %@", label(), labelPostfix()); }

bool ZephroSize::isEmpty() const
{
    const QSizeF pixels = sizeInPixels();
    return pixels.width() <= 0 || pixels.height() <= 0;
}

bool ZephroSize::isEqualInPixels(QSizeF pixels) const
{
    return NSSizeEqualWithTolerance(floorSize(pixels), floorSize(sizeInPixels()), 1.0f);
}

bool ZephroSize::isEqualInPoints(QSizeF points) const
{
    return NSSizeEqualWithTolerance(floorSize(points), floorSize(sizeInPoints()), 1.0f);
}

int ZephroSize::compare(const ZephroGeometry *other) const
{
    const auto *size = dynamic_cast<const ZephroSize *>(other);
    if (!size)
        return -1;
    const double mine = areaInPoints();
    const double theirs = size->areaInPoints();
    if (mine < theirs)
        return -1;
    return mine > theirs ? 1 : 0;
}

std::shared_ptr<ZephroSize> ZephroSize::roundWidthToMultipleOf32() const
{
    auto rounded = copy();
    const QSizeF pixels = Utils::roundSizeWidthUpToMultipleOf32(sizeInPixels());
    rounded->storeUnits(rounded->pixelsToPoints(pixels), pixels);
    return rounded;
}

std::shared_ptr<ZephroSize> ZephroSize::integralize(AlignmentOptions) const
{
    auto integral = copy();
    const QSizeF points = floorSize(sizeInPoints());
    integral->storeUnits(points, integral->pointsToPixels(points));
    return integral;
}

std::shared_ptr<ZephroRect> ZephroSize::asRectWithZeroOrigin() const
{
    return ZephroRect::rectWithPoints(QRectF(QPointF(0, 0), sizeInPoints()), backingScale(), recordingScale());
}

std::shared_ptr<ZephroGeometry> ZephroSize::roundGeometryWidthToMultipleOf32() const
{
    return roundWidthToMultipleOf32();
}

std::shared_ptr<ZephroGeometry> ZephroSize::integralizeGeometry(AlignmentOptions options) const
{
    return integralize(options);
}

bool ZephroSize::isEqualToSameClass(const ZephroGeometry &other) const
{
    return isEqualToSize(static_cast<const ZephroSize *>(&other));
}

bool ZephroSize::isEqualToSize(const ZephroSize *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this) || !isEqualToGeometry(*other))
        return false;
    const QSizeF points = sizeInPoints();
    const QSizeF pixels = sizeInPixels();
    const QSizeF otherPoints = other->sizeInPoints();
    const QSizeF otherPixels = other->sizeInPixels();
    return points.width() == otherPoints.width() && points.height() == otherPoints.height()
           && pixels.width() == otherPixels.width() && pixels.height() == otherPixels.height()
           && areaInPoints() == other->areaInPoints();
}

std::uint64_t ZephroSize::hash() const
{
    const QSizeF points = sizeInPoints();
    const QSizeF pixels = sizeInPixels();
    std::uint64_t h = ZephroGeometry::hash();
    for (const double value :
         {points.width(), points.height(), pixels.width(), pixels.height(), points.width() * points.height()})
        h = h * 31u + zephro_detail::hashDouble(value);
    return h;
}

QString ZephroSize::description() const
{
    const QSizeF points = sizeInPoints();
    const QSizeF pixels = sizeInPixels();
    return geometryDescriptionWith(plat::format("label=%@", label())
                                   + plat::format(", sizeInPoints=%.0fx%.0f", points.width(), points.height())
                                   + plat::format(", sizeInPixels=%.0fx%.0f", pixels.width(), pixels.height()));
}

QString ZephroSize::label() const
{
    std::lock_guard lock(m_mutex);
    return m_label;
}

void ZephroSize::setLabel(const QString &label)
{
    willChange(kLabelProperty);
    {
        std::lock_guard lock(m_mutex);
        m_label = label;
    }
    didChange(kLabelProperty);
}

QString ZephroSize::labelPostfix() const
{
    std::lock_guard lock(m_mutex);
    return m_labelPostfix;
}

void ZephroSize::setLabelPostfix(const QString &postfix)
{
    willChange(kLabelPostfixProperty);
    {
        std::lock_guard lock(m_mutex);
        m_labelPostfix = postfix;
    }
    didChange(kLabelPostfixProperty);
}

QSizeF ZephroSize::sizeInPoints() const
{
    std::lock_guard lock(m_mutex);
    return m_sizeInPoints;
}

void ZephroSize::setSizeInPoints(QSizeF size)
{
    willChange(kSizeInPointsProperty);
    {
        std::lock_guard lock(m_mutex);
        m_sizeInPoints = size;
    }
    didChange(kSizeInPointsProperty);
}

QSizeF ZephroSize::sizeInPixels() const
{
    std::lock_guard lock(m_mutex);
    return m_sizeInPixels;
}

void ZephroSize::setSizeInPixels(QSizeF size)
{
    willChange(kSizeInPixelsProperty);
    {
        std::lock_guard lock(m_mutex);
        m_sizeInPixels = size;
    }
    didChange(kSizeInPixelsProperty);
}

void ZephroSize::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    ZephroGeometry::encodeWithCoder(coder);
    coder.encodeString(label(), kLabelKey);
    coder.encodeSize(sizeInPoints(), kSizeInPointsKey);
    coder.encodeSize(sizeInPixels(), kSizeInPixelsKey);
}

bool ZephroSize::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!ZephroGeometry::initWithCoder(coder))
        return false;
    const QString label = coder.decodeString(kLabelKey);
    const QSizeF points = decodedSize(coder, kSizeInPointsKey);
    const QSizeF pixels = decodedSize(coder, kSizeInPixelsKey);
    std::lock_guard lock(m_mutex);
    m_label = label;
    m_labelPostfix = QString(QLatin1String(""));
    m_sizeInPoints = points;
    m_sizeInPixels = pixels;
    return true;
}

QString ZephroSize::className() const { return kClassName; }

const plat::PropertyTable *ZephroSize::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t(ZephroGeometry::staticPropertyTable());
        t.add(kLabelProperty, &ZephroSize::label, &ZephroSize::setLabel)
            .add(kLabelPostfixProperty, &ZephroSize::labelPostfix, &ZephroSize::setLabelPostfix)
            .add(kSizeInPointsProperty, &ZephroSize::sizeInPoints, &ZephroSize::setSizeInPoints)
            .add(kSizeInPixelsProperty, &ZephroSize::sizeInPixels, &ZephroSize::setSizeInPixels)
            .add(QStringLiteral("areaInPoints"), &ZephroSize::areaInPoints)
            .add(QStringLiteral("labelIncludingPostfix"), &ZephroSize::labelIncludingPostfix)
            .add(QStringLiteral("isEmpty"), &ZephroSize::isEmpty)
            .dependsOn(QStringLiteral("areaInPoints"), {kSizeInPointsProperty})
            .dependsOn(QStringLiteral("labelIncludingPostfix"), {kLabelProperty, kLabelPostfixProperty})
            .dependsOn(QStringLiteral("isEmpty"), {kSizeInPixelsProperty});
        return t;
    }();
    return &table;
}
