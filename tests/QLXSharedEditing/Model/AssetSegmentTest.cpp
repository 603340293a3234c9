// Asset segments over movies made with ffmpeg: creation checks, time edits
// bounded by the asset, refused edits that change nothing, the archive and
// resolution of a decoded project's group.
#include "QLXSharedEditing/Source/Model/AssetSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"
#include "tests/support/VkTest.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace assetfixtures;
using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

struct MovieFixture : ProjectFolder
{
    AssetPtr asset = manager->loadAndWaitForAsset(makeRecording(inAssets(QStringLiteral("clip.mov"))));
    MediaTime assetDuration() const { return asset->assetDuration(); }
};

std::string raisedReason(const std::function<void()> &make, QString *name = nullptr)
{
    try {
        make();
    } catch (const plat::Exception &exception) {
        if (name)
            *name = exception.name();
        return exception.reason().toStdString();
    }
    return "(nothing raised)";
}

} // namespace

TEST(AssetSegmentTest, CreationChecksItsRangesAgainstTheAsset)
{
    MovieFixture f;
    ASSERT_TRUE(f.asset);
    const auto segment = AssetSegment::segmentWithAsset(f.asset);
    EXPECT_EQ(segment->sourceTimeRange(), f.asset->timeRangeForAsset());
    EXPECT_EQ(segment->targetTimeRange(), f.asset->timeRangeForAsset());
    EXPECT_FALSE(segment->isSegmentDoingSourceTargetMapping());
    EXPECT_EQ(segment->greatestPossibleEndTime().compare(f.assetDuration()), 0);
    EXPECT_TRUE(segment->containsVideo());
    EXPECT_TRUE(segment->containsAudio());
    EXPECT_EQ(segment->keyToUseToGetDefaults(), QStringLiteral("media"));
    // Only asset segments (of any kind) pass the asset-segment test.
    EXPECT_EQ(AssetSegment::asAssetSegment(segment), segment);
    const std::shared_ptr<BasicSegment> multiple = MultipleTrackSegment::segmentWithAsset(f.asset);
    EXPECT_EQ(AssetSegment::asAssetSegment(multiple).get(), multiple.get());
    EXPECT_FALSE(AssetSegment::asAssetSegment(BasicSegment::segment()));
    EXPECT_FALSE(AssetSegment::asAssetSegment(nullptr));

    struct Case
    {
        const char *name;
        std::function<void()> make;
        const char *reason;
    };
    const Case cases[] = {
        {"no asset", [] { AssetSegment::segmentWithAsset(AssetPtr()); }, "Asset cannot be nil"},
        {"past the end", [&] { AssetSegment::segmentWithAsset(f.asset, seconds(1, 5), seconds(0, 5)); },
         "Specified source time range (s:"},
        {"empty source", [&] { AssetSegment::segmentWithAsset(f.asset, seconds(1, 0), seconds(0, 1)); },
         "Source duration cannot be <= 0"},
        {"empty target", [&] { AssetSegment::segmentWithAsset(f.asset, seconds(0, 1), seconds(0, 0)); },
         "Target duration cannot be <= 0"},
        {"invalid target", [&] { AssetSegment::segmentWithAsset(f.asset, seconds(0, 1), MediaTimeRange::invalid()); },
         "Invalid target timeMap"},
    };
    for (const Case &c : cases) {
        QString name;
        const std::string reason = raisedReason(c.make, &name);
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.name << ": " << reason;
        EXPECT_EQ(name, AssetSegment::kAssetSegmentException) << c.name;
    }

    // Half speed: a second of media over two seconds of timeline.
    const auto slow = AssetSegment::segmentWithAsset(f.asset, seconds(0, 1), seconds(3, 2));
    EXPECT_TRUE(slow->isSegmentDoingSourceTargetMapping());
    EXPECT_NEAR(slow->mapTimeFromSourceToTarget(MediaTime::makeWithSeconds(0.5, 600)).seconds(), 1.0, 1e-6);
    EXPECT_NEAR(slow->greatestPossibleEndTime().seconds(), 3 + 2 * f.assetDuration().seconds(), 1e-3);
}

