#include "Platform/Foundation/TrashFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace trash = plat::TrashFolders;

// Sets an environment variable for the test's length.
class TrashFoldersScopedEnv
{
public:
    TrashFoldersScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_saved(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~TrashFoldersScopedEnv()
    {
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }

private:
    const char *m_name;
    QByteArray m_saved;
};

const QString kUid = QString::number(::getuid());

TEST(TrashFoldersTest, HomeTrashIgnoresUnsetAndRelativeDataHomes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TrashFoldersScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    const QString fallback = home.path() + QStringLiteral("/.local/share/Trash");
    const struct
    {
        QByteArray dataHome;
        QString expected;
    } cases[] = {
        {QByteArray(), fallback},
        {QByteArray(""), fallback},
        {QByteArray("relative/share"), fallback},
        {QFile::encodeName(home.path() + "/data/"), home.path() + QStringLiteral("/data/Trash")},
    };
    for (const auto &c : cases) {
        TrashFoldersScopedEnv dataHomeEnv("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(trash::homeTrash(), c.expected) << c.dataHome.constData();
    }
}

TEST(TrashFoldersTest, ASharedTrashNeedsTheStickyBitAndNoLink)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString shared = top.filePath(QStringLiteral(".Trash"));
    const QString privateTrash = top.path() + QStringLiteral("/.Trash-") + kUid;

    // No ".Trash": the volume's private trash.
    EXPECT_EQ(trash::volumeTrash(top.path()), privateTrash);

    // A ".Trash" without the sticky bit is never used.
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    EXPECT_EQ(trash::volumeTrash(top.path()), privateTrash);

    // With the sticky bit it is.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    EXPECT_EQ(trash::volumeTrash(top.path()), shared + QLatin1Char('/') + kUid);

    // A link to a sticky folder is not.
    ASSERT_TRUE(QDir(shared).removeRecursively());
    const QString real = top.filePath(QStringLiteral("sticky"));
    ASSERT_TRUE(QDir().mkdir(real));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 01777), 0);
    ASSERT_TRUE(QFile::link(real, shared));
    EXPECT_EQ(trash::volumeTrash(top.path()), privateTrash);
}

TEST(TrashFoldersTest, ItemsOnTheHomeVolumeGoToTheHomeTrash)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    TrashFoldersScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
    TrashFoldersScopedEnv dataHomeEnv("XDG_DATA_HOME", "relative");
    const QString file = home.filePath(QStringLiteral("movie.mov"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();

    EXPECT_EQ(trash::trashFor(file), trash::homeTrash());
    EXPECT_FALSE(trash::trashFor(home.filePath(QStringLiteral("missing.mov"))));
    EXPECT_FALSE(trash::trashFor(QString()));
    // A path that no longer exists may still be in the home trash.
    EXPECT_EQ(trash::trashesThatMayHold(home.filePath(QStringLiteral("gone/movie.mov"))),
              QStringList {trash::homeTrash()});
}

} // namespace
