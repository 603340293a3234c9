// The exported string constants of logging and of the settings stores, and
// the load-time start of logging. They share this file so that the
// constants are made before the start uses them: within one file,
// initialisation follows the order of definition.
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingKeys.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Media/MediaLibraryLog.h"

#include <cstdio>
#include <exception>

const QString kQLXLoggingEnabled = QStringLiteral("qlxLoggingEnabled");
const QString kQLXSharedLoggingLevel = QStringLiteral("sharedLoggingLevel");
const QString kQLXApplicationLoggingLevel = QStringLiteral("applicationLoggingLevel");
const QString kLoggingOptionsChanged = QStringLiteral("kLoggingOptionsChanged");
const QString kLoggingDistributedNotification = QStringLiteral("kLoggingDistributedNotification");
const QString kLoggingOptionsReceiveCount = QStringLiteral("kLoggingOptionsReceiveCount");
const QString kQLXNonPersistentLogging = QStringLiteral("QLXNonPersistentLogging");
const QString kQLXLoggingDomain = QStringLiteral("QLXLoggingDomain");
const QString QLXDefaultsBeingDeallocated = QStringLiteral("QLXDefaultsBeingDeallocated");

namespace {

// Sets logging up from the settings when the library is loaded, before the
// program's own code runs.
struct LoggerStart
{
    LoggerStart()
    {
        try {
            Logging::initialize();
            // The media library's own messages (encoder statistics and the
            // like) are written at debug level, never to the terminal.
            plat::MediaLibraryLog::setHandler([](int, const QString &line) {
                QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync, "%@", line);
            });
        } catch (const std::exception &exception) {
            std::fprintf(stderr, "Logging could not be set up: %s\n", exception.what());
        }
    }
};

const LoggerStart loggerStart;

} // namespace
