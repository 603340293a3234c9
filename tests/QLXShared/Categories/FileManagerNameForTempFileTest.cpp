// Free names, temporary names, folders, sizes and free space.
#include "QLXShared/Source/Categories/FileManagerFolderChecks.h"
#include "QLXShared/Source/Categories/FileManagerFreeNames.h"
#include "QLXShared/Source/Categories/FileManagerPaths.h"
#include "QLXShared/Source/Categories/FileManagerSizes.h"
#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Categories/FileManagerTrashUndoRecord.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace FileManagerNameForTempFile;

namespace {

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

class FileManagerNames : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileManagerNames, NumberedNameInOneFolder)
{
    EXPECT_EQ(fileOnFilePrefixExt(folder(), QStringLiteral("clip"), QStringLiteral("mov")), path("clip.mov"));
    writeFile(path("clip.mov"), "a");
    writeFile(path("clip-2.mov"), "b");
    EXPECT_EQ(fileOnFilePrefixExt(folder(), QStringLiteral("clip"), QStringLiteral("mov")), path("clip-3.mov"));
    EXPECT_EQ(fileOnFilePrefixExt(folder(), QStringLiteral("clip"), QString()), path("clip"));
    // Nothing is created.
    EXPECT_FALSE(QFileInfo::exists(path("clip-3.mov")));
    EXPECT_TRUE(fileOnFilePrefixExt(QStringLiteral("~"), QStringLiteral("x"), QStringLiteral("y"))
                    .startsWith(QDir::homePath() + QLatin1Char('/')));
}

TEST_F(FileManagerNames, NumberedNameAcrossFolders)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("a")));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("b")));
    const QStringList folders {path("a"), path("b")};
    EXPECT_EQ(fileWithin(folders, QStringLiteral("Buffer"), QStringLiteral(".png")), path("b/Buffer.png"));
    writeFile(path("b/Buffer.png"), "x");
    EXPECT_EQ(fileWithin(folders, QStringLiteral("Buffer"), QStringLiteral(".png")), path("b/Buffer2.png"));
    writeFile(path("a/Buffer2.png"), "x"); // taken in the first folder counts too
    EXPECT_EQ(fileWithin(folders, QStringLiteral("Buffer"), QStringLiteral(".png")), path("b/Buffer3.png"));
    EXPECT_EQ(fileWithin(folders, QStringLiteral("Buffer"), QStringLiteral(".png"), 7), path("b/Buffer7.png"));
    EXPECT_EQ(fileWithin({}, QStringLiteral("Buffer"), QStringLiteral(".png")), std::nullopt);
    EXPECT_EQ(fileOnFilePrefixSuffix(path("a"), QStringLiteral("Buffer"), QStringLiteral(".png")),
              path("a/Buffer.png"));
    EXPECT_EQ(fileOnFilePrefixSuffix(path("a"), QStringLiteral("Buffer"), QStringLiteral(".png"), 2),
              path("a/Buffer3.png"));
}

TEST_F(FileManagerNames, TemporaryDirectoryIsPrivate)
{
    const std::optional<QString> temporary = temporaryDirectory();
    ASSERT_TRUE(temporary);
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(*temporary).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(fileInTempDir(QStringLiteral("x.txt")), *temporary + QStringLiteral("/x.txt"));
}

TEST_F(FileManagerNames, TemporaryNamesAreFreeAndDistinct)
{
    const QString inFolder = nameForTempFile(folder(), QStringLiteral("render"));
    EXPECT_TRUE(inFolder.startsWith(folder() + QStringLiteral("/render_")));
    EXPECT_FALSE(QFileInfo::exists(inFolder));

    const QString defaulted = nameForTempFile(std::nullopt, QStringLiteral("render"));
    EXPECT_TRUE(defaulted.startsWith(*temporaryDirectory() + QStringLiteral("/render_")));
    EXPECT_TRUE(nameForTempFile().startsWith(*temporaryDirectory() + QStringLiteral("/temp_")));

    std::set<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString name = nameForTempFileWithPrefix(QStringLiteral("n"));
        EXPECT_TRUE(seen.insert(name).second) << name.toStdString();
    }

    const std::optional<QString> appPath = newTmpFilePath();
    ASSERT_TRUE(appPath);
    EXPECT_TRUE(QFileInfo(*appPath).fileName().startsWith(QStringLiteral("com.quillobrantex.Vortiq-Kelvane_")))
        << appPath->toStdString();
    EXPECT_FALSE(QFileInfo::exists(*appPath));
}

