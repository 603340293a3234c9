// Copy and move with progress: replacing, failures that keep the old
// destination, folders and links, moves across file systems, and the
// caller's event loop.
#include "QLXShared/Source/Categories/FileManagerCopyWithProgress.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace FileManagerCopyWithProgress;

namespace {

struct ProgressCall
{
    QString word;
    quint64 total;
    quint64 done;
};

void copyTestWriteFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class CopyWithProgress : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    ProgressHandler recorder()
    {
        return [this](const QString &word, quint64 total, quint64 done) {
            m_calls.push_back({word, total, done});
            return true;
        };
    }

    QTemporaryDir m_dir;
    std::vector<ProgressCall> m_calls;
};

} // namespace

TEST_F(CopyWithProgress, CopiesAFileWithItsAttributesAndReportsTheTotalLast)
{
    const QByteArray contents(3 * 1024 * 1024 + 17, 'c');
    copyTestWriteFile(path("source.mov"), contents);
    ASSERT_EQ(::chmod(QFile::encodeName(path("source.mov")).constData(), 0640), 0);
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile file(path("source.mov"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    plat::ErrorPtr error;
    ASSERT_TRUE(copyItemAtPath(path("source.mov"), path("copy.mov"), recorder(), &error))
        << error->description().toStdString();
    EXPECT_EQ(readFile(path("copy.mov")), contents);
    EXPECT_EQ(readFile(path("source.mov")), contents);
    EXPECT_EQ(QFileInfo(path("copy.mov")).lastModified(), modified);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path("copy.mov")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    ASSERT_FALSE(m_calls.empty());
    for (const ProgressCall &call : m_calls) {
        EXPECT_EQ(call.word, QStringLiteral("copying"));
        EXPECT_EQ(call.total, quint64(contents.size()));
        EXPECT_LE(call.done, call.total);
    }
    EXPECT_EQ(m_calls.back().done, quint64(contents.size()));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(CopyWithProgress, CopyReplacesAnExistingDestination)
{
    copyTestWriteFile(path("new.txt"), "new contents");
    copyTestWriteFile(path("target.txt"), "old contents that are longer");
    ASSERT_TRUE(copyItemAtPath(path("new.txt"), path("target.txt"), recorder()));
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("new contents"));
    EXPECT_EQ(m_calls.back().total, 12u);
    EXPECT_EQ(m_calls.back().done, 12u);

    // A folder replaces a file too, and a file replaces a folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("folder/inner")));
    copyTestWriteFile(path("folder/inner/x.txt"), "x");
    ASSERT_TRUE(copyItemAtPath(path("folder"), path("target.txt"), {}));
    EXPECT_EQ(readFile(path("target.txt/inner/x.txt")), QByteArray("x"));
    ASSERT_TRUE(copyItemAtPath(path("new.txt"), path("target.txt"), {}));
    EXPECT_EQ(readFile(path("target.txt")), QByteArray("new contents"));
}

TEST_F(CopyWithProgress, CopiesFoldersWithHiddenFilesAndLinks)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("project/media")));
    copyTestWriteFile(path("project/media/clip.mov"), "movie");
    copyTestWriteFile(path("project/.hidden"), "hidden");
    ASSERT_EQ(::symlink("media/clip.mov", QFile::encodeName(path("project/link")).constData()), 0);

    ASSERT_TRUE(copyItemAtPath(path("project"), path("backup"), recorder()));
    EXPECT_EQ(readFile(path("backup/media/clip.mov")), QByteArray("movie"));
    EXPECT_EQ(readFile(path("backup/.hidden")), QByteArray("hidden"));
    EXPECT_TRUE(QFileInfo(path("backup/link")).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(path("backup/link")), path("backup/media/clip.mov"));
    EXPECT_TRUE(QFileInfo::exists(path("project/media/clip.mov")));
}

