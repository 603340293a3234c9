#include "QLXShared/Source/Logging/LoggingState.h"

#include "QLXShared/Source/Logging/LoggingLevels.h"

constinit std::atomic<bool> qlx_loggingEnabled {true};
constinit LoggingLock qlx_loggingLock;
constinit std::atomic<qint32> sharedLogLevel {kQLXLogLevelInfo};
constinit std::atomic<qint32> applicationLogLevel {kQLXLogLevelInfo};
constinit std::atomic<quint64> additionalApplicationLogLevel {0};
constinit std::atomic<bool> qlx_autoSyncDefaults {true};
constinit QVariantMap loggingSharedDefaults;