TEST_F(FileManagerNames, UniqueNameFromTemplate)
{
    const std::optional<QString> unique = guaranteedUniqueURLInTemporaryFolder(
        folder(), QStringLiteral("TempVideoXXXXX"), QStringLiteral("mov"));
    ASSERT_TRUE(unique);
    const QString name = QFileInfo(*unique).fileName();
    EXPECT_EQ(QFileInfo(*unique).absolutePath(), folder());
    EXPECT_TRUE(name.startsWith(QStringLiteral("TempVideo")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".mov")));
    EXPECT_EQ(name.size(), QStringLiteral("TempVideoXXXXX.mov").size());
    EXPECT_NE(name, QStringLiteral("TempVideoXXXXX.mov"));
    EXPECT_FALSE(QFileInfo::exists(*unique));
    EXPECT_TRUE(QDir(folder()).isEmpty()); // nothing left behind

    writeFile(path("plain"), "x");
    EXPECT_EQ(guaranteedUniqueURLInTemporaryFolder(path("plain"), QStringLiteral("TXXXXXX"), QStringLiteral("mov")),
              std::nullopt);
}

TEST_F(FileManagerNames, TempFileForExistingFileMakesItsFolder)
{
    writeFile(path("movie.mov"), "data");
    const std::optional<QString> target = tempFileURLForExistingFile(path("movie.mov"), QStringLiteral("remix"));
    ASSERT_TRUE(target);
    EXPECT_EQ(QFileInfo(*target).fileName(), QStringLiteral("movie.mov"));
    EXPECT_TRUE(QFileInfo(QFileInfo(*target).absolutePath()).isDir());
    EXPECT_TRUE(QFileInfo(*target).absolutePath().startsWith(*temporaryDirectory() + QStringLiteral("/remix_")));
    EXPECT_FALSE(QFileInfo::exists(*target));
    const std::optional<QString> fromUrl = tempFileURLForExistingFile(QUrl::fromLocalFile(path("movie.mov")).toString(),
                                                                      QStringLiteral("remix"));
    ASSERT_TRUE(fromUrl);
    EXPECT_EQ(QFileInfo(*fromUrl).fileName(), QStringLiteral("movie.mov"));
    QDir(QFileInfo(*target).absolutePath()).removeRecursively();
    QDir(QFileInfo(*fromUrl).absolutePath()).removeRecursively();
}

TEST_F(FileManagerNames, EnsureDirectoryExists)
{
    EXPECT_TRUE(ensureDirectoryExists(path("a/b/c")));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_TRUE(ensureDirectoryExists(path("a/b/c"))); // already there
    writeFile(path("a/file"), "x");
    EXPECT_FALSE(ensureDirectoryExists(path("a/file/d")));
    EXPECT_FALSE(QFileInfo::exists(path("a/file/d")));
    EXPECT_FALSE(ensureDirectoryExists(path("a/file")));
}

TEST_F(FileManagerNames, CanWriteTo)
{
    plat::ErrorPtr error;
    // A missing folder is made, and then it is writable.
    EXPECT_TRUE(canWriteTo(path("new/folder"), &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(QFileInfo(path("new/folder")).isDir());
    EXPECT_TRUE(canWriteTo(folder()));

    writeFile(path("file"), "x");
    EXPECT_FALSE(canWriteTo(path("file"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("Vortiq"));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedFailureReason(),
              QStringLiteral("The location %1 exists, but it is a file and not a directory.").arg(path("file")));

    error.reset();
    EXPECT_FALSE(canWriteTo(path("file/below"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedFailureReason(),
              QStringLiteral("Unable to create directory %1. Please change preferences to use another directory")
                  .arg(path("file/below")));
    EXPECT_FALSE(canWriteTo(path("file/below"))); // without an error slot
}

TEST_F(FileManagerNames, SizesOfItems)
{
    writeFile(path("a.bin"), QByteArray(1000, 'a'));
    writeFile(path("b.bin"), QByteArray(24, 'b'));
    plat::ErrorPtr error;
    EXPECT_EQ(sizeOfItemAtPath(path("a.bin"), &error), 1000u);
    EXPECT_FALSE(error);
    EXPECT_EQ(sizeOfItemAtPath(path("missing"), &error), 0u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);

    error.reset();
    const QVariantList items {path("a.bin"), QUrl::fromLocalFile(path("b.bin")), 77,
                              QUrl(QStringLiteral("https://example.invalid/a.bin")), path("missing")};
    EXPECT_EQ(sizeOfItemsAtPaths(items, &error), 1024u);
    ASSERT_TRUE(error); // the missing element left its error
    EXPECT_EQ(sizeOfItemsAtPaths(QStringList {path("a.bin"), path("b.bin")}), 1024u);
}

TEST_F(FileManagerNames, FolderSizeInMegabytes)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("empty")));
    EXPECT_EQ(sizeOfFolderInMb(path("empty")), 0.0f);
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("full/inner")));
    writeFile(path("full/one.bin"), QByteArray(2097152, 'x'));
    EXPECT_EQ(sizeOfFolderInMb(path("full")), 2.0f);
    writeFile(path("full/inner/half.bin"), QByteArray(524288, 'y'));
    EXPECT_EQ(sizeOfFolderInMb(path("full")), 2.5f);
    EXPECT_EQ(sizeOfFolderInMb(path("missing")), 0.0f);
}

