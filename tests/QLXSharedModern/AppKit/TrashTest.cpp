// Moving files to the freedesktop trash and undoing it, in a temporary home
// folder with its own data folder (and so its own trash).
#include "QLXSharedModern/AppKit/FileManagerModern.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

namespace {

class Trash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".local/share"))));
        ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Movies"))));
        undo.setGroupsByEvent(false);
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }

    QString makeFile(const QString &relative, const QByteArray &content = "movie")
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QString trashFolder() const { return home.filePath(QStringLiteral(".local/share/Trash")); }
    QString trashedCopyOf(const QString &name) const { return trashFolder() + QStringLiteral("/files/") + name; }

    // Trashes the paths as one undo step; the handler's answers land in the members.
    bool trashWithUndo(const QStringList &paths)
    {
        undo.beginUndoGrouping();
        const bool moved = FileManagerModern::moveFilesToTrash(
            paths, &undo, [this](bool all, const QStringList &restoredPaths, plat::ErrorPtr error) {
                ++handlerCalls;
                allRestored = all;
                restored = restoredPaths;
                lastError = error;
            });
        undo.endUndoGrouping();
        return moved;
    }

    QTemporaryDir home;
    QByteArray savedHome;
    QByteArray savedDataHome;
    plat::UndoManager undo;
    int handlerCalls = 0;
    bool allRestored = false;
    QStringList restored;
    plat::ErrorPtr lastError;
};

} // namespace

TEST_F(Trash, SkipsMissingFilesAndFilesAlreadyInTheTrash)
{
    QVariantList items {QStringLiteral("not empty")};
    const auto collect = [&items](bool, const QVariantList &made, plat::ErrorPtr error) {
        items = made;
        EXPECT_FALSE(error);
    };
    EXPECT_TRUE(FileManagerModern::moveFilesToTrash({home.filePath(QStringLiteral("missing.mov"))}, collect));
    EXPECT_TRUE(items.isEmpty());

    const QString movie = makeFile(QStringLiteral("Movies/take.mov"));
    ASSERT_TRUE(FileManagerModern::moveFileToTrash(movie));
    ASSERT_TRUE(QFile::exists(trashedCopyOf(QStringLiteral("take.mov"))));
    EXPECT_TRUE(FileManagerModern::isFileInTheTrash(trashedCopyOf(QStringLiteral("take.mov"))));
    EXPECT_FALSE(FileManagerModern::moveFileToTrash(trashedCopyOf(QStringLiteral("take.mov"))));
    items = {QStringLiteral("not empty")};
    EXPECT_TRUE(FileManagerModern::moveFilesToTrash({trashedCopyOf(QStringLiteral("take.mov"))}, collect));
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(Trash, TrashTestComparesPathComponents)
{
    const QString inside = makeFile(QStringLiteral(".local/share/Trash/files/clip.mov"));
    const QString sibling = makeFile(QStringLiteral(".local/share/Trash2/clip.mov"));
    const QString nested = makeFile(QStringLiteral("Movies") + trashFolder() + QStringLiteral("/files/clip.mov"));
    plat::ErrorPtr error;
    EXPECT_TRUE(FileManagerModern::isFileInTheTrash(inside, &error));
    EXPECT_FALSE(FileManagerModern::isFileInTheTrash(sibling, &error));
    EXPECT_FALSE(FileManagerModern::isFileInTheTrash(nested, &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(FileManagerModern::isFileInTheTrash(QString(), &error));
    EXPECT_FALSE(FileManagerModern::isFileInTheTrash(home.filePath(QStringLiteral("nothing")), &error));
    EXPECT_FALSE(error);
}

TEST_F(Trash, UndoRestoresOnlyWhatWasMovedAndReportsTheFailure)
{
    const QString movie = makeFile(QStringLiteral("Movies/one.mov"));
    // Files of the kernel's own file system cannot be moved into a trash.
    const QString immovable = QStringLiteral("/proc/version");
    QVariantList items;
    bool handlerAll = true;
    const bool moved = FileManagerModern::moveFilesToTrash({movie, immovable},
                                                           [&](bool all, const QVariantList &made, plat::ErrorPtr) {
                                                               handlerAll = all;
                                                               items = made;
                                                           });
    EXPECT_FALSE(moved);
    EXPECT_FALSE(handlerAll);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].toMap().value(FileManagerModern::kTrashItemWasMovedToTrashKey).toBool());
    EXPECT_FALSE(items[1].toMap().value(FileManagerModern::kTrashItemWasMovedToTrashKey).toBool());
    EXPECT_EQ(items[1].toMap().value(FileManagerModern::kTrashItemOriginalFilenameKey).toString(), immovable);
    EXPECT_TRUE(QFile::exists(immovable));
    EXPECT_FALSE(QFile::exists(movie));
    EXPECT_FALSE(undo.canUndo());

    ASSERT_FALSE(trashWithUndo({makeFile(QStringLiteral("Movies/two.mov")), immovable}));
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_TRUE(allRestored);
    EXPECT_EQ(restored, QStringList {home.filePath(QStringLiteral("Movies/two.mov"))});
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Movies/two.mov"))));
    EXPECT_FALSE(QFile::exists(trashFolder() + QStringLiteral("/info/two.mov.trashinfo")));
}

TEST_F(Trash, UndoAfterANewFileTookTheNameUsesTheNextFreeName)
{
    const QString movie = makeFile(QStringLiteral("Movies/scene.mov"), "the original");
    ASSERT_TRUE(trashWithUndo({movie}));
    makeFile(QStringLiteral("Movies/scene.mov"), "a newcomer");
    makeFile(QStringLiteral("Movies/scene-2.mov"), "another newcomer");
    undo.undo();
    ASSERT_EQ(handlerCalls, 1);
    EXPECT_TRUE(allRestored);
    const QString expected = home.filePath(QStringLiteral("Movies/scene-3.mov"));
    EXPECT_EQ(restored, QStringList {expected});
    QFile back(expected);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("the original"));
    QFile newcomer(movie);
    ASSERT_TRUE(newcomer.open(QIODevice::ReadOnly));
    EXPECT_EQ(newcomer.readAll(), QByteArray("a newcomer"));
}

TEST_F(Trash, UndoAfterTheTrashWasEmptiedMovesNothing)
{
    const QString movie = makeFile(QStringLiteral("Movies/gone.mov"));
    ASSERT_TRUE(trashWithUndo({movie}));
    ASSERT_TRUE(QDir(trashFolder()).removeRecursively());
    ModernLogCapture log;
    undo.undo();
    ASSERT_EQ(handlerCalls, 1);
    EXPECT_TRUE(allRestored);
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_FALSE(lastError);
    EXPECT_FALSE(QFile::exists(movie));
    EXPECT_EQ(log.count(QStringLiteral("because it was in the trash and isn't any longer. Trash been emptied?")), 1);
}

TEST_F(Trash, UndoTellsTheTargetTheRestoredPath)
{
    const QString movie = makeFile(QStringLiteral("Movies/told.mov"));
    QLabel target;
    undo.beginUndoGrouping();
    ASSERT_TRUE(FileManagerModern::moveFileToTrash(movie, &undo, &target, "setText"));
    undo.endUndoGrouping();
    EXPECT_TRUE(target.text().isEmpty());
    undo.undo();
    EXPECT_EQ(target.text(), movie);
    EXPECT_TRUE(QFile::exists(movie));
}