// Whether a segment holds sound follows its asset's tracks, asked again
// after every range change (as the model asks it there).
TEST(AssetSegmentTest, ContainsAudioFollowsTheAssetsTracks)
{
    ProjectFolder project;
    struct Case
    {
        const char *name;
        std::function<QString(const QString &)> make;
        bool audio;
        bool video;
    };
    const Case cases[] = {
        {"a recording", [](const QString &path) { return makeRecording(path); }, true, true},
        {"a sound", [](const QString &path) { return makeSound(path); }, true, false},
        {"a silent movie",
         [](const QString &path) {
             runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30", "-t", "2", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", path});
             return path;
         },
         false, true},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = project.inAssets(QStringLiteral("case%1.%2").arg(index++).arg(c.video ? "mov" : "m4a"));
        const AssetPtr asset = project.manager->loadAndWaitForAsset(c.make(path));
        ASSERT_TRUE(asset);
        const auto segment = AssetSegment::segmentWithAsset(asset);
        EXPECT_EQ(segment->containsAudio(), c.audio);
        EXPECT_EQ(segment->containsVideo(), c.video);
        ASSERT_TRUE(segment->setTargetTimeRange(MediaTimeRange(MediaTime::make(1, 1), MediaTime::make(1, 2))));
        EXPECT_EQ(segment->containsAudio(), c.audio);
    }
}

