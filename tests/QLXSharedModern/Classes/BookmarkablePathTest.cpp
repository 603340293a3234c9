#include "QLXSharedModern/Categories/URLBookmarking.h"
#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An archivable holder with a path under a key, to archive a path the way
// presets do.
class PathHolder : public plat::Coding
{
public:
    void encodeWithCoder(plat::KeyedArchiver &coder) const override
    {
        coder.encodeObject(path, QStringLiteral("path"));
    }
    bool initWithCoder(plat::KeyedUnarchiver &coder) override
    {
        path = coder.decodeObjectOfClass<BookmarkablePath>(QStringLiteral("path"));
        return true;
    }
    BookmarkablePathPtr path;
};

const bool kHolderRegistered = plat::ArchiveClassRegistry::shared().registerClass<PathHolder>(
    QStringLiteral("TestPathHolder"));

class BookmarkablePathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kHolderRegistered);
        m_file = m_folder.filePath(QStringLiteral("watermark.png"));
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }

    QTemporaryDir m_folder;
    QString m_file;
};

TEST_F(BookmarkablePathTest, MadeFromAPathHoldsItsURLAndIsValid)
{
    plat::ErrorPtr error;
    const BookmarkablePathPtr path = BookmarkablePath::bookmarkablePathFromString(m_file, &error);
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->isValid());
    EXPECT_FALSE(path->haveTriedToResolve());
    EXPECT_FALSE(path->bookmarkData().isEmpty());
    EXPECT_EQ(path->path(), m_file);
    EXPECT_EQ(
        path->description(),
        QStringLiteral("<BookmarkablePath: self.URL=%1, self.isValid=1>").arg(QUrl::fromLocalFile(m_file).toString()));
}

TEST_F(BookmarkablePathTest, TildeIsExpanded)
{
    const BookmarkablePathPtr path = BookmarkablePath::bookmarkablePathFromString(QStringLiteral("~/no-such-file.png"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->URL(), QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/no-such-file.png")));
    EXPECT_FALSE(path->isValid()); // nothing there to bookmark
}

TEST_F(BookmarkablePathTest, NilInputsGiveNullWithAMessage)
{
    plat::ErrorPtr error;
    EXPECT_FALSE(BookmarkablePath::bookmarkablePathFromString(QString(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Path cannot be nil"));
    error.reset();
    EXPECT_FALSE(BookmarkablePath::bookmarkablePathURL(QUrl(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("URL cannot be nil"));
}

TEST_F(BookmarkablePathTest, ArchiveRoundTripResolvesWhileDecoding)
{
    auto holder = std::make_shared<PathHolder>();
    holder->path = BookmarkablePath::bookmarkablePathFromString(m_file);
    plat::ErrorPtr error;
    const QByteArray archive = plat::KeyedArchiver::archivedDataWithRootObject(holder, &error);
    ASSERT_FALSE(archive.isEmpty()) << (error ? error->description().toStdString() : "");

    // Moved in between: the decoded path finds the file again and refreshes its data.
    const QString moved = m_folder.filePath(QStringLiteral("renamed.png"));
    ASSERT_TRUE(QFile::rename(m_file, moved));
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<PathHolder>(archive, &error);
    ASSERT_TRUE(decoded && decoded->path);
    EXPECT_TRUE(decoded->path->haveTriedToResolve());
    EXPECT_TRUE(decoded->path->isValid());
    EXPECT_EQ(decoded->path->path(), moved);
    EXPECT_EQ(plat::Bookmark::recordedPath(decoded->path->bookmarkData()), moved);
}

TEST_F(BookmarkablePathTest, GoneFileDecodesInvalidAndIsNotResolvedAgain)
{
    auto holder = std::make_shared<PathHolder>();
    holder->path = BookmarkablePath::bookmarkablePathFromString(m_file);
    const QByteArray archive = plat::KeyedArchiver::archivedDataWithRootObject(holder);
    ASSERT_TRUE(QFile::remove(m_file));
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<PathHolder>(archive);
    ASSERT_TRUE(decoded && decoded->path);
    EXPECT_FALSE(decoded->path->isValid());
    EXPECT_TRUE(decoded->path->URL().isEmpty());
    // Recreated now, but no second attempt is made.
    QFile file(m_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(decoded->path->URL().isEmpty());
    bool ran = false;
    decoded->path->surroundWithStartStopAccess([&ran] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST_F(BookmarkablePathTest, AbsentKeysAndDamagedValues)
{
    // An empty holder object's path key is absent: the path decodes as null.
    auto empty = std::make_shared<PathHolder>();
    auto decodedEmpty = plat::KeyedUnarchiver::unarchivedObjectOfClass<PathHolder>(
        plat::KeyedArchiver::archivedDataWithRootObject(empty));
    ASSERT_TRUE(decodedEmpty);
    EXPECT_FALSE(decodedEmpty->path);

    // A path whose data is damaged decodes as an invalid path.
    auto damaged = std::make_shared<BookmarkablePath>();
    damaged->setBookmarkData(QByteArray("not a bookmark"));
    auto holder = std::make_shared<PathHolder>();
    holder->path = damaged;
    const auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<PathHolder>(
        plat::KeyedArchiver::archivedDataWithRootObject(holder));
    ASSERT_TRUE(decoded && decoded->path);
    EXPECT_FALSE(decoded->path->isValid());
    EXPECT_TRUE(decoded->path->haveTriedToResolve());
}

TEST_F(BookmarkablePathTest, EqualityHashAndCopies)
{
    const BookmarkablePathPtr a = BookmarkablePath::bookmarkablePathFromString(m_file);
    const BookmarkablePathPtr b = BookmarkablePath::bookmarkablePathURL(QUrl::fromLocalFile(m_file));
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    const BookmarkablePathPtr copy = a->copy();
    EXPECT_TRUE(copy->haveTriedToResolve());
    EXPECT_TRUE(copy->isEqual(a));
    b->setIsValid(false);
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_NE(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_TRUE(a->isEqualToPath(a));
}

TEST_F(BookmarkablePathTest, SetPathKeepsOldDataOnFailure)
{
    const BookmarkablePathPtr path = BookmarkablePath::bookmarkablePathFromString(m_file);
    const QByteArray before = path->bookmarkData();
    plat::ErrorPtr error;
    EXPECT_FALSE(path->setPath(m_folder.filePath(QStringLiteral("missing")), &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(path->isValid());
    EXPECT_EQ(path->bookmarkData(), before);
    EXPECT_TRUE(path->setPath(m_file));
    EXPECT_TRUE(path->isValid());
}

TEST(URLBookmarkingTest, NoSandboxHere)
{
    EXPECT_FALSE(URLBookmarking::isSandboxed());
    EXPECT_EQ(URLBookmarking::bookmarkCreationOptions(), 0u);
    EXPECT_EQ(URLBookmarking::bookmarkResolutionOptions(), 0u);
    bool ran = false;
    EXPECT_TRUE(URLBookmarking::startAccessingSecurityScopedResourceNeverStop(QUrl::fromLocalFile("/tmp"),
                                                                              [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(URLBookmarking::startAccessingSecurityScopedResourceNeverStop(QUrl::fromLocalFile("/tmp"), {}));
    const QByteArray root = URLBookmarking::qlxBookmarkWithSanity(QUrl::fromLocalFile(QStringLiteral("/")));
    const auto resolved = URLBookmarking::qlxResolveBookmarkWithSanity(root);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->toLocalFile(), QStringLiteral("/"));
}

} // namespace
