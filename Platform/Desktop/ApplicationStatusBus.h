#pragma once
// The application's recording status, read-only on the session bus: the
// object "/Status" of the application's connection carries the property
// "recordingStatus" (a 32-bit integer, the recording controller's status
// number) of the interface "com.quillobrantex.VortiqKelvane.Status", read
// through org.freedesktop.DBus.Properties and announced by its
// PropertiesChanged signal on every change. Nothing on the bus can set it.
// Without a session bus it is kept and not published.
//
// Threads: the main thread (the bus answers there).
#include "PlatformDesktopExport.h"

#include <QtCore/QString>

#include <memory>

namespace plat {

class PLAT_DESKTOP_EXPORT ApplicationStatusBus
{
public:
    static const QString kObjectPath; // "/Status"
    static const QString kInterface; // "com.quillobrantex.VortiqKelvane.Status"
    static const QString kRecordingStatus; // "recordingStatus"

    // The one status object of the process.
    static ApplicationStatusBus &shared();

    // Publishes the object on the session bus; false when there is no bus or
    // the path is taken.
    bool publish();
    void unpublish();
    bool isPublished() const;

    int recordingStatus() const;
    // Stores the status and, when it changed, announces it.
    void setRecordingStatus(int status);

    ~ApplicationStatusBus();

private:
    ApplicationStatusBus();
    class Object;
    std::unique_ptr<Object> m_object;
    bool m_published = false;
};

} // namespace plat
