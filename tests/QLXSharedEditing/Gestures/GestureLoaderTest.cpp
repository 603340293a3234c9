// The gesture loader in a private data folder ($XDG_DATA_HOME): the first
// start copies the ready-made gestures from the build's resource folder and
// loads them, later starts never refill; names, delayed saves with the timer
// that stops when idle, hostile names, and readers racing writers.
#include "QLXSharedEditing/Source/Gestures/GestureLoader.h"

#include "tests/QLXSharedEditing/Gestures/GestureDataFolder.h"

#include "Platform/Bundle/Bundle.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class GestureLoaderTest : public GestureDataFolderTest
{
protected:
    QString userFolder() const { return GestureLoader::builtInUserGesturesFolder(); }

    static QVariantList samples(int touches)
    {
        QStringList points;
        for (int i = 0; i < touches; ++i)
            points << QStringLiteral("{%1, %2}").arg(10 + i * 10).arg(20 + i * 10);
        const QString view = QStringLiteral("{{0, 0}, {100, 100}}");
        return {QVariantMap {
                    {QStringLiteral("t"), 0.0}, {QStringLiteral("loc"), points}, {QStringLiteral("viewSize"), view}},
                QVariantMap {
                    {QStringLiteral("t"), 0.3}, {QStringLiteral("loc"), points}, {QStringLiteral("viewSize"), view}}};
    }

    static bool write(const QString &path, const QVariantList &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly)
               && file.write(QJsonDocument(QJsonArray::fromVariantList(content)).toJson()) > 0;
    }
};

