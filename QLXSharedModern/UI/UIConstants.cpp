#include "QLXSharedModern/UI/UIConstants.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <mutex>

namespace {

std::mutex &colourMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by colourMutex().
QColor &storedColour()
{
    static QColor colour;
    return colour;
}

} // namespace

QColor UIConstants::windowBackgroundColor()
{
    {
        std::lock_guard lock(colourMutex());
        if (storedColour().isValid())
            return storedColour();
    }
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}

void UIConstants::setWindowBackgroundColor(const QColor &colour)
{
    if (!colour.isValid())
        return;
    std::lock_guard lock(colourMutex());
    storedColour() = colour;
}
