#include "QLXSharedModern/Publication/Publication.h"

#include "PublicationTestEndPoint.h"

#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Desktop/LocalizedDateFormat.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

namespace {

const QDateTime kWhen(QDate(2026, 12, 13), QTime(16, 5, 6, 250), Qt::LocalTime);

ExportOptionPtr option720(const PublishingTargetPtr &endPoint = nullptr)
{
    auto option = ExportOption::optionWithExportSessionPresetName(kExportPreset1280x720, 30);
    option->setPublishingEndPoint(endPoint);
    return option;
}

TEST(PublicationTest, TakesTheEndPointsValuesAndACopyOfTheOption)
{
    const auto endPoint = PublicationTestEndPoint::make("YouTube");
    endPoint->title = QStringLiteral("Trip");
    const auto option = option720(endPoint);
    const auto publication = Publication::publicationWithDateAndTime(kWhen, option);
    EXPECT_EQ(publication->dateAndTime(), kWhen);
    EXPECT_EQ(publication->persistenceKey(),
              QStringLiteral("settings-")
                  + plat::localizedDateString(kWhen, plat::DateFormatStyle::Medium, plat::DateFormatStyle::Medium));
    EXPECT_EQ(publication->title(), QStringLiteral("Trip"));
    EXPECT_EQ(publication->publicationDescription(), QStringLiteral("About YouTube"));
    EXPECT_EQ(publication->endPointName(), QStringLiteral("YouTube"));
    EXPECT_EQ(publication->endPointFactoryName(), QStringLiteral("Factory YouTube"));
    EXPECT_EQ(publication->publicationURL(), QUrl(QStringLiteral("https://example.org/v/1")));
    EXPECT_EQ(publication->icon(), endPoint->icon());
    ASSERT_TRUE(publication->exportOption());
    EXPECT_NE(publication->exportOption(), option);
    EXPECT_TRUE(publication->exportOption()->isEqual(option));
    EXPECT_EQ(publication->label(), QStringLiteral("Trip (1280x720)"));
    EXPECT_EQ(publication->lowerDetail(),
              plat::localizedDateString(kWhen, plat::DateFormatStyle::Short, plat::DateFormatStyle::Medium));
    EXPECT_EQ(publication->lowerDetailTextColour(), QLXWindowTheme::theme()->disabledTextColor());
}

TEST(PublicationTest, Labels)
{
    const auto untitled = Publication::publicationWithDateAndTime(kWhen, option720());
    EXPECT_EQ(untitled->title(), QString());
    EXPECT_EQ(untitled->endPointName(), QString());
    EXPECT_EQ(untitled->label(), QStringLiteral("Untitled (1280x720)"));
    const auto bare = Publication::publicationWithDateAndTime(kWhen, nullptr);
    EXPECT_EQ(bare->label(), QStringLiteral("Untitled"));
    bare->setTitle(QStringLiteral("100% done"));
    EXPECT_EQ(bare->label(), QStringLiteral("100% done"));
}

TEST(PublicationTest, DatesThatFormatAlikeGiveTheSameKey)
{
    const auto first = Publication::publicationWithDateAndTime(kWhen, nullptr);
    const auto sameSecond = Publication::publicationWithDateAndTime(kWhen.addMSecs(500), nullptr);
    const auto nextDay = Publication::publicationWithDateAndTime(kWhen.addDays(1), nullptr);
    EXPECT_EQ(first->persistenceKey(), sameSecond->persistenceKey());
    EXPECT_NE(first->persistenceKey(), nextDay->persistenceKey());
    EXPECT_FALSE(first->isEqual(sameSecond)); // the dates themselves differ
}

TEST(PublicationTest, CopiesAreEqualAndIndependent)
{
    const auto endPoint = PublicationTestEndPoint::make("Vimeo");
    const auto source = Publication::publicationWithDateAndTime(kWhen, option720(endPoint));
    const auto copy = source->copy();
    EXPECT_TRUE(copy->isEqual(source));
    EXPECT_EQ(copy->hash(), source->hash());
    copy->exportOption()->setSize(QSizeF(320, 240));
    EXPECT_EQ(source->exportOption()->size(), QSizeF(1280, 720));
    EXPECT_FALSE(copy->isEqual(source));
    const auto retitled = source->copy();
    retitled->setTitle(QStringLiteral("Other"));
    EXPECT_FALSE(retitled->isEqual(source));
}

TEST(PublicationTest, ArchiveRoundTrips)
{
    const auto endPoint = PublicationTestEndPoint::make("Vimeo");
    endPoint->title = QStringLiteral("Holiday");
    const std::vector<PublicationPtr> publications = {
        Publication::publicationWithDateAndTime(kWhen, option720(endPoint)),
        Publication::publicationWithDateAndTime(kWhen, option720()),
        Publication::publicationWithDateAndTime(kWhen, nullptr),
    };
    for (const PublicationPtr &publication : publications) {
        plat::ErrorPtr error;
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(publication, &error);
        ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
        const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Publication>(data, &error);
        ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
        EXPECT_TRUE(decoded->isEqual(publication)) << publication->label().toStdString();
        EXPECT_EQ(decoded->hash(), publication->hash());
    }
}

} // namespace
