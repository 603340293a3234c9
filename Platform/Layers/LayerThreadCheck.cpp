#include "Platform/Layers/LayerThreadCheck.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QtDebug>

namespace plat {

const QString kLayerOffMainThreadException = QStringLiteral("LayerOffMainThread");

void requireLayerMainThread(const char *what, const QString &key)
{
    if (DispatchQueue::isMainThread()) [[likely]]
        return;
    const QString call = key.isEmpty() ? QLatin1String(what)
                                       : QStringLiteral("%1 (\"%2\")").arg(QLatin1String(what), key);
    const QString reason = QStringLiteral("%1 called off the main thread; layers, transactions and their host "
                                          "widgets belong to the main thread")
                               .arg(call);
    qCritical().noquote() << reason;
    throw Exception(kLayerOffMainThreadException, reason);
}

} // namespace plat
