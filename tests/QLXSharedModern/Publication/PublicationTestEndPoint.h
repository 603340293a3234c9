#pragma once
// Test helper: a publishing end point that records cancellations, compares
// by name and archives its name; registered under the end points' class.
#include "QLXSharedModern/Publication/PublishingTarget.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <atomic>

class PublicationTestEndPoint : public PublishingTarget
{
public:
    static const QString &className()
    {
        static const QString name = QStringLiteral("PublicationTestEndPoint");
        return name;
    }

    // Registers the class (and a stand-in end point class when no end point
    // class is registered in this program).
    static void registerForArchives()
    {
        auto &registry = plat::ArchiveClassRegistry::shared();
        if (!registry.classInfo(PublishingTarget::kArchiveClassName))
            registry.registerClass<PublicationTestEndPoint>(PublishingTarget::kArchiveClassName);
        if (!registry.classInfo(className()))
            registry.registerClass<PublicationTestEndPoint>(className(), PublishingTarget::kArchiveClassName);
    }

    static std::shared_ptr<PublicationTestEndPoint> make(const QString &name)
    {
        registerForArchives();
        auto endPoint = std::make_shared<PublicationTestEndPoint>();
        endPoint->name = name;
        return endPoint;
    }

    void cancelPublishingOperation() override { ++cancellations; }
    bool isEqual(const std::shared_ptr<const PublishingTarget> &other) const override
    {
        const auto *same = dynamic_cast<const PublicationTestEndPoint *>(other.get());
        return same && same->name == name;
    }
    std::uint64_t hash() const override { return qHash(name, 0); }
    QString endpointName() const override { return name; }
    QString endPointFactoryName() const override { return QStringLiteral("Factory ") + name; }
    QImage icon() const override
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(qRgb(10, 20, 30));
        return image;
    }
    QString uploadTitle() const override { return title; }
    QString uploadDescription() const override { return QStringLiteral("About ") + name; }
    QUrl publicationURL() const override { return QUrl(QStringLiteral("https://example.org/v/1")); }

    void encodeWithCoder(plat::KeyedArchiver &coder) const override { coder.encodeString(name, QStringLiteral("n")); }
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(QStringLiteral("n"));
        return true;
    }

    QString name;
    QString title;
    std::atomic<int> cancellations {0};
};
