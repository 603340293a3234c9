#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/BookmarkSearchPrivate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

using plat::Bookmark;

void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A temporary home whose data folder holds the trash.
class BookmarkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_savedHome = qgetenv("HOME");
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (m_home.path() + "/.local/share").toUtf8());
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("Movies/Project/Sub")));
    }
    void TearDown() override
    {
        qputenv("HOME", m_savedHome);
        if (m_savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    QString path(const QString &relative) const { return m_home.filePath(relative); }

    // Moves a file into the home trash as desktops do.
    QString moveToTrash(const QString &file, bool copyInstead = false)
    {
        const QString trash = path(QStringLiteral(".local/share/Trash"));
        QDir().mkpath(trash + QStringLiteral("/files"));
        QDir().mkpath(trash + QStringLiteral("/info"));
        const QString name = QFileInfo(file).fileName();
        const QString target = trash + QStringLiteral("/files/") + name;
        if (copyInstead)
            EXPECT_TRUE(QFile::copy(file, target) && QFile::remove(file));
        else
            EXPECT_TRUE(QFile::rename(file, target));
        writeFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"),
                  "[Trash Info]\nPath=" + QUrl::toPercentEncoding(file, "/") + "\nDeletionDate=2024-05-01T10:00:00\n");
        return target;
    }

    QTemporaryDir m_home;
    QByteArray m_savedHome;
    QByteArray m_savedDataHome;
};

TEST_F(BookmarkTest, ResolvesByPathWhileTheFileStays)
{
    const QString file = path(QStringLiteral("Movies/Project/take one.mov"));
    writeFile(file, "movie");
    plat::ErrorPtr error;
    const QByteArray data = Bookmark::create(file, 0, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    EXPECT_EQ(Bookmark::recordedPath(data), file);
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, file);
    EXPECT_FALSE(resolution->stale);
}

TEST_F(BookmarkTest, FindsTheFileAfterARenameOrAMoveNearby)
{
    const QString file = path(QStringLiteral("Movies/Project/take.mov"));
    writeFile(file, "movie");
    const QByteArray data = Bookmark::create(file);
    const QString renamed = path(QStringLiteral("Movies/Project/Sub/take renamed.mov"));
    ASSERT_TRUE(QFile::rename(file, renamed));
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, renamed);
    EXPECT_TRUE(resolution->stale);
}

TEST_F(BookmarkTest, FindsTheFileInTheTrash)
{
    const QString file = path(QStringLiteral("Movies/Project/trashed.mov"));
    writeFile(file, "movie data");
    const QByteArray data = Bookmark::create(file);
    const QString inTrash = moveToTrash(file);
    auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, inTrash);
    EXPECT_TRUE(resolution->stale);

    // Back out of the trash (an undone move): found at its path again.
    ASSERT_TRUE(QFile::rename(inTrash, file));
    resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, file);
    EXPECT_FALSE(resolution->stale);
}

TEST_F(BookmarkTest, ANewcomerAtTheOldPathNeverTakesTheItemsPlace)
{
    const QString file = path(QStringLiteral("Movies/Project/take.mov"));
    writeFile(file, "the original take");
    const QByteArray data = Bookmark::create(file);

    // The original moved aside, another file took its name: the original wins.
    const QString moved = path(QStringLiteral("Movies/Project/Sub/take.mov"));
    ASSERT_TRUE(QFile::rename(file, moved));
    writeFile(file, "a newcomer");
    auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, moved);
    EXPECT_TRUE(resolution->stale);

    // Also when the original went to the trash.
    const QString inTrash = moveToTrash(moved);
    resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, inTrash);
    EXPECT_TRUE(resolution->stale);

    // With the original gone for good, the newcomer is still not it.
    ASSERT_TRUE(QFile::remove(inTrash));
    plat::ErrorPtr error;
    EXPECT_FALSE(Bookmark::resolve(data, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Bookmark::kBookmarkNotResolved);
    EXPECT_TRUE(error->localizedDescription().contains("replaced")) << error->description().toStdString();
}

