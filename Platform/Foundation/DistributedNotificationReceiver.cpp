#include "Platform/Foundation/DistributedNotificationReceiver.h"

#include "Platform/Foundation/NotificationObserverList.h"
#include "Platform/Foundation/PropertyListCodec.h"

#include <QtCore/QDebug>

namespace plat {

DistributedNotificationReceiver::DistributedNotificationReceiver(std::shared_ptr<NotificationObserverList> observers)
    : m_observers(std::move(observers))
{}

void DistributedNotificationReceiver::posted(const QString &name, const QString &object, const QByteArray &userInfo)
{
    if (name.isEmpty())
        return;
    ErrorPtr error;
    const QVariant decoded = PropertyListCodec::decode(userInfo, &error);
    if (decoded.typeId() != QMetaType::QVariantMap) {
        qWarning().noquote() << QStringLiteral("Ignored the distributed notification \"%1\": its user info is not a "
                                               "dictionary%2")
                                    .arg(name, error ? QStringLiteral(" (%1)").arg(error->localizedDescription())
                                                     : QString());
        return;
    }
    const NotificationObject sender = object.isEmpty() ? NotificationObject() : NotificationObject(object);
    m_observers->deliver(Notification(name, sender, decoded.toMap()));
}

} // namespace plat