TEST_F(FileManagerNames, FolderSizeDelegateIsToldAndCanStop)
{
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("tree/sub")));
    writeFile(path("tree/sub/a.bin"), QByteArray(1048576, 'a'));
    writeFile(path("tree/b.bin"), QByteArray(1048576, 'b'));

    // The delegate is told once more than a second has passed since the last time.
    int calls = 0;
    QVariantMap state {{kFolderSizeLastUpdateKey, QDateTime::currentDateTimeUtc().addSecs(-5)}};
    const float size = sizeOfFolderInMb(
        path("tree"), state,
        [&calls](const QString &, float sizeInMb) {
            ++calls;
            EXPECT_GE(sizeInMb, 0.0f);
            return true;
        },
        0);
    EXPECT_EQ(size, 2.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(state.value(kFolderSizeLastUpdateKey).toDateTime(), QDateTime::currentDateTimeUtc().addSecs(-5));

    QVariantMap stale {{kFolderSizeLastUpdateKey, QDateTime::currentDateTimeUtc().addSecs(-5)}};
    const float stopped = sizeOfFolderInMb(
        path("tree"), stale, [](const QString &, float) { return false; }, 0);
    EXPECT_EQ(stopped, -1.0f);
}

TEST_F(FileManagerNames, FreeSpaceAndDevices)
{
    plat::ErrorPtr error;
    const quint64 free = freeSpaceOnVolumeWithPath(folder(), &error);
    EXPECT_FALSE(error);
    // Other processes write to the same disk meanwhile: allow for that.
    const auto expected = double(QStorageInfo(folder()).bytesAvailable());
    EXPECT_NEAR(double(free), expected, 256.0 * 1024 * 1024);
    EXPECT_GT(free, 0u);
    EXPECT_EQ(freeSpaceOnVolumeWithPath(path("missing/deeper"), &error), 0u);
    EXPECT_TRUE(error);

    writeFile(path("one"), "1");
    writeFile(path("two"), "2");
    EXPECT_TRUE(fileAreOnSameDevice(path("one"), path("two")));
    EXPECT_FALSE(fileAreOnSameDevice(path("one"), path("missing")));
    if (QFileInfo(QStringLiteral("/proc/self")).exists()) {
        EXPECT_FALSE(fileAreOnSameDevice(path("one"), QStringLiteral("/proc/self")));
    }
}

TEST(FileManagerRandom, RandomIntBetweenStaysWithinItsBounds)
{
    EXPECT_EQ(RandomIntBetween(7, 7), 7);
    EXPECT_EQ(RandomIntBetween(-3, -3), -3);
    std::set<int> seenUp;
    std::set<int> seenDown;
    for (int i = 0; i < 2000; ++i) {
        const int up = RandomIntBetween(3, 5);
        const int down = RandomIntBetween(5, 3);
        EXPECT_TRUE(up >= 3 && up <= 5) << up;
        EXPECT_TRUE(down >= 3 && down <= 5) << down;
        seenUp.insert(up);
        seenDown.insert(down);
    }
    EXPECT_EQ(seenUp, (std::set<int> {3, 4, 5}));
    EXPECT_EQ(seenDown, (std::set<int> {3, 4, 5}));
}

TEST(FileManagerUndo, UndoDictionaryHoldsItemsAndHandler)
{
    const QVariantList items {QVariantMap {{QStringLiteral("originalFilename"), QStringLiteral("/a.mov")}}};
    bool called = false;
    const QVariantMap record = createUndoDictionary(
        items, [&called](bool allRestored, const QStringList &paths, plat::ErrorPtr) {
            called = allRestored && paths.size() == 1;
        });
    EXPECT_EQ(record.value(kUndoItemsKey).toList(), items);
    ASSERT_TRUE(record.contains(kUndoHandlerKey));
    record.value(kUndoHandlerKey).value<TrashUndoHandler>()(true, {QStringLiteral("/a.mov")}, nullptr);
    EXPECT_TRUE(called);

    const QVariantMap withoutHandler = createUndoDictionary(items, {});
    EXPECT_FALSE(withoutHandler.contains(kUndoHandlerKey));
    EXPECT_EQ(withoutHandler.value(QStringLiteral("items")).toList(), items);
}
