#pragma once
// A message handler for the scene-graph library that prefixes every message
// with the thread it came from, then hands it to the library's standard
// handler with the same severity. Available for installation
// (osg::setNotifyHandler); the application does not install it.
//
// Threads: any thread (the library calls it on the thread that logs).
#include "VortiqKelvaneAppExport.h"

#include <osg/Notify>

class VORTIQKELVANEAPP_EXPORT QLXNotifyHandler : public osg::StandardNotifyHandler
{
public:
    void notify(osg::NotifySeverity severity, const char *message) override;
    // The text handed on.
    static std::string describe(const char *message);
};
