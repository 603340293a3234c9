#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

MediaTime archiveSec(double s) { return MediaTime::makeWithSeconds(s, 600); }
MediaTimeRange archiveRange(double start, double duration)
{
    return MediaTimeRange(archiveSec(start), archiveSec(duration));
}

std::shared_ptr<BasicSegment> roundTrip(const std::shared_ptr<BasicSegment> &segment, plat::ErrorPtr *error = nullptr)
{
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(segment, error);
    return plat::KeyedUnarchiver::unarchivedObjectOfClass<BasicSegment>(data, error);
}

// An object class that no segment keeps in its bag.
class Stranger : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &) const override {}
    bool initWithCoder(plat::KeyedUnarchiver &) override { return true; }
};
[[maybe_unused]] const bool kStrangerRegistered = plat::registerArchiveClassWhenLoaded<Stranger>(
    QStringLiteral("SegmentBaseTestStranger"));

} // namespace

TEST(BasicSegmentArchive, RoundTripKeepsIdentityRangesBagEffectsAndLinks)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(2, 5));
    segment->setName(QStringLiteral("Title"));
    segment->setZOrderWithNoValidation(3);
    segment->setTranslation(QLXVector3::vectorWithX(10, 0, 20));
    segment->setSize(ZephroSize::sizeWithPoints(QSizeF(100, 50), 2.0));
    segment->setShadowColour(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
    segment->setOpacityEffectInDuration(0.5);
    const auto other = BasicSegment::segmentWithTimeRange(archiveRange(8, 1));
    const auto collection = std::make_shared<SegmentCollection>();
    collection->addSegmentsToCollection({segment, other});
    ASSERT_TRUE(segment->addSegmentMarkerAtTargetTime(archiveSec(3)));

    plat::ErrorPtr error;
    const auto back = roundTrip(segment, &error);
    ASSERT_TRUE(back) << (error ? error->description().toStdString() : std::string());
    EXPECT_EQ(back->uid(), segment->uid());
    EXPECT_EQ(back->name(), QStringLiteral("Title"));
    EXPECT_EQ(back->zOrder(), 3);
    EXPECT_EQ(back->targetTimeRange(), archiveRange(2, 5));
    EXPECT_EQ(back->translation()->z(), 20);
    EXPECT_EQ(back->size()->sizeInPoints(), QSizeF(100, 50));
    EXPECT_EQ(back->shadowColour(), segment->shadowColour());
    EXPECT_DOUBLE_EQ(back->opacityEffectInDuration(), 0.5);
    ASSERT_TRUE(back->collection());
    // The other member is held by nothing but the (weak) collection here; a
    // group holds both in a project.
    EXPECT_TRUE(back->collection()->containsSegment(back.get()));
    const auto markers = back->markers();
    ASSERT_EQ(markers.size(), 1);
    const auto marker = plat::objectFromVariant<SegmentMarker>(markers.front());
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->segment(), back) << "markers are told their segment";
    EXPECT_FALSE(back->objectIsBeingCreated());
}

TEST(BasicSegmentArchive, ColourSpaceTravelsAsItsProfile)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(0, 1));
    ASSERT_TRUE(segment->colorSpace());
    ASSERT_TRUE(segment->colorSpace()->colourProfile()) << "new segments have the generic RGB space";
    segment->setColorSpace(ColourSpace::colourSpaceWithProfile(ColourProfile::createHDTV()));
    const auto back = roundTrip(segment);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->colorSpace() && back->colorSpace()->colourProfile());
    EXPECT_EQ(back->colorSpace()->colourProfile()->iccData(), segment->colorSpace()->colourProfile()->iccData());
    const auto copy = segment->copySegment();
    EXPECT_EQ(copy->colorSpace(), segment->colorSpace());
}

TEST(BasicSegmentArchive, WritesNoLinkKeysWithoutLinks)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(0, 1));
    plat::KeyedArchiver archiver;
    segment->encodeWithCoder(archiver);
    plat::KeyedUnarchiver reader(archiver.finishEncoding());
    for (const QString &key : {kSegmentCollectionKey, kSegmentInTransition, kSegmentOutTransition})
        EXPECT_FALSE(reader.containsValueForKey(key)) << key.toStdString();
    EXPECT_TRUE(reader.containsValueForKey(QStringLiteral("kSegmentUIDKey")));
    EXPECT_TRUE(reader.containsValueForKey(QStringLiteral("kNameKey")));
}

