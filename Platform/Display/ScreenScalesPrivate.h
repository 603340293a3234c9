#pragma once
// The device-pixel ratio Qt gives each screen, by screen name, remembered so
// that screen lists built on any thread use the same backing scales as the
// windows Qt draws. Updated from Qt's screens on the main thread of a GUI
// application; 1.0 for screens it has not seen.
//
// Threads: its own mutex; any thread may read, update() belongs on the
// main thread (Qt keeps its screens there) and does nothing elsewhere.
// Internal to PlatformDisplay.
#include <QtCore/QHash>
#include <QtCore/QString>

#include <mutex>

namespace plat {

class ScreenScalesPrivate
{
public:
    // Reads Qt's screens when called on the GUI application's thread;
    // answers whether a scale changed.
    bool update();
    double scaleForScreen(const QString &name) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, double> m_scales;
};

} // namespace plat
