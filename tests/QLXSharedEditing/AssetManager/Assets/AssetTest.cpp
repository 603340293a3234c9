#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "tests/Platform/Media/PdfFixture.h"
#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace assetfixtures;

namespace {

// 2 s at 64x48: a named screen track, an unnamed camera track, two sound tracks.
QString assetTestRecording(const QTemporaryDir &folder, const QString &name)
{
    return assetfixtures::makeRecording(
        folder.filePath(name),
        {QStringLiteral("screen"), QString(), QStringLiteral("microphoneAudio"), QStringLiteral("systemAudio")});
}

TEST(AssetTest, TracksNamesTimesAndCacheKey)
{
    QTemporaryDir folder;
    const AssetPtr asset = assetAt(assetTestRecording(folder, QStringLiteral("clip.mov")));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->relativePath(), QStringLiteral("clip.mov"));
    EXPECT_EQ(asset->readableName(), QStringLiteral("clip"));
    EXPECT_TRUE(asset->containsAudio());
    EXPECT_FALSE(asset->isStillImageOnly());
    EXPECT_EQ(asset->videoTracks().size(), 2u);
    EXPECT_EQ(asset->audioTracks().size(), 2u);
    EXPECT_EQ(asset->trackNames(), (QSet<QString> {QStringLiteral("screen"), QStringLiteral("microphoneAudio"),
                                                   QStringLiteral("systemAudio")}));
    EXPECT_EQ(asset->trackWithQLXTrackName(QStringLiteral("systemAudio")), asset->audioTracks()[1]);
    EXPECT_EQ(asset->trackToUseForVideoThumbnail(), asset->videoTracks()[0]);
    EXPECT_DOUBLE_EQ(asset->fps(), 30.0);
    EXPECT_EQ(Asset::getSubsetOfTracksWithNames({QStringLiteral("systemAudio"), QStringLiteral("microphoneAudio")},
                                                asset->tracks()),
              (Asset::Tracks {asset->audioTracks()[1], asset->audioTracks()[0]}));

    const QString key = asset->veryFastToComputeAndAlmostUniqueString();
    const QString expected = QStringLiteral("%1-%2s-2a-2v")
                                 .arg(QFileInfo(asset->URL()).size())
                                 .arg(asset->assetDuration().seconds(), 0, 'f', 5);
    EXPECT_EQ(key, expected);

    EXPECT_FALSE(asset->timeRangeForTracks({}).isValid());
    const plat::MediaTimeRange all = asset->timeRangeForTracks(asset->tracks());
    EXPECT_NEAR(all.duration().seconds(), 2.0, 0.1);
    EXPECT_FALSE(asset->timeRangeForTrackName(QStringLiteral("nothing")).isValid());
    EXPECT_THROW(asset->timeRangeForTrackName(QString()), plat::Exception);
    EXPECT_THROW(Asset::assetWithAVAsset(nullptr), plat::Exception);
}

