// The base end point, its service descriptions and the factory.
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Publication/End Points/EndPointFactory.h"
#include "QLXSharedModern/Publication/End Points/OAuthEndPoint.h"
#include "QLXSharedModern/Publication/End Points/PublishingEndPoint.h"
#include "QLXSharedModern/Publication/End Points/YoutubePublishingEndPoint.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

PublishingEndPointPtr plainEndPoint(const QString &name = QStringLiteral("Movie File"))
{
    return PublishingEndPoint::endpointWithDescription(name, nullptr, std::make_shared<ServiceDescription>());
}

QVariantMap category(const QVariant &value, const QString &description)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("description"), description}};
}

} // namespace

TEST(PublishingEndPointCategories, DiscoverySelectsTheRequestedOrTheFirstByDescription)
{
    struct Case
    {
        QString toSelect;
        QVariant expected;
    } cases[] = {{QStringLiteral("22"), QStringLiteral("22")},
                 {QString(), QStringLiteral("10")},
                 {QStringLiteral("99"), QStringLiteral("10")}};
    for (const auto &c : cases) {
        auto endPoint = plainEndPoint();
        endPoint->setCategoriesList({category(QVariant::fromValue(nullptr), QStringLiteral("Zebra")),
                                     category(qint64(22), QStringLiteral("People")),
                                     category(QStringLiteral("10"), QStringLiteral("Music"))});
        endPoint->setSupportsCategories(true);
        EXPECT_TRUE(endPoint->selectedCategoryValue().isNull()); // the first entry's null value
        endPoint->setCategoryToSelectWhenDiscoveryComplete(c.toSelect);
        endPoint->setHaveDiscoveredCategories(true, false, nullptr);
        EXPECT_TRUE(endPoint->haveDiscoveredVideoCategories());
        EXPECT_EQ(endPoint->selectedCategoryValue(), c.expected) << qPrintable(c.toSelect);
    }
    auto failed = plainEndPoint();
    failed->setHaveDiscoveredCategories(false, true, nullptr);
    EXPECT_FALSE(failed->haveDiscoveredVideoCategories());
}

TEST(PublishingEndPointBase, SignInAnswersOnceAndPublishingAFileReportsAtOnce)
{
    auto endPoint = plainEndPoint();
    int calls = 0;
    int announcements = 0;
    int titleAnnouncements = 0;
    auto token = endPoint->observe(QStringLiteral("isSignedIn"), {},
                                   [&](const plat::KeyValueChange &) { ++announcements; });
    auto title = endPoint->observe(QStringLiteral("signOutLabelTitle"), {},
                                   [&](const plat::KeyValueChange &) { ++titleAnnouncements; });
    endPoint->getAuthTokensOrSignIn([&](const PublishingEndPointPtr &who, bool signedIn, const plat::ErrorPtr &error) {
        EXPECT_EQ(who, endPoint);
        EXPECT_TRUE(signedIn);
        EXPECT_FALSE(error);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(vktest::waitUntil([&] { return announcements > 0; }));
    EXPECT_EQ(titleAnnouncements, announcements); // follows "isSignedIn"
    EXPECT_THROW(endPoint->getAuthTokensOrSignIn(nullptr), plat::Exception);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.mov"));
    QList<std::tuple<double, bool, bool>> reports;
    endPoint->publishFilePath(
        path, [&](const PublishingEndPointPtr &, double progress, bool finished, bool success, const plat::ErrorPtr &) {
            reports.append({progress, finished, success});
            return false;
        });
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], std::make_tuple(1.0, true, true));
    EXPECT_EQ(endPoint->publicationURL(), QUrl::fromLocalFile(path));
}

TEST(PublishingEndPointBase, EqualityHashCopyAndDescription)
{
    auto a = plainEndPoint(QStringLiteral("Same"));
    auto b = plainEndPoint(QStringLiteral("Same"));
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    b->setSupportsPrivacy(true);
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_EQ(a->copy(), a);
    EXPECT_EQ(a->description(), QStringLiteral("<PublishingEndPoint: self.description=Same>"));
    EXPECT_EQ(a->stringValue(), QStringLiteral("Same"));
}

TEST(OAuthEndPointParse, FormAnswersAndTheCallbackAddress)
{
    const QVariantMap parsed = OAuthEndPoint::parseResponse(QStringLiteral("a=b%20c&d=e+f&broken&x=1=2&a2=%E2%82%AC"));
    EXPECT_EQ(parsed.size(), 3);
    EXPECT_EQ(parsed.value(QStringLiteral("a")).toString(), QStringLiteral("b c"));
    EXPECT_EQ(parsed.value(QStringLiteral("d")).toString(), QStringLiteral("e f"));
    EXPECT_EQ(parsed.value(QStringLiteral("a2")).toString(), QString::fromUtf8("\xe2\x82\xac"));
    OAuthEndPoint endPoint;
    EXPECT_EQ(endPoint.callbackURLWithDefaultDefinedScheme(), QUrl(QStringLiteral("qlx://vortiq-zephro-auth")));
}

