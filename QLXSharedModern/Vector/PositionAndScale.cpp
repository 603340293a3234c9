#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXSharedModern/ZephroGeometry/ZephroGeometry.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <typeinfo>

const QString PositionAndScale::kClassName = QStringLiteral("PositionAndScale");
const QString PositionAndScale::kPositionKey = QStringLiteral("position");
const QString PositionAndScale::kScaleKey = QStringLiteral("scaled");

namespace {

[[maybe_unused]] const bool kPositionAndScaleRegistered = plat::registerArchiveClassWhenLoaded<PositionAndScale>(
    PositionAndScale::kClassName);

} // namespace

PositionAndScale::PositionAndScale() = default;

PositionAndScale::PositionAndScale(QPointF position, double scale)
    : m_position(position)
    , m_scale(scale)
{}

PositionAndScale::~PositionAndScale() = default;

std::shared_ptr<PositionAndScale> PositionAndScale::identity() { return std::make_shared<PositionAndScale>(); }

std::shared_ptr<PositionAndScale> PositionAndScale::positionWithScale(QPointF position, double scale)
{
    return std::make_shared<PositionAndScale>(position, scale);
}

std::shared_ptr<PositionAndScale> PositionAndScale::copy() const
{
    return std::make_shared<PositionAndScale>(position(), scale());
}

QPointF PositionAndScale::position() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

void PositionAndScale::setPosition(QPointF position)
{
    std::lock_guard lock(m_mutex);
    m_position = position;
}

double PositionAndScale::scale() const
{
    std::lock_guard lock(m_mutex);
    return m_scale;
}

void PositionAndScale::setScale(double scale)
{
    std::lock_guard lock(m_mutex);
    m_scale = scale;
}

bool PositionAndScale::isEqual(const PositionAndScale *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToScale(other);
}

bool PositionAndScale::isEqualToScale(const PositionAndScale *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const QPointF mine = position();
    const QPointF theirs = other->position();
    return mine.x() == theirs.x() && mine.y() == theirs.y() && scale() == other->scale();
}

std::uint64_t PositionAndScale::hash() const
{
    const QPointF point = position();
    return (zephro_detail::hashDouble(point.x()) * 31u + zephro_detail::hashDouble(point.y())) * 31u
           + zephro_detail::hashDouble(scale());
}

QString PositionAndScale::description() const
{
    const QPointF point = position();
    return plat::format("[%fx%f @%2.2fx]", point.x(), point.y(), scale());
}

void PositionAndScale::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodePoint(position(), kPositionKey);
    coder.encodeDouble(scale(), kScaleKey);
}

bool PositionAndScale::initWithCoder(plat::KeyedUnarchiver &coder)
{
    setPosition(coder.decodePoint(kPositionKey));
    if (coder.containsValueForKey(kScaleKey))
        setScale(coder.decodeDouble(kScaleKey));
    return true;
}
