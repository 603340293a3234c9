#include "QLXSharedEditing/Source/Gestures/GestureItem.h"

#include "QLXSharedModern/AppKit/ScreenUniqueID.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>

const QString GestureItem::kClassName = QStringLiteral("GestureItem");
const QString GestureItem::kOriginalDataKey = QStringLiteral("self.originalData");
const QString GestureItem::kTimeKey = QStringLiteral("t");
const QString GestureItem::kLocationsKey = QStringLiteral("loc");
const QString GestureItem::kEndKey = QStringLiteral("end");
const QString GestureItem::kViewSizeKey = QStringLiteral("viewSize");
const QString GestureItem::kMetadataKey = QStringLiteral("metadata");

namespace {

// A touch point as the files write it: "{x, y}".
std::optional<QPointF> gesturePointFromString(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const double x = match.captured(1).toDouble(&xOk);
    const double y = match.captured(2).toDouble(&yOk);
    if (!xOk || !yOk)
        return std::nullopt;
    return QPointF(x, y);
}

[[maybe_unused]] const bool kGestureItemRegistered = plat::registerArchiveClassWhenLoaded<GestureItem>(
    GestureItem::kClassName);
} // namespace

GestureItem::GestureItem(QVariantMap dictionary)
    : m_originalData(std::move(dictionary))
{}

GestureItem::~GestureItem() = default;

bool GestureItem::isEnd() const { return m_originalData.contains(kEndKey); }

bool GestureItem::hasViewSize() const { return m_originalData.contains(kViewSizeKey); }

QRectF GestureItem::viewSize() const
{
    if (!hasViewSize())
        return QRectF();
    return ScreenUniqueID::rectFromString(m_originalData.value(kViewSizeKey).toString()).value_or(QRectF());
}

double GestureItem::time() const
{
    const auto it = m_originalData.constFind(kTimeKey);
    if (it == m_originalData.constEnd())
        return std::numeric_limits<double>::quiet_NaN();
    return it->toDouble();
}

void GestureItem::subtractTime(double seconds)
{
    auto it = m_originalData.find(kTimeKey);
    if (it != m_originalData.end())
        *it = it->toDouble() - seconds;
}

QVariantList GestureItem::locations() const { return m_originalData.value(kLocationsKey).toList(); }

bool GestureItem::hasLocations() const { return m_originalData.contains(kLocationsKey); }

std::vector<QPointF> GestureItem::points() const
{
    std::vector<QPointF> result;
    for (const QVariant &text : locations()) {
        if (const auto point = gesturePointFromString(text.toString()))
            result.push_back(*point);
    }
    return result;
}

void GestureItem::fillInEmptyViewSize(const QRectF &rect)
{
    m_originalData.insert(kViewSizeKey, ScreenUniqueID::stringFromRect(rect));
}

GestureItemPtr GestureItem::copy() const { return std::make_shared<GestureItem>(m_originalData); }

bool GestureItem::isEqualToItem(const GestureItem *other) const
{
    if (other == this)
        return true;
    return other && other->m_originalData == m_originalData;
}

std::uint64_t GestureItem::hash() const
{
    // Keys and the text of each value: equal dictionaries hash equally.
    std::uint64_t result = 0;
    for (auto it = m_originalData.constBegin(); it != m_originalData.constEnd(); ++it)
        result = result * 31 + qHash(it.key()) + qHash(it.value().toString());
    return result;
}

QString GestureItem::description() const
{
    const QString viewSizeText = hasViewSize() ? m_originalData.value(kViewSizeKey).toString()
                                               : QStringLiteral("<none>");
    return QStringLiteral("<%1, t: %2, %3 touches, isEnd: %4, viewSize: %5>")
        .arg(kClassName)
        .arg(time(), 0, 'f', 2)
        .arg(locations().size())
        .arg(isEnd() ? 1 : 0)
        .arg(viewSizeText);
}

void GestureItem::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeVariantMap(m_originalData, kOriginalDataKey);
}

bool GestureItem::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_originalData = coder.decodeVariantMap(kOriginalDataKey);
    return true;
}