TEST_F(BookmarkTest, ACopyPutBackInPlaceIsTheItem)
{
    const QString file = path(QStringLiteral("Movies/kept.mov"));
    writeFile(file, "kept movie");
    const QByteArray data = Bookmark::create(file);
    const QString copy = path(QStringLiteral("Movies/kept copy.mov"));
    ASSERT_TRUE(QFile::copy(file, copy));
    struct stat original
    {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &original), 0);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(copy, file));
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, file);
    EXPECT_TRUE(resolution->stale);
}

TEST_F(BookmarkTest, FindsACopyInTheTrashByItsRecordedOriginalPath)
{
    const QString file = path(QStringLiteral("Movies/copied.mov"));
    writeFile(file, "twelve bytes");
    const QByteArray data = Bookmark::create(file);
    const QString inTrash = moveToTrash(file, true);
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, inTrash);
}

TEST_F(BookmarkTest, ARelativeDataHomeIsIgnoredAsTheTrashDoes)
{
    // Relative XDG_DATA_HOME values are invalid: the trash is then under
    // ~/.local/share, and that is where bookmarks look too.
    qputenv("XDG_DATA_HOME", "relative/share");
    const QString file = path(QStringLiteral("Movies/relative.mov"));
    writeFile(file, "copied to the trash");
    const QByteArray data = Bookmark::create(file);
    const QString inTrash = moveToTrash(file, true);
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, inTrash);
}

// Where a moved file is still found: in the folder that held it and two folders
// above, each searched four levels deep.
TEST_F(BookmarkTest, FindsAMovedFileWithinTheSearchedFolders)
{
    struct Case
    {
        const char *movedTo; // relative to the home; the file starts in Movies/Project
        bool found;
    };
    const Case cases[] = {
        {"Movies/Project/renamed.mov", true},
        {"Movies/Project/Sub/A/B/C/deepest searched.mov", true},
        {"Movies/Project/Sub/A/B/C/D/too deep.mov", false},
        {"Movies/up one.mov", true},
        {"up two.mov", true},
        {"Elsewhere/Deeper/sibling tree.mov", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.movedTo);
        const QString file = path(QStringLiteral("Movies/Project/take.mov"));
        writeFile(file, "movie");
        const QByteArray data = Bookmark::create(file);
        const QString target = path(QString::fromUtf8(c.movedTo));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        ASSERT_TRUE(QFile::rename(file, target));
        const auto resolution = Bookmark::resolve(data);
        EXPECT_EQ(resolution.has_value(), c.found);
        if (resolution && c.found)
            EXPECT_EQ(resolution->path, target);
        ASSERT_TRUE(QFile::remove(target));
    }
}