TEST(AssetTest, TrackReferencesResolveByNameThenByIdentifier)
{
    QTemporaryDir folder;
    const AssetPtr asset = assetAt(assetTestRecording(folder, QStringLiteral("clip.mov")));
    ASSERT_TRUE(asset);
    const QVariantList references = Asset::createTrackReferencesFrom(asset->tracks());
    ASSERT_EQ(references.size(), 4);
    EXPECT_EQ(references[0].toMap().value(QStringLiteral("trackName")).toString(), QStringLiteral("screen"));
    EXPECT_FALSE(references[1].toMap().contains(QStringLiteral("trackName")));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(asset->resolveAssetTrackReference(references[i].toMap()),
                  asset->tracks()[static_cast<std::size_t>(i)]);
    // A name the asset lacks falls back to the identifier.
    QVariantMap renamed = references[2].toMap();
    renamed.insert(QStringLiteral("trackName"), QStringLiteral("gone"));
    EXPECT_EQ(asset->resolveAssetTrackReference(renamed), asset->tracks()[2]);
    Asset::Tracks video, audio;
    plat::ErrorPtr error;
    EXPECT_FALSE(asset->resolveReferencesToTracks(video, audio, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("No references supplied"));
    QVariantList withUnknown = references;
    withUnknown.append(QVariantMap {{QStringLiteral("trackID"), 99}});
    EXPECT_TRUE(asset->resolveReferencesToTracks(video, audio, &withUnknown));
    EXPECT_EQ(video.size(), 2u);
    EXPECT_EQ(audio.size(), 2u);
}

TEST(AssetTest, StillPictureAndSoundFileKinds)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("still.png"));
    const QString sound = folder.filePath(QStringLiteral("sound.wav"));
    runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1", picture});
    runFFmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "1", sound});
    const AssetPtr still = assetAt(picture);
    ASSERT_TRUE(still);
    EXPECT_TRUE(still->isStillImageOnly());
    EXPECT_DOUBLE_EQ(still->fps(), 30.0);
    EXPECT_EQ(still->assetDuration(), plat::MediaTime::make(1, 30));
    EXPECT_TRUE(still->trackNames().isEmpty());
    const AssetPtr audio = assetAt(sound);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->isAudioOnly());
    EXPECT_TRUE(audio->containsAudio());
    EXPECT_FALSE(audio->isStillImageOnly());
    EXPECT_TRUE(Asset::doesURLRepresentAVFPlayableMedia(sound));
    EXPECT_FALSE(Asset::doesURLRepresentAVFPlayableMedia(picture));
}

void writeSparseFile(const QString &path, qint64 size, char lastByte)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.seek(size - 1));
    ASSERT_EQ(file.write(&lastByte, 1), 1);
}

TEST(AssetTest, SameFileElsewhereIsDecidedByContent)
{
    QTemporaryDir folder;
    const QString movie = assetTestRecording(folder, QStringLiteral("clip.mov"));
    const AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    const QString copy = folder.filePath(QStringLiteral("copy.mov"));
    ASSERT_TRUE(QFile::copy(movie, copy));
    const QString changed = folder.filePath(QStringLiteral("changed.mov"));
    ASSERT_TRUE(QFile::copy(movie, changed));
    {
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(100));
        ASSERT_EQ(file.write("X", 1), 1);
    }
    const QString shorter = folder.filePath(QStringLiteral("short.mov"));
    ASSERT_TRUE(QFile::copy(movie, shorter));
    ASSERT_TRUE(QFile::resize(shorter, 100));
    const struct
    {
        QString path;
        bool identical;
    } cases[] = {{copy, true},
                 {changed, false},
                 {shorter, false},
                 {folder.filePath(QStringLiteral("none")), false},
                 {folder.path(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(asset->isIdenticalToAssetAt(c.path), c.identical);
    }
    ASSERT_TRUE(asset->md5Hash());
    EXPECT_EQ(asset->md5Hash()->size(), 32);

    // The asset's own file gone: the question is open, so not the same file.
    const QString vanishing = folder.filePath(QStringLiteral("vanishing.mov"));
    ASSERT_TRUE(QFile::copy(movie, vanishing));
    const AssetPtr gone = assetAt(vanishing);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(QFile::remove(vanishing));
    EXPECT_FALSE(gone->isIdenticalToAssetAt(copy));
    EXPECT_TRUE(gone->removeFromDisk());
}

TEST(AssetTest, FilesBeyondTheDigestReachAreComparedWhole)
{
    QTemporaryDir folder;
    const qint64 size = qint64(1) << 30;
    const QString a = folder.filePath(QStringLiteral("a.bin"));
    const QString b = folder.filePath(QStringLiteral("b.bin"));
    const QString c = folder.filePath(QStringLiteral("c.bin"));
    writeSparseFile(a, size + 1, 'a');
    writeSparseFile(b, size + 1, 'b');
    writeSparseFile(c, size + 1, 'a');
    // The partial digest covers the first GiB only.
    EXPECT_EQ(Asset::generatePartialMD5ForFileAtPath(a), Asset::generatePartialMD5ForFileAtPath(b));
    const QString movie = folder.filePath(QStringLiteral("clip.mov"));
    runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
               movie});
    const AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    // An asset over the big file: point it there by its movie (the container
    // is not read for the digest).
    QFile::remove(movie);
    ASSERT_TRUE(QFile::rename(a, movie));
    EXPECT_FALSE(asset->isIdenticalToAssetAt(b));
    EXPECT_TRUE(asset->isIdenticalToAssetAt(c));
}

} // namespace

