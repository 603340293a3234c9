#include "QLXSharedEditing/Source/Model/LineSegment.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <algorithm>

const QString Line::kClassName = QStringLiteral("Line");
const QString Line::kPointsKey = QStringLiteral("points");

namespace {
[[maybe_unused]] const bool kLineRegistered = plat::registerArchiveClassWhenLoaded<Line>(Line::kClassName);
}

Line::Line() = default;
Line::~Line() = default;

void Line::addPoint(const std::shared_ptr<QLXVector3> &point)
{
    if (!point)
        return;
    const bool present = std::any_of(m_points.begin(), m_points.end(),
                                     [&point](const auto &p) { return p->isEqual(point.get()); });
    if (!present)
        m_points.push_back(point);
}

void Line::removePoint(const QLXVector3 &point)
{
    m_points.erase(
        std::remove_if(m_points.begin(), m_points.end(), [&point](const auto &p) { return p->isEqual(&point); }),
        m_points.end());
}

std::shared_ptr<QLXVector3> Line::pointAtIndex(unsigned index) const
{
    return index < m_points.size() ? m_points[index] : nullptr;
}

std::shared_ptr<QLXVector3> Line::firstPoint() const { return m_points.empty() ? nullptr : m_points.front(); }

std::shared_ptr<QLXVector3> Line::lastPoint() const { return m_points.empty() ? nullptr : m_points.back(); }

std::shared_ptr<Line> Line::copy() const
{
    auto line = std::make_shared<Line>();
    for (const auto &point : m_points)
        line->m_points.push_back(point->copy());
    return line;
}

bool Line::isEqual(const Line *other) const
{
    if (other == this)
        return true;
    return other && typeid(*other) == typeid(*this) && isEqualToLine(other);
}

bool Line::isEqualToLine(const Line *other) const
{
    if (other == this)
        return true;
    if (!other || other->m_points.size() != m_points.size())
        return false;
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        if (!m_points[i]->isEqual(other->m_points[i].get()))
            return false;
    }
    return true;
}

std::uint64_t Line::hash() const
{
    std::uint64_t result = m_points.size();
    for (const auto &point : m_points)
        result = result * 31 + point->hash();
    return result;
}

QString Line::description() const
{
    QStringList points;
    for (const auto &point : m_points)
        points << point->description();
    return QStringLiteral("<%1: points=(%2)>").arg(kClassName, points.join(QStringLiteral(", ")));
}

void Line::encodeWithCoder(plat::KeyedArchiver &coder) const { coder.encodeObjectArray(m_points, kPointsKey); }

bool Line::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_points.clear();
    for (auto &point : coder.decodeObjectArrayOfClass<QLXVector3>(kPointsKey)) {
        if (point)
            m_points.push_back(std::move(point));
    }
    return true;
}
