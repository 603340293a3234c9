// Dictionaries with media times to property-list values and back.
#include "QLXAVFoundation/Source/Recording/QLXCMTimeDictionaryUtils.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QRectF>

#include <gtest/gtest.h>

using plat::MediaTime;

TEST(QLXAVTimeDictionary, TimesRoundTripAndOtherBoxesAreDropped)
{
    const QVariantMap original {{QStringLiteral("a"), QVariant::fromValue(MediaTime::make(1, 30))},
                                {QStringLiteral("b"), QStringLiteral("text")},
                                {QStringLiteral("n"), 42},
                                {QStringLiteral("r"), QRectF(0, 0, 1, 1)},
                                {QStringLiteral("bad"), QVariant::fromValue(MediaTime::invalid())}};
    const QVariantMap plist = QLXCMTimeDictionaryUtils::convertCMTimesToDictionaryRep(original);
    EXPECT_EQ(plist.keys(), (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("bad")}));
    const QVariantMap entry = plist.value(QStringLiteral("a")).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("isTime")).toString(), QStringLiteral("YES"));
    EXPECT_EQ(entry.value(QStringLiteral("value")).toMap(), MediaTime::make(1, 30).toDictionary());
    EXPECT_EQ(plist.value(QStringLiteral("b")).toString(), QStringLiteral("text"));

    const QVariantMap back = QLXCMTimeDictionaryUtils::convertDictionaryRepToCMTimes(plist);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.value(QStringLiteral("a")).value<MediaTime>(), MediaTime::make(1, 30));
    EXPECT_EQ(back.value(QStringLiteral("b")).toString(), QStringLiteral("text"));
    EXPECT_FALSE(back.value(QStringLiteral("bad")).value<MediaTime>().isValid()) << "invalid stays invalid";
    EXPECT_EQ(original.value(QStringLiteral("n")).toInt(), 42) << "the argument is left alone";
}

TEST(QLXAVTimeDictionary, UnmarkedDictionariesAreDroppedAndNestedFormsKeepOuterKeys)
{
    const QVariantMap plist {
        {QStringLiteral("plain"), QVariantMap {{QStringLiteral("x"), 1}}},
        {QStringLiteral("noYes"), QVariantMap {{QStringLiteral("isTime"), QStringLiteral("NO")},
                                               {QStringLiteral("value"), MediaTime::zero().toDictionary()}}},
        {QStringLiteral("broken"), QVariantMap {{QStringLiteral("isTime"), QStringLiteral("YES")},
                                                {QStringLiteral("value"), QStringLiteral("junk")}}}};
    EXPECT_TRUE(QLXCMTimeDictionaryUtils::convertDictionaryRepToCMTimes(plist).isEmpty());

    const QVariantMap nested {{QStringLiteral("screen"),
                               QVariantMap {{QStringLiteral("first"), QVariant::fromValue(MediaTime::make(5, 1))}}}};
    const QVariantMap flat = QLXCMTimeDictionaryUtils::convertFromCMTimeBasedToDictionaryBased(nested);
    const QVariantMap again = QLXCMTimeDictionaryUtils::convertFromDictionaryBasedToCMTimeBased(flat);
    EXPECT_EQ(again.value(QStringLiteral("screen")).toMap().value(QStringLiteral("first")).value<MediaTime>(),
              MediaTime::make(5, 1));
}