namespace {

TEST(AssetTest, FrameShownAtATimeAndPictureFiles)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("steps.mov"));
    // One grey level per second: 60 x the second.
    runFFmpeg({"-f", "lavfi", "-i", "nullsrc=s=64x48:r=10:d=3,format=gray,geq=lum=60*floor(T)", "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie});
    const AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    const auto track = asset->videoTracks().front();
    const struct
    {
        double seconds;
        int grey;
    } cases[] = {{1.5, 60}, {-2, 0}, {2.95, 120}, {99, 120}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const QImage image = asset->copyCGImageRefFromAVSegmentForTargetTime(
            plat::MediaTime::makeWithSeconds(c.seconds, 600), track);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(64, 48));
        EXPECT_NEAR(qGreen(image.pixel(32, 24)), c.grey, 8);
    }
    EXPECT_TRUE(asset->copyCGImageRefFromAVSegmentForTargetTime(plat::MediaTime::invalid(), track).isNull());
    EXPECT_TRUE(asset->copyImageForAsset().isNull());
    const QString picture = folder.filePath(QStringLiteral("still.png"));
    runFFmpeg({"-f", "lavfi", "-i", "color=c=red:s=20x10", "-frames:v", "1", picture});
    const AssetPtr still = assetAt(picture);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->copyImageForAsset().size(), QSize(20, 10));
}

// A PDF is a picture asset: its first page, capped, stands for it.
TEST(AssetTest, PdfDocumentIsAPictureOfItsFirstPage)
{
    // Loaded by a project's asset manager, as a dropped document would be.
    ProjectFolder project;
    const QString document = project.inAssets(QStringLiteral("slides.pdf"));
    ASSERT_TRUE(pdffixtures::writeQuartersPdf(document, QSizeF(200, 100)));
    plat::ErrorPtr loadError;
    const AssetPtr asset = project.manager->loadAndWaitForAsset(document, &loadError);
    ASSERT_TRUE(asset) << (loadError ? loadError->localizedDescription().toStdString() : "");
    EXPECT_TRUE(Asset::doesURLRepresentPDF(document));
    EXPECT_TRUE(asset->isStillImageOnly());
    EXPECT_FALSE(asset->containsAudio());
    EXPECT_TRUE(asset->tracks().empty());

    plat::ErrorPtr error;
    const QImage page = asset->copyPDFImageForAsset(&error);
    EXPECT_FALSE(error);
    EXPECT_EQ(page.size(), QSize(800, 400));

    const QImage small = asset->stillImage();
    ASSERT_EQ(small.size(), QSize(128, 64));
    pdffixtures::expectQuarters(small);
    EXPECT_EQ(asset->stillImage(), small);
}

TEST(AssetTest, DamagedPdfGivesNoPictureAndAnError)
{
    QTemporaryDir folder;
    // Readable as a PDF by its first bytes, but with no document after them.
    const QString damaged = folder.filePath(QStringLiteral("damaged.pdf"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << /Type /Catalog /Pages 2 0 R");
    }
    const AssetPtr asset = assetAt(damaged);
    ASSERT_TRUE(asset);
    EXPECT_TRUE(asset->isStillImageOnly());
    plat::ErrorPtr error;
    EXPECT_TRUE(asset->copyPDFImageForAsset(&error).isNull());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains(damaged)) << error->localizedDescription().toStdString();
    // Not kept: each call tries again, and none crashes.
    EXPECT_TRUE(asset->stillImage().isNull());
    EXPECT_TRUE(asset->stillImage().isNull());

    // Text named like a PDF is no asset at all.
    const QString text = folder.filePath(QStringLiteral("notes.pdf"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words, no document\n");
    }
    plat::ErrorPtr openError;
    EXPECT_FALSE(plat::MediaAsset::assetWithPath(text, &openError));
    ASSERT_TRUE(openError);
    EXPECT_EQ(openError->code(), plat::MediaAsset::kCannotOpenAsset);
}

} // namespace