template <typename Predicate> bool gestureWaitFor(Predicate predicate, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST_F(GestureLoaderTest, FirstStartCopiesTheReadyMadeGesturesAndLaterStartsDoNotRefill)
{
    const QString appFolder = plat::Bundle::main().pathForResource(GestureLoader::kAppGesturesResource);
    ASSERT_FALSE(appFolder.isEmpty());
    const int readyMade = QDir(appFolder).entryList({QStringLiteral("*.json")}, QDir::Files).size();
    ASSERT_GE(readyMade, 2);

    EXPECT_EQ(userFolder(), QDir(m_data.path()).filePath(QStringLiteral("Vortiq Kelvane/BuiltInGestures")));
    const auto loader = GestureLoader::gestureLoader();
    EXPECT_EQ(static_cast<int>(loader->gesturesCopy().size()), readyMade);
    const GesturePtr swipe = loader->findGestureWithName(QStringLiteral("swipe"), 1);
    ASSERT_TRUE(swipe);
    EXPECT_EQ(swipe->baseName(), QStringLiteral("Swipe"));
    EXPECT_EQ(swipe->maximumNumberOfTouches(), 1);
    EXPECT_FALSE(loader->findGestureWithName(QStringLiteral("swipe"), 3));
    EXPECT_EQ(loader->gestureLoader(), loader);

    // A folder that still holds one gesture is never refilled.
    for (const QString &name : QDir(userFolder()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        if (name != QLatin1String("Tap-1.json")) {
            ASSERT_TRUE(QFile::remove(QDir(userFolder()).filePath(name)));
        }
    }
    GestureLoader::clearLoaderSingleton();
    const auto again = GestureLoader::gestureLoader();
    EXPECT_NE(again, loader);
    EXPECT_EQ(again->gesturesCopy().size(), 1u);
}

TEST_F(GestureLoaderTest, CopyNeverOverwritesANewerUserFileUnlessAsked)
{
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    const QString mine = QDir(userFolder()).filePath(QStringLiteral("Swipe-1.json"));
    ASSERT_TRUE(write(mine, samples(1)));
    QFile touched(mine);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    touched.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    touched.close();
    const QByteArray before = [&] {
        QFile f(mine);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    GestureLoader loader;
    ASSERT_TRUE(loader.copyLatestAppGesturesToUserFolderOverwriteNewer(false));
    QFile after(mine);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    after.close();
    ASSERT_TRUE(loader.copyLatestAppGesturesToUserFolderOverwriteNewer(true));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_NE(after.readAll(), before);
}

TEST_F(GestureLoaderTest, AFailedCopyIsReportedAndLoadingGoesOn)
{
    // The user's folder cannot be made: a file stands in its place.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userFolder()).absolutePath()));
    ASSERT_TRUE(write(userFolder(), samples(1)));
    GestureLoader loader;
    plat::ErrorPtr error;
    EXPECT_FALSE(loader.copyLatestAppGesturesToUserFolderOverwriteNewer(false, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("Unable to copy gesture data from")));
    EXPECT_FALSE(loader.syncGestures());
    EXPECT_TRUE(loader.gesturesCopy().empty());
}

TEST_F(GestureLoaderTest, OnlyJsonFilesAreGestureFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("x.json")));
    ASSERT_TRUE(write(folder.filePath(QStringLiteral("notes.txt")), samples(1)));
    ASSERT_TRUE(write(folder.filePath(QStringLiteral("Good-1.json")), samples(1)));
    QStringList seen;
    EXPECT_TRUE(
        GestureLoader::iterateGestureFilesIn(folder.path(), nullptr, [&seen](const QString &path, plat::ErrorPtr *) {
            seen << QFileInfo(path).fileName();
            return true;
        }));
    EXPECT_EQ(seen, QStringList {QStringLiteral("Good-1.json")});
    std::vector<GesturePtr> loaded;
    EXPECT_TRUE(GestureLoader::loadAndCountGesturesFrom(folder.path(), loaded));
    EXPECT_EQ(loaded.size(), 1u);
    plat::ErrorPtr error;
    EXPECT_FALSE(GestureLoader::iterateGestureFilesIn(folder.filePath(QStringLiteral("none")), &error,
                                                      [](const QString &, plat::ErrorPtr *) { return true; }));
    EXPECT_TRUE(error);
}

TEST_F(GestureLoaderTest, NewNamesAvoidExistingFiles)
{
    ASSERT_TRUE(GestureLoader::setCustomBuiltInLocations(QStringLiteral("Names")));
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    ASSERT_TRUE(write(QDir(userFolder()).filePath(QStringLiteral("Swipe-1.json")), samples(1)));
    ASSERT_TRUE(write(QDir(userFolder()).filePath(QStringLiteral("Swipe #2-1.json")), samples(1)));
    const auto loader = GestureLoader::gestureLoader();
    EXPECT_EQ(loader->pickNextAvailableBasename(QStringLiteral("Swipe"), 1), QStringLiteral("Swipe #3"));
    EXPECT_EQ(loader->pickNextAvailableBasename(QStringLiteral("Swipe"), 2), QStringLiteral("Swipe"));

    const GesturePtr made = loader->createNewGestureWithBasename(QStringLiteral("Swipe"), samples(1));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->baseName(), QStringLiteral("Swipe #3"));
    // The delayed save writes it within a second or so.
    EXPECT_TRUE(gestureWaitFor(
        [&] { return QFileInfo::exists(QDir(userFolder()).filePath(QStringLiteral("Swipe #3-1.json"))); },
        std::chrono::seconds(5)));
    EXPECT_FALSE(GestureLoader::setCustomBuiltInLocations(QStringLiteral("../elsewhere")));
}