TEST_F(CopyWithProgress, FailedCopyKeepsTheOldDestination)
{
    // A named pipe cannot be copied, for root as for anybody.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("source")));
    copyTestWriteFile(path("source/a.txt"), "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("source/pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("destination")));
    copyTestWriteFile(path("destination/keep.txt"), "precious");

    plat::ErrorPtr error;
    EXPECT_FALSE(copyItemAtPath(path("source"), path("destination"), recorder(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOTSUP);
    EXPECT_TRUE(error->localizedDescription().contains(path("source/pipe")));
    EXPECT_EQ(readFile(path("destination/keep.txt")), QByteArray("precious"));
    EXPECT_EQ(QDir(path("destination")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("keep.txt")});
    // No half-made copy is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList {QStringLiteral("destination"), QStringLiteral("source")}));
    EXPECT_FALSE(m_calls.empty()); // the handler still hears the end
}

TEST_F(CopyWithProgress, FailuresReportTheirCause)
{
    copyTestWriteFile(path("file"), "x");
    copyTestWriteFile(path("source.txt"), "data");
    plat::ErrorPtr error;
    EXPECT_FALSE(copyItemAtPath(path("source.txt"), path("file/below.txt"), {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOTDIR);
    EXPECT_EQ(readFile(path("file")), QByteArray("x"));

    error.reset();
    EXPECT_FALSE(moveItemAtPath(path("source.txt"), path("file/below.txt"), {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(readFile(path("source.txt")), QByteArray("data")); // the source stays

    error.reset();
    EXPECT_FALSE(copyItemAtPath(path("vanished.txt"), path("copy.txt"), recorder(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(path("copy.txt")));
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(CopyWithProgress, MoveOnOneFileSystemRenamesAndReplaces)
{
    copyTestWriteFile(path("a.txt"), "first");
    copyTestWriteFile(path("b.txt"), "second");
    EXPECT_FALSE(mustCopyRatherThanMove(path("a.txt"), path("c.txt")));
    ASSERT_TRUE(moveItemAtPath(path("a.txt"), path("c.txt"), recorder()));
    EXPECT_FALSE(QFileInfo::exists(path("a.txt")));
    EXPECT_EQ(readFile(path("c.txt")), QByteArray("first"));
    EXPECT_EQ(m_calls.back().word, QStringLiteral("moving"));
    EXPECT_EQ(m_calls.back().done, 5u);

    ASSERT_TRUE(moveItemAtPath(path("b.txt"), path("c.txt"), {}));
    EXPECT_FALSE(QFileInfo::exists(path("b.txt")));
    EXPECT_EQ(readFile(path("c.txt")), QByteArray("second"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("c.txt")});
}

TEST_F(CopyWithProgress, MoveAcrossFileSystemsCopiesAndKeepsTheSource)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/vk-move-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no /dev/shm";
    struct stat here;
    struct stat there;
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.path()).constData(), &here), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other.path()).constData(), &there), 0);
    if (here.st_dev == there.st_dev)
        GTEST_SKIP() << "the temp folder and /dev/shm are one file system";

    copyTestWriteFile(path("clip.mov"), "movie");
    const QString destination = other.filePath(QStringLiteral("clip.mov"));
    EXPECT_TRUE(mustCopyRatherThanMove(path("clip.mov"), destination));
    ASSERT_TRUE(moveItemAtPath(path("clip.mov"), destination, recorder()));
    EXPECT_EQ(readFile(destination), QByteArray("movie"));
    EXPECT_EQ(readFile(path("clip.mov")), QByteArray("movie"));
    EXPECT_EQ(m_calls.back().word, QStringLiteral("copying"));
}

TEST(CopyWithProgressRunLoop, RunningForABitHandlesPendingEventsOnTheMainThread)
{
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(runCurrentRunLoopForABit());
    EXPECT_TRUE(delivered);
}

TEST_F(CopyWithProgress, CopyFromAnotherThread)
{
    copyTestWriteFile(path("source.bin"), QByteArray(1024 * 1024, 's'));
    bool copied = false;
    std::thread worker([&] { copied = copyItemAtPath(path("source.bin"), path("copy.bin"), {}); });
    worker.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(QFileInfo(path("copy.bin")).size(), 1024 * 1024);
}
