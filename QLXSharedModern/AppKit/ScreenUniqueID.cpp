#include "QLXSharedModern/AppKit/ScreenUniqueID.h"

#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"

#include "Platform/Display/ScreenList.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

const QString kScreenInfoName = QStringLiteral("name");
const QString kScreenInfoFrame = QStringLiteral("frame");
const QString kScreenInfoScreenNumber = QStringLiteral("screenNumber");
const QString kScreenInfoModelNumber = QStringLiteral("modelNumber");
const QString kScreenInfoSerialNumber = QStringLiteral("serialNumber");
const QString kScreenInfoVendorNumber = QStringLiteral("vendorNumber");

namespace ScreenUniqueID {

namespace {

QScreen *qtScreenOf(const plat::Screen &screen)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *candidate : screens) {
        if (candidate->name() == screen.name)
            return candidate;
    }
    return nullptr;
}

std::uint32_t numberOf(const QVariant &value) { return std::uint32_t(value.toULongLong()); }

double intersectionArea(const QRectF &a, const QRectF &b)
{
    const QRectF overlap = a.intersected(b);
    return overlap.isValid() ? overlap.width() * overlap.height() : 0.0;
}

} // namespace

QString uniqueID(const plat::Screen &screen) { return QString::number(screen.displayID); }

QRectF zeroedScreenFrame(const plat::Screen &screen) { return QRectF(QPointF(0, 0), screen.frame.size()); }

std::uint32_t modelNumber(const plat::Screen &screen) { return screen.modelNumber; }

std::uint32_t serialNumber(const plat::Screen &screen) { return screen.serialNumber; }

std::uint32_t vendorNumber(const plat::Screen &screen) { return screen.vendorNumber; }

QString humanReadableName(const plat::Screen &screen)
{
    if (const QScreen *qtScreen = qtScreenOf(screen))
        return ScreenNiceDisplay::humanReadableName(qtScreen);
    return screen.displayName;
}

QVariantMap screenInfo(const plat::Screen &screen)
{
    return {{kScreenInfoName, humanReadableName(screen)},
            {kScreenInfoFrame, stringFromRect(screen.frame)},
            {kScreenInfoScreenNumber, uniqueID(screen)},
            {kScreenInfoModelNumber, quint32(modelNumber(screen))},
            {kScreenInfoSerialNumber, quint32(serialNumber(screen))},
            {kScreenInfoVendorNumber, quint32(vendorNumber(screen))}};
}

std::vector<ScreenFacts> connectedScreens()
{
    std::vector<ScreenFacts> facts;
    for (const plat::ScreenPtr &screen : plat::ScreenList::shared().current()->screens())
        facts.push_back(ScreenFacts {screen, humanReadableName(*screen), modelNumber(*screen), serialNumber(*screen),
                                     vendorNumber(*screen)});
    return facts;
}

plat::ScreenPtr screenFromUniqueID(const QString &identifier)
{
    for (const plat::ScreenPtr &screen : plat::ScreenList::shared().current()->screens()) {
        if (uniqueID(*screen) == identifier)
            return screen;
    }
    return nullptr;
}

bool isScreenAvailable(const QVariantMap &info)
{
    return screenFromUniqueID(info.value(kScreenInfoScreenNumber).toString()) != nullptr;
}

plat::ScreenPtr screenFromInfo(const QVariantMap &info) { return screenFromInfo(info, connectedScreens()); }

plat::ScreenPtr screenFromInfo(const QVariantMap &info, const std::vector<ScreenFacts> &screens)
{
    const QString identifier = info.value(kScreenInfoScreenNumber).toString();
    for (const ScreenFacts &facts : screens) {
        if (facts.screen && uniqueID(*facts.screen) == identifier)
            return facts.screen;
    }
    const std::uint32_t model = numberOf(info.value(kScreenInfoModelNumber));
    const std::uint32_t vendor = numberOf(info.value(kScreenInfoVendorNumber));
    const std::uint32_t serial = numberOf(info.value(kScreenInfoSerialNumber));
    std::vector<const ScreenFacts *> candidates;
    for (const ScreenFacts &facts : screens) {
        if (!facts.screen || facts.modelNumber != model || facts.vendorNumber != vendor)
            continue;
        if (facts.serialNumber != 0 && facts.serialNumber == serial)
            return facts.screen;
        candidates.push_back(&facts);
    }
    if (candidates.size() == 1)
        return candidates.front()->screen;
    const QString name = info.value(kScreenInfoName).toString();
    std::vector<const ScreenFacts *> named;
    for (const ScreenFacts *facts : candidates) {
        if (facts->humanReadableName == name)
            named.push_back(facts);
    }
    if (named.size() == 1)
        return named.front()->screen;
    const std::optional<QRectF> storedFrame = rectFromString(info.value(kScreenInfoFrame).toString());
    if (!storedFrame)
        return nullptr;
    plat::ScreenPtr best;
    double bestArea = 0;
    for (const ScreenFacts *facts : named) {
        const double area = intersectionArea(facts->screen->frame, *storedFrame);
        if (area > bestArea) {
            bestArea = area;
            best = facts->screen;
        }
    }
    return best;
}

QString stringFromRect(const QRectF &rect) { return ScreenNiceDisplay::rectText(rect); }

std::optional<QRectF> rectFromString(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRectF(values[0], values[1], values[2], values[3]);
}

std::optional<std::uint32_t> vendorNumberOfCode(const QString &code)
{
    if (code.size() != 3)
        return std::nullopt;
    std::uint32_t number = 0;
    for (const QChar letter : code) {
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            return std::nullopt;
        number = (number << 5) | std::uint32_t(letter.unicode() - 'A' + 1);
    }
    return number;
}

} // namespace ScreenUniqueID
