// Channel labels: names, equality, copies and archives.
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"

#include <gtest/gtest.h>

TEST(ChannelLabel, WellKnownLabels)
{
    struct Case
    {
        std::shared_ptr<ChannelLabel> label;
        quint32 tag;
        const char *name;
    };
    const Case cases[] = {{ChannelLabel::mono(), 42, "Mono"},
                          {ChannelLabel::unknown(), 0xFFFFFFFF, "Unknown"},
                          {ChannelLabel::unused(), 0, "Unused"},
                          {ChannelLabel::left(), 1, "Left"},
                          {ChannelLabel::right(), 2, "Right"},
                          {ChannelLabel::leftSurround(), 5, "Left Surround"},
                          {ChannelLabel::rightSurround(), 6, "Right Surround"}};
    for (const Case &c : cases) {
        ASSERT_TRUE(c.label) << c.name;
        EXPECT_EQ(c.label->label(), c.tag);
        EXPECT_EQ(c.label->name(), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(ChannelLabel::left()->fullDescription(), QStringLiteral("Left (1)"));
}

TEST(ChannelLabel, EqualityByTagAndCopies)
{
    const auto a = ChannelLabel::labelWithNameAndTag(QStringLiteral("Front"), 1);
    const auto b = ChannelLabel::labelWithNameAndTag(QStringLiteral("Links"), 1);
    const auto c = ChannelLabel::labelWithNameAndTag(QStringLiteral("Front"), 2);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_FALSE(a->isEqual(c.get()));
    EXPECT_FALSE(a->isEqual(nullptr));
    const auto copy = a->copy();
    EXPECT_NE(copy, a);
    EXPECT_TRUE(copy->isEqual(a.get()));
    EXPECT_EQ(copy->name(), a->name());
}

TEST(ChannelLabel, ArchiveKeepsNameAndTag)
{
    for (const auto &label : {ChannelLabel::labelWithNameAndTag(QStringLiteral("Rear"), 33), ChannelLabel::unknown()}) {
        plat::ErrorPtr error;
        const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(label, &error);
        ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : std::string());
        const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<ChannelLabel>(data, &error);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->name(), label->name());
        EXPECT_EQ(decoded->label(), label->label());
    }
}

TEST(ChannelLabel, UnnamedDescriptionGivesAnError)
{
    plat::audio::ChannelDescription description;
    description.channelLabel = 999;
    plat::ErrorPtr error;
    EXPECT_FALSE(ChannelLabel::labelForAudioChannelDescription(description, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ChannelLabel"));
    EXPECT_NE(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Could not create a human readable label from description, code: %1").arg(error->code()));
    EXPECT_FALSE(ChannelLabel::labelForChannelTag(999));
}
