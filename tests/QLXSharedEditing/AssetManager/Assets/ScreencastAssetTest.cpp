// The screen recording's asset and its side file; the small pictures and
// equivalent tracks of assets.
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"
#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Input/InputEvent.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <thread>

using namespace assetfixtures;

namespace {

std::shared_ptr<MetadataRecorder> recorderWithPresses(const QList<QPair<plat::InputEventType, QPointF>> &presses)
{
    auto recorder = std::make_shared<MetadataRecorder>();
    recorder->clearRecording();
    double seconds = 1.0;
    for (const auto &[type, location] : presses) {
        plat::InputEvent event;
        event.type = type;
        event.timestamp = plat::HostClock::fromSeconds(seconds += 0.5);
        event.location = location;
        recorder->recordEvent(std::make_shared<const plat::InputEvent>(event));
    }
    return recorder;
}

} // namespace

TEST(ScreencastAssetTest, SideFileIsWrittenWholeAndReadBack)
{
    QTemporaryDir folder;
    const QString movie = makeRecording(folder.filePath(QStringLiteral("clip.take.mov")));
    const QString side = folder.filePath(QStringLiteral("clip.take.metadata"));
    EXPECT_THROW(ScreencastAsset::assetWithAVAsset(movieAt(movie)), plat::Exception);

    const auto empty = ScreencastAsset::assetWithAVAsset(movieAt(movie), nullptr);
    plat::ErrorPtr error;
    EXPECT_FALSE(empty->saveScreencastMetadata(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Can't save the metadata - the asset")));
    EXPECT_FALSE(QFileInfo::exists(side));
    EXPECT_EQ(empty->readableName(), QStringLiteral("Screencast"));

    const auto first = recorderWithPresses({{plat::InputEventType::LeftMouseDown, {10, 20}}});
    auto asset = ScreencastAsset::assetWithAVAsset(movieAt(movie), first);
    ASSERT_TRUE(asset->saveScreencastMetadata(&error));
    const auto second = recorderWithPresses(
        {{plat::InputEventType::LeftMouseDown, {10, 20}}, {plat::InputEventType::RightMouseDown, {50, 80}}});
    asset->setMetadata(second);
    ASSERT_TRUE(asset->saveScreencastMetadata(&error));
    const auto readBack = ScreencastAsset::loadAndVerifyMetadataFrom(movieAt(movie));
    ASSERT_TRUE(readBack);
    ASSERT_TRUE(readBack->copyOfEvents());
    EXPECT_EQ(readBack->copyOfEvents()->size(), 2u);
    // No temporary file is left beside the movie.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    // A side file holding something else is no recorder.
    ASSERT_TRUE(plat::KeyedArchiver::archiveRootValue(QVariant(QStringLiteral("text")), side));
    EXPECT_FALSE(ScreencastAsset::loadAndVerifyMetadataFrom(movieAt(movie)));
}

TEST(ScreencastAssetTest, ClickBoxArchiveAndFiles)
{
    QTemporaryDir folder;
    const QString movie = makeRecording(folder.filePath(QStringLiteral("clip.mov")));
    struct Case
    {
        QList<QPair<plat::InputEventType, QPointF>> presses;
        QRectF expected;
    };
    const Case cases[] = {
        {{}, QRectF()},
        {{{plat::InputEventType::KeyDown, {5, 5}}}, QRectF()},
        {{{plat::InputEventType::LeftMouseDown, {-30, 40}}, {plat::InputEventType::OtherMouseDown, {-10, 60}}},
         QRectF(-30, 40, 20, 20)},
        {{{plat::InputEventType::RightMouseDown, {300, 200}},
          {plat::InputEventType::MouseMoved, {900, 900}},
          {plat::InputEventType::LeftMouseDown, {100, 250}}},
         QRectF(100, 200, 200, 50)},
    };
    for (const Case &c : cases) {
        const auto asset = ScreencastAsset::assetWithAVAsset(movieAt(movie), recorderWithPresses(c.presses));
        EXPECT_EQ(asset->mouseEventBoundingBox(), c.expected);
    }

    const auto asset = ScreencastAsset::assetWithAVAsset(
        movieAt(movie), recorderWithPresses({{plat::InputEventType::LeftMouseDown, {1, 2}}}));
    EXPECT_EQ(asset->urlsForAsset(), (QStringList {movie, folder.filePath(QStringLiteral("clip.metadata"))}));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(asset, &error);
    ASSERT_FALSE(data.isEmpty());
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses({Asset::kArchiveClassName}, data, &error);
    const auto proxy = std::dynamic_pointer_cast<AssetProxy>(root.value<plat::CodingPtr>());
    ASSERT_TRUE(proxy) << (error ? error->localizedDescription().toStdString() : "");
    const auto decoded = std::dynamic_pointer_cast<ScreencastAsset>(proxy->asset());
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->metadata());
    EXPECT_EQ(decoded->mouseEventBoundingBox(), QRectF(1, 2, 0, 0));
}

TEST(AssetTest, SmallPicturesAndEquivalentTracks)
{
    QTemporaryDir folder;
    const QString movie = makeRecording(folder.filePath(QStringLiteral("clip.mov")));
    const QString copy = folder.filePath(QStringLiteral("copy.mp4"));
    runFFmpeg({"-i", movie, "-map", "0", "-c", "copy", copy});
    const QString sound = makeSound(folder.filePath(QStringLiteral("tone.wav")));
    const QString picture = makePicture(folder.filePath(QStringLiteral("still.png")));

    const AssetPtr asset = Asset::assetWithAVAsset(movieAt(movie));
    const QImage thumb = asset->stillImage();
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.width(), 128);
    EXPECT_EQ(thumb.height(), 96);
    EXPECT_EQ(asset->stillImage(), thumb);
    EXPECT_EQ(Asset::assetWithAVAsset(movieAt(sound))->stillImage().width(), 128);
    EXPECT_EQ(Asset::assetWithAVAsset(movieAt(picture))->stillImage().size(), QSize(128, 96));

    // The same tracks in another container are found again; the smaller
    // video track is not taken for the larger one.
    const AssetPtr other = Asset::assetWithAVAsset(movieAt(copy));
    for (std::size_t i = 0; i < asset->tracks().size(); ++i)
        EXPECT_EQ(other->findTrackEquivalentTo(asset->tracks()[i], asset.get()), other->tracks()[i]) << i;
    EXPECT_FALSE(other->findTrackEquivalentTo(asset->tracks()[0], nullptr));
    EXPECT_TRUE(asset->isEqual(asset.get()));
    EXPECT_FALSE(asset->isEqual(other.get()));
    EXPECT_FALSE(asset->isEqual(nullptr));
}