namespace {

TEST(AssetTest, TrashedFilesLeaveTheirFolderForTheUsersTrash)
{
    QTemporaryDir folder;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    // The data folder must exist: without it this Qt puts the trash in the
    // working folder.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    const QString movie = folder.filePath(QStringLiteral("clip.mov"));
    runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast",
               movie});
    const AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    bool told = false;
    QVariantList trashed;
    EXPECT_TRUE(asset->moveToTrashWithHandler([&](bool allMoved, const QVariantList &items, plat::ErrorPtr) {
        told = true;
        EXPECT_TRUE(allMoved);
        trashed = items;
    }));
    EXPECT_TRUE(told);
    EXPECT_FALSE(QFile::exists(movie));
    ASSERT_EQ(trashed.size(), 1);
    const QString inTrash = trashed.front().toMap().value(QStringLiteral("trashedPath")).toString();
    EXPECT_TRUE(inTrash.startsWith(folder.filePath(QStringLiteral("data/Trash/files/")))) << inTrash.toStdString();
    EXPECT_TRUE(QFile::exists(inTrash));
    qputenv("XDG_DATA_HOME", oldDataHome);
}

} // namespace

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetProxy.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

namespace {

std::shared_ptr<Asset> decodeArchivedAsset(const QByteArray &data)
{
    plat::ErrorPtr error;
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses(
        {Asset::kArchiveClassName, QStringLiteral("BookmarkablePath")}, data, &error);
    EXPECT_FALSE(error) << (error ? error->description().toStdString() : "");
    return plat::objectFromVariant<Asset>(root);
}

TEST(AssetTest, ArchivedAssetsComeBackAsProxiesThatFollowTheirFile)
{
    QTemporaryDir folder;
    const QString movie = assetTestRecording(folder, QStringLiteral("clip.mov"));
    const AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    asset->setRelativePath(QStringLiteral("sub/clip.mov"));
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(asset, &error);
    ASSERT_FALSE(error);

    const auto decoded = decodeArchivedAsset(data);
    const auto proxy = std::dynamic_pointer_cast<AssetProxy>(decoded);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->relativePath(), QStringLiteral("sub/clip.mov"));
    EXPECT_EQ(proxy->URL(), movie);
    EXPECT_EQ(proxy->md5Hash(), asset->md5Hash());
    EXPECT_EQ(proxy->description(), QStringLiteral("AssetProxy"));
    EXPECT_TRUE(AssetProxy::isSelectorAllowed(QStringLiteral("URL")));
    EXPECT_FALSE(AssetProxy::isSelectorAllowed(QStringLiteral("tracks")));
    try {
        proxy->tracks();
        ADD_FAILURE() << "a proxy answered tracks";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("AssetProxy"));
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("tracks")));
    }
    EXPECT_THROW(proxy->removeFromDisk(), plat::Exception);
    EXPECT_TRUE(QFile::exists(movie));
    // Saved again before resolution, the reference survives.
    const auto again = decodeArchivedAsset(plat::KeyedArchiver::archivedDataWithRootObject(proxy, &error));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->relativePath(), QStringLiteral("sub/clip.mov"));

    // The file moved within its folder tree: the bookmark finds it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("moved"))));
    const QString moved = folder.filePath(QStringLiteral("moved/clip.mov"));
    ASSERT_TRUE(QFile::rename(movie, moved));
    EXPECT_EQ(decodeArchivedAsset(data)->URL(), moved);
    // Gone altogether: the archived location stays.
    ASSERT_TRUE(QFile::remove(moved));
    EXPECT_EQ(decodeArchivedAsset(data)->URL(), movie);

    // No file to bookmark: only the path and the location are written.
    const QByteArray withoutBookmark = plat::KeyedArchiver::archivedDataWithRootObject(asset, &error);
    const auto plain = decodeArchivedAsset(withoutBookmark);
    ASSERT_TRUE(plain);
    const auto unwrapped = std::dynamic_pointer_cast<AssetProxy>(plain)->asset();
    EXPECT_FALSE(unwrapped->bookmarkablePath());
    EXPECT_EQ(unwrapped->URL(), movie);
    EXPECT_TRUE(unwrapped->tracks().empty());
}

} // namespace