TEST(BasicSegmentArchive, ABagClassNoSegmentStoresRefusesTheArchive)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(0, 1));
    segment->setObjectProperty(QStringLiteral("odd"), plat::variantFromObject(std::make_shared<Stranger>()));
    plat::ErrorPtr error;
    EXPECT_EQ(roundTrip(segment, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("SegmentBaseTestStranger")));
    // The same refusal guards the clipboard.
    const QByteArray clip = segment->pasteboardPropertyListForType(BasicSegment::kPasteboardTypeArrayOfSegments);
    ASSERT_FALSE(clip.isEmpty());
    EXPECT_EQ(BasicSegment::segmentFromPasteboardPropertyList(clip), nullptr);
    EXPECT_TRUE(segment->pasteboardPropertyListForType(QStringLiteral("public.text")).isEmpty());
}

TEST(BasicSegmentArchive, OldArchivesGetTheirMissingValues)
{
    // An archive made by hand with only a range and an empty bag.
    plat::KeyedArchiver archiver;
    class Minimal : public plat::Coding
    {
    public:
        void encodeWithCoder(plat::KeyedArchiver &coder) const override
        {
            plat::encodeMediaTimeRange(coder, MediaTimeRange(MediaTime::make(1, 1), MediaTime::make(2, 1)),
                                       QStringLiteral("kTargetTimeRangeKey"));
            coder.encodeVariantMap({}, QStringLiteral("kPropertiesKey"));
        }
        bool initWithCoder(plat::KeyedUnarchiver &) override { return true; }
    };
    Minimal minimal;
    minimal.encodeWithCoder(archiver);
    plat::KeyedUnarchiver reader(archiver.finishEncoding());
    const auto segment = std::make_shared<BasicSegment>();
    ASSERT_TRUE(segment->initWithCoder(reader));
    segment->awakeAfterDecoding(reader);
    EXPECT_EQ(segment->uid().size(), 36) << "a new identifier";
    EXPECT_TRUE(segment->selectable());
    EXPECT_TRUE(segment->scale()->isIdentity());
    EXPECT_TRUE(segment->translation()->isZero());
    EXPECT_TRUE(segment->opacityEffect()) << "the default opacity effect";
}

TEST(BasicSegmentCopies, CopyKeepsTheUidAndHashFollowsChanges)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(1, 4));
    const auto copy = segment->copySegment();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(segment.get()));
    EXPECT_EQ(copy->hash(), segment->hash());
    EXPECT_NE(copy->translation(), segment->translation()) << "the vectors are copies";
    const quint64 before = copy->complexHash();
    copy->setOpacity(0.5f);
    EXPECT_NE(copy->complexHash(), before);
    EXPECT_EQ(copy->hash(), segment->hash());

    // Every move or trim changes the change hash, however small or negative.
    struct Edit
    {
        const char *what;
        MediaTimeRange to;
    };
    const std::vector<Edit> edits = {
        {"one unit later", MediaTimeRange(MediaTime::make(601, 600), archiveSec(4))},
        {"sub-millisecond trim", MediaTimeRange(archiveSec(1), MediaTime::make(4 * 48000 - 1, 48000))},
        {"negative start", archiveRange(-1, 4)},
        {"another negative start", archiveRange(-2, 4)}};
    quint64 last = segment->complexHash();
    for (const Edit &edit : edits) {
        ASSERT_TRUE(segment->setTargetTimeRange(edit.to));
        const quint64 now = segment->complexHash();
        EXPECT_NE(now, last) << edit.what;
        last = now;
    }

    const auto stranger = BasicSegment::segmentWithTimeRange(archiveRange(1, 4));
    EXPECT_FALSE(stranger->isEqual(segment.get())) << "equality is by uid, not by hash";
}

