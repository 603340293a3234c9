#pragma once
// A receiver of the logging settings other processes broadcast
// ("kLoggingOptionsChanged"), registered with
// Logging::registerLoggingChangeHandler. The logging preferences register
// one; a handler that wants this process to follow the broadcast passes the
// notification to Logging::defaultLogger()->updateLoggingPreferencesBecauseOfNotification().
//
// Threads: called on the main thread, without logging's lock held. Logging
// holds handlers weakly: a handler that goes away is no longer called.
#include "QLXSharedExport.h"

#include <QtCore/QString>

namespace plat {
class Notification;
}

class QLXSHARED_EXPORT LoggingChangeHandler
{
public:
    virtual ~LoggingChangeHandler();

    virtual void loggingOptionsChanged(const plat::Notification &notification) = 0;

    // For log lines; "<LoggingChangeHandler: 0x…>" unless overridden.
    virtual QString description() const;
};