#include "QLXSharedEditing/Source/AssetManager/Assets/AssetAlias.h"

namespace {

TEST(AssetTest, AliasesOfferChosenTracksAndLeaveSharedFilesAlone)
{
    QTemporaryDir folder;
    const QString movie = assetTestRecording(folder, QStringLiteral("clip.mov"));
    AssetPtr asset = assetAt(movie);
    ASSERT_TRUE(asset);
    const auto screen = asset->videoTracks()[0];
    const auto microphone = asset->audioTracks()[0];

    plat::ErrorPtr error;
    const auto alias = AssetAlias::aliasWithAsset(asset, {screen}, {microphone}, QStringLiteral("Screen"), &error);
    ASSERT_TRUE(alias) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(alias->readableName(), QStringLiteral("Screen"));
    EXPECT_EQ(alias->tracks(), (Asset::Tracks {screen, microphone}));
    EXPECT_EQ(alias->trackNames(), (QSet<QString> {QStringLiteral("screen"), QStringLiteral("microphoneAudio")}));
    EXPECT_EQ(alias->URL(), movie);
    const auto videoOnly = asset->createVideoAliasWithVideoTracks(screen, QStringLiteral("Camera"));
    ASSERT_TRUE(videoOnly);
    EXPECT_EQ(videoOnly->tracks(), (Asset::Tracks {screen}));
    EXPECT_TRUE(videoOnly->audioTracks().empty());
    EXPECT_TRUE(alias->veryFastToComputeAndAlmostUniqueString().endsWith(QStringLiteral("-1a-1v")));

    // Not made without a name or without tracks.
    const struct
    {
        Asset::Tracks video;
        QString name;
        const char *message;
    } refused[] = {{{screen}, QString(), "Must specify a name for the Asset alias"},
                   {{}, QStringLiteral("x"), "Must specify > 0 videoTracks for an Asset alias"}};
    for (const auto &r : refused) {
        plat::ErrorPtr refusal;
        EXPECT_FALSE(AssetAlias::aliasWithAsset(asset, r.video, {}, r.name, &refusal));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->localizedDescription(), QString::fromLatin1(r.message));
    }

    // Moved onto another asset: tracks of the same names.
    const AssetPtr copy = assetAt(assetTestRecording(folder, QStringLiteral("copy.mov")));
    const auto moved = alias->createNewAliasWithThisAsset(copy);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->tracks(), (Asset::Tracks {copy->videoTracks()[0], copy->audioTracks()[0]}));
    const AssetAlias emptyA(asset, {}, {}, QStringLiteral("n"));
    const AssetAlias emptyB(copy, {}, {}, QStringLiteral("n"));
    EXPECT_TRUE(emptyA.isEqualToAlias(&emptyB));
    EXPECT_EQ(emptyA.hash(), emptyB.hash());

    // The file is the recording's: refused while the asset is held elsewhere.
    EXPECT_FALSE(alias->removeFromDisk(&error));
    EXPECT_TRUE(QFile::exists(movie));
    // The only holder may remove it.
    const auto lone = AssetAlias::aliasWithAssetThatNeedsToBeRetained(assetAt(movie), {screen}, {},
                                                                      QStringLiteral("S"));
    ASSERT_TRUE(lone);
    EXPECT_TRUE(lone->removeFromDisk(&error));
    EXPECT_FALSE(QFile::exists(movie));
}

} // namespace
