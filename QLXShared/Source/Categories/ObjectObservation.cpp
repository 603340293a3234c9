#include "QLXShared/Source/Categories/ObjectObservation.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <exception>

namespace ObjectObservation {

void addObserver(plat::Observable &object, const void *observer, const QStringList &keyPaths,
                 plat::ObservingOptions options, const plat::KeyValueObserver &callback)
{
    for (const QString &keyPath : keyPaths)
        object.addObserver(observer, keyPath, options, callback);
}

void removeObserver(plat::Observable &object, const void *observer, const QStringList &keyPaths)
{
    for (const QString &keyPath : keyPaths) {
        try {
            object.removeObserver(observer, keyPath);
        } catch (const std::exception &exception) {
            QLXLogInArea(kLoggingDebug, kQLXLogFlagVerbose, kQLXLogAsync,
                         "Ignored Exception while removing observer %@. %@.", keyPath, exception.what());
        }
    }
}

} // namespace ObjectObservation