// The kernel's own file systems (proc, sysfs, ...) can never hold a moved
// file: a search from the root passes over them and reads the real folders.
TEST_F(BookmarkTest, TheSearchNeverReadsTheKernelsFileSystems)
{
    struct statfs procInfo
    {};
    ASSERT_EQ(::statfs("/proc", &procInfo), 0);
    ASSERT_EQ(procInfo.f_type, PROC_SUPER_MAGIC) << "the test needs /proc mounted";
    const QString file = path(QStringLiteral("Movies/Project/take.mov"));
    writeFile(file, "movie");
    const QByteArray data = Bookmark::create(file);
    QStringList read;
    const auto found = plat::bookmarksearch::findBelow(data, QStringLiteral("/"), 1,
                                                       [&read](const QString &folder) { read.append(folder); });
    EXPECT_FALSE(found); // the home is deeper
    EXPECT_TRUE(read.contains(QStringLiteral("/")));
    EXPECT_TRUE(read.contains(QStringLiteral("/usr")));
    const std::set<long> kernelTypes {PROC_SUPER_MAGIC,    SYSFS_MAGIC,   DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,
                                      CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC,      SECURITYFS_MAGIC};
    for (const QString &folder : read) {
        struct statfs info
        {};
        ASSERT_EQ(::statfs(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
        EXPECT_EQ(kernelTypes.count(long(info.f_type)), 0u) << "read " << folder.toStdString();
    }
}

TEST_F(BookmarkTest, FoldersAreBookmarkedToo)
{
    const QString folder = path(QStringLiteral("Movies/Project/Sub"));
    const QByteArray data = Bookmark::create(folder);
    ASSERT_FALSE(data.isEmpty());
    ASSERT_TRUE(QDir().rename(folder, path(QStringLiteral("Movies/Project/Renamed"))));
    const auto resolution = Bookmark::resolve(data);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->path, path(QStringLiteral("Movies/Project/Renamed")));
}

// File systems hand a freed inode number to the next file made, here or in
// another folder: such a file is not the gone item, even with the same size.
TEST_F(BookmarkTest, AFileThatReusesAGoneItemsInodeIsNotTheItem)
{
    const QString file = path(QStringLiteral("Movies/Project/watermark.png"));
    writeFile(file, "png");
    const QByteArray data = Bookmark::create(file);
    struct stat original
    {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &original), 0);
    ASSERT_TRUE(QFile::remove(file));

    bool reused = false;
    for (int attempt = 0; attempt < 64 && !reused; ++attempt) {
        for (const QString &place :
             {QStringLiteral("Movies/Project/Sub/other.png"), QStringLiteral("Movies/watermark.png"),
              QStringLiteral("Movies/Project/watermark.png")}) {
            const QString candidate = path(place);
            writeFile(candidate, "png");
            struct stat info
            {};
            ASSERT_EQ(::stat(QFile::encodeName(candidate).constData(), &info), 0);
            if (info.st_ino == original.st_ino && info.st_dev == original.st_dev) {
                reused = true;
                plat::ErrorPtr error;
                const auto resolution = Bookmark::resolve(data, 0, &error);
                // At the old path only a birth time tells the newcomer apart.
                struct statx birth
                {};
                const bool birthKnown = ::statx(AT_FDCWD, QFile::encodeName(candidate).constData(), 0, STATX_BTIME,
                                                &birth)
                                            == 0
                                        && (birth.stx_mask & STATX_BTIME);
                if (place != QStringLiteral("Movies/Project/watermark.png") || birthKnown) {
                    EXPECT_FALSE(resolution) << resolution->path.toStdString();
                }
                break;
            }
            ASSERT_TRUE(QFile::remove(candidate));
        }
    }
    if (!reused)
        GTEST_SKIP() << "this file system did not reuse the inode number";
}

TEST_F(BookmarkTest, FailuresAreClearErrors)
{
    plat::ErrorPtr error;
    EXPECT_TRUE(Bookmark::create(path(QStringLiteral("missing.mov")), 0, &error).isEmpty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), plat::kPosixErrorDomain);

    const QString file = path(QStringLiteral("Movies/gone.mov"));
    writeFile(file, "x");
    const QByteArray data = Bookmark::create(file);
    ASSERT_TRUE(QFile::remove(file));
    error.reset();
    EXPECT_FALSE(Bookmark::resolve(data, 0, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Bookmark::kBookmarkNotResolved);

    const struct
    {
        QByteArray data;
        qint64 code;
    } damaged[] = {
        {QByteArray(), Bookmark::kBadBookmarkData},
        {QByteArray("\x00\x01garbage", 9), Bookmark::kBadBookmarkData},
        {QByteArray(R"({"bookmark":"plat.file","version":1,"path":"relative"})"), Bookmark::kBadBookmarkData},
        {QByteArray(R"({"bookmark":"plat.file","version":99,"path":"/x"})"), Bookmark::kUnsupportedBookmarkVersion},
    };
    for (const auto &d : damaged) {
        error.reset();
        EXPECT_FALSE(Bookmark::resolve(d.data, 0, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), d.code) << d.data.constData();
    }
}

} // namespace
