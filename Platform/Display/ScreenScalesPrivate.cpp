#include "Platform/Display/ScreenScalesPrivate.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace plat {

bool ScreenScalesPrivate::update()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    QHash<QString, double> scales;
    for (const QScreen *screen : QGuiApplication::screens())
        scales.insert(screen->name(), screen->devicePixelRatio());
    std::lock_guard lock(m_mutex);
    bool changed = false;
    for (auto it = scales.cbegin(); it != scales.cend(); ++it)
        changed = changed || m_scales.value(it.key(), 1.0) != it.value();
    // Screens that went away keep their last scale, in case they come back.
    m_scales.insert(scales);
    return changed;
}

double ScreenScalesPrivate::scaleForScreen(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_scales.value(name, 1.0);
}

} // namespace plat
