#pragma once
// The errors of the power layer: one domain, one code per way a request to
// the desktop's power services or the X server can fail. Every error carries
// a description that names the service and what went wrong.
//
// Threads: plain constants; usable on every thread.
#include "PlatformPowerExport.h"

#include <QtCore/QString>

namespace plat {

PLAT_POWER_EXPORT extern const QString kPowerErrorDomain; // "PlatformPowerErrorDomain"

enum PowerError : qint64 {
    kPowerNoBusError = 1, // the session or system bus cannot be reached
    kPowerServiceUnavailableError = 2, // no program serves the service on its bus
    kPowerRequestRefusedError = 3, // the service answered with an error or a malformed reply
    kPowerNoReplyError = 4, // the service did not answer in time
    kPowerUnknownAssertionTypeError = 5, // an assertion type this layer does not know
    kPowerDisplayUnavailableError = 6, // no X server, or one without DPMS
};

} // namespace plat
