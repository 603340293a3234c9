#include "QLXSharedModern/Publication/End Points/YouTubeVersion2CategoryLister.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Publication/Services/PublishingServiceSettings.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Network/HttpClient.h"

#include <QtCore/QXmlStreamReader>

QUrl YouTubeVersion2CategoryLister::documentURL()
{
    return PublishingServiceSettings::address(PublishingServiceSettings::kYouTubeCategoryDocumentAddressKey);
}

void YouTubeVersion2CategoryLister::getCategories(Handler handler)
{
    m_handler = std::move(handler);
    auto self = shared_from_this();
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([self] {
        const QUrl url = documentURL();
        plat::HttpRequest request;
        request.url = url;
        const plat::HttpResponse response = plat::HttpClient::sendSync(request);
        if (!response.isSuccess() || response.body.isEmpty()) {
            plat::ErrorPtr error;
            ErrorDomain::setError(
                &error, "No parser could be created for the content of %@, no categories will be returend.", url);
            if (self->m_handler)
                self->m_handler(false, {}, error);
            return;
        }
        if (self->parse(response.body)) {
            if (self->m_handler)
                self->m_handler(true, self->m_categories, nullptr);
            return;
        }
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, "Couldn't parse the XML returned from Google. No categories.");
        if (self->m_handler)
            self->m_handler(false, {}, error);
    });
}

bool YouTubeVersion2CategoryLister::parse(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(true);
    m_categories.clear();
    m_mostRecentlyFoundCategoryAttributes.clear();
    bool held = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartDocument()) {
            m_categories.clear();
        } else if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == QLatin1String("category")) {
                m_mostRecentlyFoundCategoryAttributes.clear();
                for (const auto &attribute : reader.attributes())
                    m_mostRecentlyFoundCategoryAttributes.insert(attribute.name().toString(),
                                                                 attribute.value().toString());
                held = true;
            } else if (name == QLatin1String("assignable") && held) {
                const QVariant label = m_mostRecentlyFoundCategoryAttributes.value(QStringLiteral("label"));
                const QVariant term = m_mostRecentlyFoundCategoryAttributes.value(QStringLiteral("term"));
                if (label.isValid() && term.isValid())
                    m_categories.append(
                        QVariantMap {{QStringLiteral("description"), label}, {QStringLiteral("value"), term}});
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("category")) {
            m_mostRecentlyFoundCategoryAttributes.clear();
            held = false;
        }
    }
    if (reader.hasError()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error occured while parsing YouTube categories, %@",
               reader.errorString());
        m_categories.clear();
        return false;
    }
    return true;
}
