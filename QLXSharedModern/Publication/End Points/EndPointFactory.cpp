#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"

#include "QLXSharedModern/Publication/End Points/AnimatedFileEndPoint.h"
#include "QLXSharedModern/Publication/End Points/Vimeo2PublishingEndPoint.h"
#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

EndPointFactory &EndPointFactory::factory()
{
    static EndPointFactory *shared = new EndPointFactory();
    return *shared;
}

EndPointFactory::EndPointFactory()
    : m_hostedApplicationName(plat::Bundle::main().name())
{}

void EndPointFactory::registerConsumerKeyForService(const QString &serviceName, const QString &key,
                                                    const QString &secret, const QIcon &oAuthIcon,
                                                    const QVariantMap &other)
{
    if (serviceName.isEmpty())
        return;
    QVariantMap registration {{QStringLiteral("key"), key}, {QStringLiteral("secret"), secret}};
    if (!oAuthIcon.isNull())
        registration.insert(QStringLiteral("icon"), QVariant::fromValue(oAuthIcon));
    if (!other.isEmpty())
        registration.insert(QStringLiteral("other"), other);
    std::lock_guard guard(m_lock);
    m_appIDs.insert(serviceName, registration);
}

void EndPointFactory::registerNameOfHostingApplication(const QString &name)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Registered that the host app is named: %@", name);
    std::lock_guard guard(m_lock);
    m_hostedApplicationName = name;
}

QString EndPointFactory::getNameOfHostingApplication() const
{
    std::lock_guard guard(m_lock);
    return m_hostedApplicationName;
}

PublishingEndPointPtr EndPointFactory::endPointWithName(const QString &name, QWidget *windowForAuth)
{
    // The first request for a name makes the end point outside the lock (making
    // one may talk to the Secret Service); a request for the same name that
    // comes meanwhile waits for that one instead of making a second.
    std::shared_future<PublishingEndPointPtr> pending;
    std::promise<PublishingEndPointPtr> promise;
    bool maker = false;
    {
        std::lock_guard guard(m_lock);
        if (auto existing = m_endPointSingletons.value(name)) {
            existing->setSignInWindow(windowForAuth);
            return existing;
        }
        if (m_inCreation.contains(name)) {
            pending = m_inCreation.value(name);
        } else {
            pending = promise.get_future().share();
            m_inCreation.insert(name, pending);
            maker = true;
        }
    }
    if (maker) {
        PublishingEndPointPtr made;
        try {
            made = createNewEndpointWithName(name, windowForAuth);
        } catch (...) {
            {
                std::lock_guard guard(m_lock);
                m_inCreation.remove(name);
            }
            promise.set_exception(std::current_exception());
            throw;
        }
        {
            std::lock_guard guard(m_lock);
            m_endPointSingletons.insert(name, made);
            m_inCreation.remove(name);
        }
        promise.set_value(made);
    }
    PublishingEndPointPtr endPoint = pending.get();
    endPoint->setSignInWindow(windowForAuth);
    return endPoint;
}

PublishingEndPointPtr EndPointFactory::createNewEndpointWithName(const QString &name, QWidget *window)
{
    PublishingEndPointPtr made;
    if (name == QLatin1String("YouTube"))
        made = youtubeEndPoint(window);
    else if (name == QLatin1String("Vimeo"))
        made = vimeoEndPoint(window);
    else if (name == QLatin1String("Quicktime"))
        made = quicktimeEndPoint(window);
    else if (name == QLatin1String("Animated GIF"))
        made = animatedGIFEndPoint(window);
    else if (name == QLatin1String("Animated PNG"))
        made = animatedPNGEndPoint(window);
    if (!made)
        plat::Exception::raise(QStringLiteral("CantCreate"), "Cannot create end point with name %@ - dont know how",
                               name);
    made->setEndPointFactoryName(name);
    return made;
}

