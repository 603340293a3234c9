#include "QLXShared/Source/Utils/ScreenNiceDisplay.h"

#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/ICCProfile.h"
#include "QLXShared/Source/Utils/DesktopScreens.h"

#include <QtCore/QLocale>
#include <QtGui/QScreen>

namespace ScreenNiceDisplay {

namespace {

QString number(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

int indexOfScreen(const QScreen *screen)
{
    const std::vector<desktop_screens::ScreenFrame> screens = desktop_screens::currentScreens();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].screen == screen)
            return int(i);
    }
    return -1;
}

} // namespace

QString rectText(QRectF rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QString humanReadableFrameOnly(const QScreen *screen) { return rectText(desktop_screens::frameOfScreen(screen)); }

QString humanReadableName(const QScreen *screen)
{
    if (!screen)
        return QString();
    const QString description = ICCProfile::descriptionForDisplayID(desktop_screens::displayIDOfScreen(screen));
    return description.isEmpty() ? screen->name() : description;
}

QString humanReadableDescription(const QScreen *screen)
{
    QString text;
    StringAdditions::appendFormattedComma(text, "screen %d", indexOfScreen(screen));
    StringAdditions::appendFormattedComma(text, "%@", humanReadableName(screen));
    StringAdditions::appendFormattedComma(text, "%@", humanReadableFrameOnly(screen));
    return text;
}

QScreen *screenWithOriginZeroZero()
{
    for (const desktop_screens::ScreenFrame &entry : desktop_screens::currentScreens()) {
        if (entry.frame.x() == 0.0 && entry.frame.y() == 0.0)
            return entry.screen;
    }
    return nullptr;
}

} // namespace ScreenNiceDisplay