TEST(ScreencastAssetTest, ManagersAreMadeOncePerRecording)
{
    QTemporaryDir folder;
    const QString movie = makeRecording(folder.filePath(QStringLiteral("clip.mov")));
    const auto asset = ScreencastAsset::assetWithAVAsset(
        movieAt(movie), recorderWithPresses({{plat::InputEventType::LeftMouseDown, {1, 2}}}));
    const auto cursor = asset->mouseCursorManager();
    const auto clicks = asset->mouseAnimationManager();
    const auto keys = asset->keyboardAnimationManager();
    ASSERT_TRUE(cursor && clicks && keys);
    EXPECT_EQ(asset->mouseCursorManager(), cursor);
    EXPECT_EQ(asset->mouseAnimationManager(), clicks);
    EXPECT_EQ(asset->keyboardAnimationManager(), keys);
    EXPECT_EQ(clicks->sortedButtonDownEvents().size(), 1u);

    // A new recording brings managers of its own.
    asset->setMetadata(recorderWithPresses(
        {{plat::InputEventType::LeftMouseDown, {1, 2}}, {plat::InputEventType::RightMouseDown, {3, 4}}}));
    EXPECT_NE(asset->mouseCursorManager(), cursor);
    EXPECT_NE(asset->keyboardAnimationManager(), keys);
    ASSERT_NE(asset->mouseAnimationManager(), clicks);
    EXPECT_EQ(asset->mouseAnimationManager()->sortedButtonDownEvents().size(), 2u);

    // Many first readers at once still share one manager.
    const auto fresh = ScreencastAsset::assetWithAVAsset(movieAt(movie), recorderWithPresses({}));
    std::vector<std::shared_ptr<MouseCursorManager>> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i)
        readers.emplace_back([&, i] { seen[i] = fresh->mouseCursorManager(); });
    for (std::thread &reader : readers)
        reader.join();
    for (const auto &manager : seen)
        EXPECT_EQ(manager, seen.front());
}

// A side file that cannot be written whole (the file-size limit of this
// process stops the write) leaves the previous side file as it was and says so.
TEST(ScreencastAssetTest, AFailedSaveKeepsThePreviousSideFile)
{
    QTemporaryDir folder;
    const QString movie = makeRecording(folder.filePath(QStringLiteral("clip.mov")));
    const QString side = folder.filePath(QStringLiteral("clip.metadata"));
    const auto asset = ScreencastAsset::assetWithAVAsset(movieAt(movie), recorderWithPresses({}));
    ASSERT_TRUE(asset->saveScreencastMetadata());
    QFile previous(side);
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    const QByteArray before = previous.readAll();
    previous.close();

    QList<QPair<plat::InputEventType, QPointF>> many;
    for (int i = 0; i < 3000; ++i)
        many.append({plat::InputEventType::LeftMouseDown, QPointF(i, i)});
    asset->setMetadata(recorderWithPresses(many));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size() + 1024);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    plat::ErrorPtr error;
    const bool saved = asset->saveScreencastMetadata(&error);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Unable to save the metadata")));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}
