#include "QLXSharedModern/Window Discovery/WindowDiscovery.h"

#include "Platform/Input/WindowList.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>

const QString WindowDiscovery::kNameKey = QStringLiteral("name");
const QString WindowDiscovery::kBoundsKey = QStringLiteral("bounds");
const QString WindowDiscovery::kPidKey = QStringLiteral("pid");
const QString WindowDiscovery::kLayerKey = QStringLiteral("layer");
const QString WindowDiscovery::kOnScreenKey = QStringLiteral("onScreen");
const QString WindowDiscovery::kOwnerKey = QStringLiteral("owner");
const QString WindowDiscovery::kUnknownName = QStringLiteral("Unknown");

QVariantList WindowDiscovery::getWindowsList(bool uniqueNames, std::optional<std::uint32_t> below)
{
    QVariantList entries;
    QSet<QString> listedNames;
    for (const plat::WindowInfo &window : plat::WindowList::onScreenWindows(below)) {
        QString name = window.title;
        if (name.isEmpty())
            name = window.ownerName;
        if (name.isEmpty())
            name = kUnknownName;
        if (uniqueNames && listedNames.contains(name))
            continue;
        QVariantMap entry;
        entry.insert(kNameKey, name);
        entry.insert(kBoundsKey, window.hasBounds ? window.frame : QRectF());
        entry.insert(kPidKey, qint64(window.pid));
        entry.insert(kLayerKey, window.layer);
        entry.insert(kOnScreenKey, window.onScreen);
        if (!window.ownerName.isEmpty())
            entry.insert(kOwnerKey, window.ownerName);
        listedNames.insert(name);
        entries.append(entry);
    }
    return entries;
}
