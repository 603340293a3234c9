#pragma once
// Makes the publishing end points by name and keeps one shared end point per
// name for the whole run; holds the client registrations that the host
// application makes for the OAuth services and the host application's name.
//
// Threads: any thread. m_lock guards the table, the registrations and the
// host name, and is never held while an end point is made (that may block on
// the Secret Service): the first request for a name records that it is
// making it, and a concurrent request for the same name waits for that end
// point, so every request for a name gets the same end point.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QIcon>

#include <memory>
#include <future>
#include <mutex>

class QLXSHAREDMODERN_EXPORT EndPointFactory
{
public:
    static EndPointFactory &factory();
    EndPointFactory();

    void registerConsumerKeyForService(const QString &serviceName, const QString &key, const QString &secret,
                                       const QIcon &oAuthIcon = QIcon(), const QVariantMap &other = {});
    void registerNameOfHostingApplication(const QString &name);
    QString getNameOfHostingApplication() const;

    PublishingEndPointPtr endPointWithName(const QString &name, QWidget *windowForAuth);
    PublishingEndPointPtr createNewEndpointWithName(const QString &name, QWidget *window);
    void fillInConsumerKeysFor(const OAuthServiceDescriptionPtr &description, const QString &serviceName) const;

    static QIcon iconResource(const QString &name);

private:
    PublishingEndPointPtr youtubeEndPoint(QWidget *window);
    PublishingEndPointPtr vimeoEndPoint(QWidget *window);
    PublishingEndPointPtr quicktimeEndPoint(QWidget *window);
    PublishingEndPointPtr animatedGIFEndPoint(QWidget *window);
    PublishingEndPointPtr animatedPNGEndPoint(QWidget *window);

    mutable std::mutex m_lock;
    QHash<QString, PublishingEndPointPtr> m_endPointSingletons; // guarded by m_lock
    QHash<QString, std::shared_future<PublishingEndPointPtr>> m_inCreation; // guarded by m_lock
    QHash<QString, QVariantMap> m_appIDs; // guarded by m_lock
    QString m_hostedApplicationName; // guarded by m_lock
};