TEST(BasicSegmentCopies, SplitPartsKeepTheirOwnIdentityAndRange)
{
    const auto source = BasicSegment::segmentWithTimeRange(archiveRange(0, 10));
    source->setOpacity(0.25f);
    const auto part = BasicSegment::segmentWithTimeRange(archiveRange(5, 5));
    const QString uid = part->uid();
    part->copySegmentPropertiesForSplitIntoPartsFrom(*source);
    EXPECT_EQ(part->uid(), uid);
    EXPECT_EQ(part->targetTimeRange(), archiveRange(5, 5));
    EXPECT_FLOAT_EQ(part->opacity(), 0.25f);
}

TEST(BasicSegmentCopies, SmartCopyOfTheStartOnly)
{
    const auto source = BasicSegment::segmentWithTimeRange(archiveRange(7, 1));
    const auto target = BasicSegment::segmentWithTimeRange(archiveRange(1, 3));
    ASSERT_TRUE(target->smartCopyTargetTimeRange(source.get(), {QStringLiteral("targetTimeRange.start")}));
    EXPECT_EQ(target->targetTimeRange(), archiveRange(7, 3));
}

TEST(BasicSegmentCompare, DeepCompareIgnoresSelectionAndNamesDifferences)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(0, 3));
    EXPECT_TRUE(segment->deepCompareSegmentPropertiesWith(*segment));
    const auto copy = segment->copySegment();
    copy->select();
    EXPECT_TRUE(copy->deepCompareSegmentPropertiesWith(*segment));
    copy->setOpacity(0.1f);
    EXPECT_FALSE(copy->deepCompareSegmentPropertiesWith(*segment));
}

TEST(BasicSegmentTexts, StatsTexts)
{
    const auto segment = BasicSegment::segmentWithTimeRange(archiveRange(0, 3));
    EXPECT_TRUE(segment->statsSummary().startsWith(QStringLiteral("Basic, sc: 1.00")));
    EXPECT_EQ(segment->statsWindowDescription(), QStringLiteral("<resolving>"));
    EXPECT_TRUE(
        segment->shortDescription().startsWith(QStringLiteral("BasicSegment(<unassigned>, 0.00s with dur 3.00s)")));
}

// A segment archive written by this code and committed: decoding it must keep
// working as the code changes (keys, value forms, classes). Regenerate only on
// purpose, with VK_WRITE_GOLDEN_SEGMENT=1.
TEST(BasicSegmentArchive, CommittedArchiveStillDecodes)
{
    const QString path = vktest::fixturePath(QStringLiteral("segments/BasicSegment.archive"));
    if (qEnvironmentVariableIsSet("VK_WRITE_GOLDEN_SEGMENT")) {
        const auto segment = BasicSegment::segmentWithTimeRange(
            MediaTimeRange(MediaTime::make(3, 2), MediaTime::make(5, 2)));
        segment->setUid(QStringLiteral("6F1C2E4A-9B3D-4E51-8A7C-2D0F5B9E1C3A"));
        segment->setName(QStringLiteral("Golden"));
        segment->setZOrderWithNoValidation(2);
        segment->setTranslation(QLXVector3::vectorWithX(10, 0, 20));
        segment->setOpacity(0.75f);
        segment->setOpacityEffectInDuration(0.5);
        segment->setShadowColour(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
        ASSERT_TRUE(plat::KeyedArchiver::archiveRootObject(segment, path));
    }
    plat::ErrorPtr error;
    const auto segment = plat::KeyedUnarchiver::unarchiveObjectOfClassWithFile<BasicSegment>(path, &error);
    ASSERT_TRUE(segment) << (error ? error->description().toStdString() : std::string());
    EXPECT_EQ(segment->uid(), QStringLiteral("6F1C2E4A-9B3D-4E51-8A7C-2D0F5B9E1C3A"));
    EXPECT_EQ(segment->name(), QStringLiteral("Golden"));
    EXPECT_EQ(segment->zOrder(), 2);
    EXPECT_EQ(segment->targetTimeRange(), MediaTimeRange(MediaTime::make(3, 2), MediaTime::make(5, 2)));
    EXPECT_EQ(segment->translation()->z(), 20);
    EXPECT_FLOAT_EQ(segment->opacity(), 0.75f);
    EXPECT_DOUBLE_EQ(segment->opacityEffectInDuration(), 0.5);
    EXPECT_EQ(segment->shadowColour(), QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1.0f));
}