void EndPointFactory::fillInConsumerKeysFor(const OAuthServiceDescriptionPtr &description,
                                            const QString &serviceName) const
{
    if (!description)
        return;
    QVariantMap registration;
    {
        std::lock_guard guard(m_lock);
        if (!m_appIDs.contains(serviceName))
            return;
        registration = m_appIDs.value(serviceName);
    }
    description->setConsumerKey(registration.value(QStringLiteral("key")).toString());
    description->setConsumerSecret(registration.value(QStringLiteral("secret")).toString());
    if (registration.contains(QStringLiteral("icon")))
        description->setAppIcon(registration.value(QStringLiteral("icon")).value<QIcon>());
    const QVariantMap other = registration.value(QStringLiteral("other")).toMap();
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        description->setCustomValue(it.value(), it.key());
}

QIcon EndPointFactory::iconResource(const QString &name)
{
    for (const QString &type : {QStringLiteral("png"), QStringLiteral("svg")}) {
        const QString path = plat::Bundle::main().pathForResource(QStringLiteral("%1.%2").arg(name, type));
        if (!path.isEmpty() && QFileInfo::exists(path))
            return QIcon(path);
    }
    return {};
}

PublishingEndPointPtr EndPointFactory::youtubeEndPoint(QWidget *window)
{
    auto description = std::make_shared<OAuthServiceDescription>();
    fillInConsumerKeysFor(description, QStringLiteral("YouTube"));
    // Without a registration in code, the application's registration comes
    // from the settings (there is no built-in one).
    if (description->consumerKey().isEmpty()) {
        description->setConsumerKey(
            PublishingServiceSettings::text(PublishingServiceSettings::kYouTubeClientIdentifierKey));
        description->setConsumerSecret(
            PublishingServiceSettings::text(PublishingServiceSettings::kYouTubeClientSecretKey));
    }
    const QString host = getNameOfHostingApplication();
    description->setKeychainAccountName(QStringLiteral("%1: OAuth2").arg(host));
    description->setKeychainServiceName(QStringLiteral("%1: YouTube").arg(host));
    description->setIcon(iconResource(QStringLiteral("youtube-icon")));
    return PublishingEndPoint::endpointWithDescription<YoutubePublishingEndPoint>(QStringLiteral("YouTube"), window,
                                                                                  description);
}

PublishingEndPointPtr EndPointFactory::vimeoEndPoint(QWidget *window)
{
    auto description = std::make_shared<ServiceDescription>();
    description->setIcon(iconResource(QStringLiteral("vimeo-icon")));
    return PublishingEndPoint::endpointWithDescription<Vimeo2PublishingEndPoint>(QStringLiteral("Vimeo"), window,
                                                                                 description);
}

PublishingEndPointPtr EndPointFactory::quicktimeEndPoint(QWidget *window)
{
    auto description = std::make_shared<ServiceDescription>();
    description->setIcon(iconResource(QStringLiteral("apple-devices-icon")));
    return PublishingEndPoint::endpointWithDescription<PublishingEndPoint>(QStringLiteral("Movie File"), window,
                                                                           description);
}

PublishingEndPointPtr EndPointFactory::animatedGIFEndPoint(QWidget *window)
{
    auto description = std::make_shared<ServiceDescription>();
    description->setIcon(iconResource(QStringLiteral("animated-gif-icon")));
    return PublishingEndPoint::endpointWithDescription<AnimatedFileEndPoint>(QStringLiteral("Animated GIF"), window,
                                                                             description);
}

PublishingEndPointPtr EndPointFactory::animatedPNGEndPoint(QWidget *window)
{
    auto description = std::make_shared<ServiceDescription>();
    description->setIcon(iconResource(QStringLiteral("animated-gif-icon")));
    auto endPoint = PublishingEndPoint::endpointWithDescription<AnimatedFileEndPoint>(QStringLiteral("Animated PNG"),
                                                                                      window, description);
    endPoint->setIsAnimatedGIF(false);
    return endPoint;
}