TEST(PublishingEndPointArchive, RoundTripKeepsValuesButNeverTheSecret)
{
    EndPointFactory::factory().registerConsumerKeyForService(
        QStringLiteral("YouTube"), QStringLiteral("client-id"), QStringLiteral("client-secret-value"), QIcon(),
        {{QStringLiteral("apiKey"), QStringLiteral("api-key-value")},
         {QStringLiteral("flavour"), QStringLiteral("kept")}});
    auto description = std::make_shared<OAuthServiceDescription>();
    EndPointFactory::factory().fillInConsumerKeysFor(description, QStringLiteral("YouTube"));
    description->setKeychainServiceName(QStringLiteral("Host: YouTube"));
    auto endPoint = PublishingEndPoint::endpointWithDescription(QStringLiteral("YouTube"), nullptr, description);
    endPoint->setCategoriesList({category(QStringLiteral("1"), QStringLiteral("Film"))});
    endPoint->setSupportsCategories(true);
    endPoint->setNumberOfNewlinesInsertedBeforeText(3);
    endPoint->setPublicationURL(QUrl(QStringLiteral("https://example.org/v/1")));
    endPoint->setCategoryToSelectWhenDiscoveryComplete(QStringLiteral("1"));

    plat::ErrorPtr error;
    const QByteArray archive = plat::KeyedArchiver::archivedDataWithRootObject(endPoint, &error);
    ASSERT_FALSE(archive.isEmpty()) << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(archive.contains("client-secret-value"));
    EXPECT_FALSE(archive.contains("api-key-value"));
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<PublishingEndPoint>(archive, &error);
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(decoded->endpointName(), QStringLiteral("YouTube"));
    EXPECT_TRUE(decoded->supportsCategories());
    EXPECT_EQ(decoded->numberOfNewlinesInsertedBeforeText(), 3);
    EXPECT_EQ(decoded->publicationURL(), endPoint->publicationURL());
    EXPECT_EQ(decoded->categoriesList(), endPoint->categoriesList());
    const auto oauth = std::dynamic_pointer_cast<OAuthServiceDescription>(decoded->serviceDescription());
    ASSERT_TRUE(oauth);
    // Refilled from the registration on decoding.
    EXPECT_EQ(oauth->consumerSecret(), QStringLiteral("client-secret-value"));
    EXPECT_EQ(oauth->customValue(QStringLiteral("apiKey")).toString(), QStringLiteral("api-key-value"));
    EXPECT_EQ(oauth->customValue(QStringLiteral("flavour")).toString(), QStringLiteral("kept"));
    EXPECT_EQ(oauth->keychainServiceName(), QStringLiteral("Host: YouTube"));
    QVariantMap settings;
    decoded->saveToDictionary(settings);
    EXPECT_EQ(settings.value(QStringLiteral("selectedCategoryValue")), QVariant(QStringLiteral("1")));
}

TEST(EndPointFactoryTest, OneEndPointPerNameEvenWhenAskedFromManyThreads)
{
    auto &factory = EndPointFactory::factory();
    QWidget first;
    QWidget second;
    const auto a = factory.endPointWithName(QStringLiteral("Quicktime"), &first);
    const auto b = factory.endPointWithName(QStringLiteral("Quicktime"), &second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->signInWindow(), &second);
    EXPECT_EQ(a->endpointName(), QStringLiteral("Movie File"));
    EXPECT_EQ(a->endPointFactoryName(), QStringLiteral("Quicktime"));

    // First requests for one name from several threads at once.
    EndPointFactory fresh;
    std::vector<PublishingEndPointPtr> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = fresh.endPointWithName(QStringLiteral("Quicktime"), nullptr); });
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(seen[0]);
    EXPECT_NE(seen[0], a);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const auto &e) { return e == seen[0]; }));

    try {
        factory.endPointWithName(QStringLiteral("Carrier Pigeon"), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("CantCreate"));
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Cannot create end point with name Carrier Pigeon - dont know how"));
    }
    auto description = std::make_shared<OAuthServiceDescription>();
    factory.fillInConsumerKeysFor(description, QStringLiteral("Never Registered"));
    EXPECT_TRUE(description->consumerKey().isEmpty());
}