TEST(AssetSegmentTest, TimeEditsStayInsideTheAssetAndRefusedEditsChangeNothing)
{
    MovieFixture f;
    ASSERT_TRUE(f.asset);
    const auto segment = AssetSegment::segmentWithAsset(f.asset, seconds(0.5, 1), seconds(10, 1));

    // Longer than the rest of the asset: the source ends at the asset's end.
    ASSERT_TRUE(segment->setTargetDuration(MediaTime::makeWithSeconds(30, 600)));
    EXPECT_EQ(segment->sourceTimeRange().end().compare(f.assetDuration()), 0);
    EXPECT_NEAR(segment->targetTimeRange().duration().seconds(), f.assetDuration().seconds() - 0.5, 1e-3);

    const MediaTimeRange source = segment->sourceTimeRange();
    const MediaTimeRange target = segment->targetTimeRange();
    plat::ErrorPtr error;
    EXPECT_FALSE(segment->setTargetDuration(MediaTime::zero(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kErrorInvalidTime);
    // A start whose source time lies before the asset.
    error.reset();
    EXPECT_FALSE(segment->setTargetStart(MediaTime::makeWithSeconds(9, 600), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Cannot set source time to")));
    // A target range the base refuses leaves the source range alone.
    EXPECT_FALSE(segment->setTargetRange(MediaTimeRange::invalid(), seconds(0, 1)));
    // A source range past the asset's end.
    EXPECT_FALSE(
        segment->setTargetRange(seconds(10, 1), MediaTimeRange(MediaTime::makeWithSeconds(1, 600), f.assetDuration())));
    EXPECT_EQ(segment->sourceTimeRange(), source);
    EXPECT_EQ(segment->targetTimeRange(), target);

    // A trim inside keeps both ends.
    ASSERT_TRUE(segment->setTargetStart(MediaTime::makeWithSeconds(10.5, 600)));
    EXPECT_NEAR(segment->sourceTimeRange().start().seconds(), 1.0, 1e-6);
    EXPECT_EQ(segment->sourceTimeRange().end().compare(source.end()), 0);
    EXPECT_EQ(segment->targetTimeRange().end().compare(target.end()), 0);
    // The whole asset is a source range the segment takes.
    ASSERT_TRUE(segment->setTargetRange(seconds(0, 2), f.asset->timeRangeForAsset()));
    EXPECT_EQ(segment->sourceTimeRange(), f.asset->timeRangeForAsset());
}

TEST(AssetSegmentTest, AssetReplacementCopiesAndTheDecodedProjectResolves)
{
    MovieFixture f;
    ASSERT_TRUE(f.asset);
    const auto segment = AssetSegment::segmentWithAsset(f.asset, seconds(0.25, 1), seconds(4, 1));
    int announcements = 0;
    const auto token = segment->observe(kSegmentAssetKey, {}, [&](const plat::KeyValueChange &) { ++announcements; });
    EXPECT_TRUE(segment->replaceAssetReference(f.asset));
    EXPECT_EQ(announcements, 0);
    const AssetPtr other = Asset::assetWithAVAsset(f.asset->avasset());
    EXPECT_TRUE(segment->replaceAssetReference(other));
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(segment->asset(), other);

    const auto copy = AssetSegment::segmentWithAsset(f.asset);
    copy->copyAssetPropertiesFrom(*segment);
    EXPECT_EQ(copy->asset(), other);
    EXPECT_EQ(copy->sourceTimeRange(), segment->sourceTimeRange());
    const auto plain = BasicSegment::segment();
    QString name;
    raisedReason([&] { copy->copyAssetPropertiesFrom(*plain); }, &name);
    EXPECT_EQ(name, AssetSegment::kBadSegmentCopyException);

    // A segment as decoding leaves it: holding the proxy of its asset.
    auto decodedAsset = std::make_shared<Asset>();
    decodedAsset->setRelativePath(QStringLiteral("clip.mov"));
    const auto decodedSegment = AssetSegment::segmentWithAsset(f.asset, seconds(0.25, 1), seconds(4, 1));
    decodedSegment->setAsset(std::make_shared<AssetProxy>(decodedAsset));
    auto decoded = std::make_shared<GroupSegment>();
    ASSERT_TRUE(decoded->addSegment(decodedSegment));
    ASSERT_TRUE(decoded->addSegment(BasicSegment::segmentWithTimeRange(seconds(0, 1))));

    // A full copy shares the asset object and keeps the ranges and the uid.
    const auto full = std::dynamic_pointer_cast<AssetSegment>(segment->copySegment());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->asset(), segment->asset());
    EXPECT_EQ(full->sourceTimeRange(), segment->sourceTimeRange());
    EXPECT_EQ(full->targetTimeRange(), segment->targetTimeRange());
    EXPECT_EQ(full->uid(), segment->uid());

    // The archive: the asset comes back as a proxy that resolution replaces.
    plat::ErrorPtr archiveError;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(segment, &archiveError);
    ASSERT_FALSE(data.isEmpty()) << (archiveError ? archiveError->localizedDescription().toStdString() : "");
    const auto unarchived = std::dynamic_pointer_cast<AssetSegment>(
        plat::KeyedUnarchiver::unarchivedObjectOfClasses(
            QStringList {AssetSegment::kClassName} + BasicSegment::bagValueClasses(), data, &archiveError)
            .value<plat::CodingPtr>());
    ASSERT_TRUE(unarchived) << (archiveError ? archiveError->localizedDescription().toStdString() : "");
    EXPECT_TRUE(std::dynamic_pointer_cast<AssetProxy>(unarchived->asset()));
    EXPECT_EQ(unarchived->sourceTimeRange(), segment->sourceTimeRange());
    EXPECT_EQ(unarchived->targetTimeRange(), segment->targetTimeRange());
    EXPECT_EQ(unarchived->asset()->relativePath(), QStringLiteral("clip.mov"));

    bool handled = false;
    EXPECT_TRUE(f.manager->resolveAssetsForGroup(
        *decoded, [&](bool all, const plat::ErrorPtr &, const QVariantMap &) { handled = all; }));
    EXPECT_EQ(decodedSegment->asset(), f.manager->lookupAssetForURL(f.asset->URL()));
    EXPECT_EQ(f.manager->assetsResolvedThisRound(), 2);
    EXPECT_TRUE(vktest::waitUntil([&] { return handled; }));
}
