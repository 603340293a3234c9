#include "QLXSharedModern/Window Discovery/RecordingSummary.h"

#include "QLXSharedModern/Window Discovery/WindowDiscovery.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Input/WindowList.h"

#include <QtCore/QRectF>
#include <QtCore/QVariantMap>

namespace {
// The point lies inside the rectangle: lower and left edges included, upper
// and right edges not.
bool recordingSummaryPointInRect(QPointF point, const QRectF &rect)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}
} // namespace

RecordingSummary::RecordingSummary() = default;
RecordingSummary::~RecordingSummary() = default;

QString RecordingSummary::frontmostAppName() const
{
    const std::optional<plat::WindowInfo> active = plat::WindowList::activeWindow();
    if (!active || active->ownerName.isEmpty())
        return QString();
    return active->ownerName;
}

QString RecordingSummary::nameOfWindowOverMouse() const
{
    const QVariantList windows = WindowDiscovery::getWindowsList(false);
    const QPointF mouse = plat::ScreenList::shared().mouseLocation();
    for (const QVariant &value : windows) {
        const QVariantMap entry = value.toMap();
        if (!entry.contains(WindowDiscovery::kBoundsKey) || entry.value(WindowDiscovery::kLayerKey).toInt() > 3)
            continue;
        if (recordingSummaryPointInRect(mouse, entry.value(WindowDiscovery::kBoundsKey).toRectF()))
            return entry.value(WindowDiscovery::kNameKey).toString();
    }
    return QString();
}

void RecordingSummary::record(const QString &title)
{
    const QString key = title.isNull() ? QStringLiteral("") : title;
    std::lock_guard lock(m_mutex);
    for (auto &[counted, count] : m_titlesByTime) {
        if (counted == key) {
            ++count;
            return;
        }
    }
    m_titlesByTime.emplace_back(key, 1);
}

QString RecordingSummary::titleFor(const QString &applicationName, const QString &windowName)
{
    QString text = applicationName.isNull() ? QStringLiteral("") : applicationName;
    if (!windowName.isNull() && (applicationName.isNull() || windowName != applicationName)) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += windowName;
    }
    return text;
}

QString RecordingSummary::poll()
{
    const QString text = titleFor(frontmostAppName(), nameOfWindowOverMouse());
    record(text);
    return text;
}

QString RecordingSummary::mostHoveredOverWindow() const
{
    std::lock_guard lock(m_mutex);
    QString best;
    std::int64_t bestCount = 0;
    for (const auto &[title, count] : m_titlesByTime) {
        if (count > bestCount) {
            best = title;
            bestCount = count;
        }
    }
    return best;
}

std::int64_t RecordingSummary::countForTitle(const QString &title) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &[counted, count] : m_titlesByTime) {
        if (counted == title)
            return count;
    }
    return 0;
}