TEST_F(GestureLoaderTest, HostileNamesAreRefused)
{
    const auto loader = GestureLoader::gestureLoader();
    const std::size_t before = loader->gesturesCopy().size();
    for (const char *name : {"../../outside", "sub/dir", ".", "..", ""}) {
        SCOPED_TRACE(name);
        plat::ErrorPtr error;
        EXPECT_FALSE(loader->createNewGestureWithBasename(QString::fromLatin1(name), samples(1), &error));
        EXPECT_TRUE(error);
        EXPECT_FALSE(loader->isNameAvailable(QString::fromLatin1(name), 1));
    }
    EXPECT_EQ(loader->gesturesCopy().size(), before);
    loader->saveQueuedGuesturesAndDrainTheQueue();
    EXPECT_FALSE(QFileInfo::exists(QDir(m_data.path()).filePath(QStringLiteral("outside-1.json"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_data.path()).filePath(QStringLiteral("Vortiq Kelvane/outside-1.json"))));
}

TEST_F(GestureLoaderTest, DelayedSavesRunOnceAndTheTimerStopsWhenIdle)
{
    const auto loader = GestureLoader::gestureLoader();
    const GesturePtr gesture = Gesture::gestureFromRecordedData(samples(2), QStringLiteral("Queued"));
    EXPECT_FALSE(loader->isSaveTimerRunning());
    ASSERT_TRUE(loader->saveGesture(gesture, false));
    ASSERT_TRUE(loader->saveGesture(gesture, false));
    const QString path = QDir(userFolder()).filePath(QStringLiteral("Queued-2.json"));
    ASSERT_TRUE(gestureWaitFor([&] { return QFileInfo::exists(path); }, std::chrono::seconds(5)));
    // Once nothing waits, the timer suspends itself.
    EXPECT_TRUE(gestureWaitFor([&] { return !loader->isSaveTimerRunning(); }, std::chrono::seconds(5)));
    const QDateTime written = QFileInfo(path).lastModified();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(QFileInfo(path).lastModified(), written); // saved once, not again

    // And it wakes up for the next one.
    gesture->setDefaultTouchSizeForGestureSegments(40);
    ASSERT_TRUE(loader->saveGesture(gesture, false));
    EXPECT_TRUE(
        gestureWaitFor([&] { return Gesture::gestureFromFile(path)->defaultTouchSizeForGestureSegments() == 40; },
                       std::chrono::seconds(5)));

    // Deleting a gesture removes its file and its place in the list.
    loader->addGesture(gesture);
    ASSERT_TRUE(loader->deleteGestures({gesture}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(loader->findGestureWithName(QStringLiteral("Queued"), 2));
}

TEST_F(GestureLoaderTest, EditsDuringDelayedSavesStayWhole)
{
    const auto loader = GestureLoader::gestureLoader();
    const GesturePtr gesture = Gesture::gestureFromRecordedData(samples(1), QStringLiteral("Edited"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int size = 10;
    while (std::chrono::steady_clock::now() < deadline) {
        gesture->setDefaultTouchSizeForGestureSegments(++size);
        gesture->setDefaultTouchColor(QColor::fromRgbF(0.0f, 0.0f, (size % 100) / 100.0f, 1.0f));
        ASSERT_TRUE(loader->saveGesture(gesture, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    loader->saveQueuedGuesturesAndDrainTheQueue();
    const GesturePtr reread = Gesture::gestureFromFile(QDir(userFolder()).filePath(QStringLiteral("Edited-1.json")));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->defaultTouchSizeForGestureSegments(), size);
}

TEST_F(GestureLoaderTest, ReadersAndWritersRaceSafely)
{
    const auto loader = GestureLoader::gestureLoader();
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread reader([&] {
        while (!stop.load()) {
            for (const GesturePtr &gesture : loader->gesturesCopy())
                (void)gesture->baseName();
            (void)loader->findGestureWithName(QStringLiteral("Racer"), 1);
            ++reads;
        }
    });
    std::vector<GesturePtr> made;
    for (int i = 0; i < 40; ++i) {
        if (GesturePtr gesture = loader->createNewGestureWithBasename(QStringLiteral("Racer"), samples(1)))
            made.push_back(gesture);
        loader->saveQueuedGuesturesAndDrainTheQueue();
    }
    ASSERT_TRUE(loader->deleteGestures(made));
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(loader->findGestureWithName(QStringLiteral("Racer"), 1));
}
