// The preset manager: first launch, moving and removing, which events write
// the presets file, the order of writes left to the writer and the wait for
// them at quit, what a save left to the writer writes when the presets
// change meanwhile, a damaged file, a failed save, indexes read back.
#include "PresetTestSupport.h"

#include "Presets/BuiltInPresetFarm.h"
#include "Presets/PresetFolders.h"
#include "Presets/PresetManager.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include <sys/stat.h>

namespace {

class PresetManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PresetManager::resetSharedManagerForTesting();
        BuiltInPresetFarm::setSharingServiceTitlesForTesting(QStringList {QStringLiteral("YouTube")});
        m_problems = plat::NotificationCenter::defaultCenter().addObserver(
            kPresetManagerProblemNotification, {}, [this](const plat::Notification &n) {
                m_messages << n.userInfo().value(QStringLiteral("message")).toString();
            });
    }
    void TearDown() override
    {
        PresetManager::resetSharedManagerForTesting();
        BuiltInPresetFarm::setSharingServiceTitlesForTesting(std::nullopt);
    }
    static std::shared_ptr<PresetManager> managerOf(const QStringList &names)
    {
        auto manager = std::make_shared<PresetManager>();
        for (const QString &name : names)
            manager->addPreset(Preset::initWithName(name));
        return manager;
    }
    static QStringList namesOf(const PresetManager &manager)
    {
        QStringList names;
        for (const auto &preset : manager.presets())
            names << preset->name();
        return names;
    }
    static PresetPtr named(const PresetManager &manager, const QString &name)
    {
        for (const auto &preset : manager.presets())
            if (preset->name() == name)
                return preset;
        return nullptr;
    }
    plat::ObservationToken m_problems;
    QStringList m_messages;
};

struct PresetRecordingDelegate : PresetManagerDelegate
{
    QStringList calls;
    void presetManagerDidChangePresets(PresetManager &) override { calls << QStringLiteral("presets"); }
    void presetManagerDidChangeSelectedPreset(PresetManager &) override { calls << QStringLiteral("selected"); }
};

} // namespace

TEST_F(PresetManagerFixture, FirstLaunchHoldsTheBuiltInsWithFullSizeSelectedAndWritesTheFile)
{
    VK_REQUIRE_DISPLAY();
    const QString file = PresetManager::presetsFile();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(file));
    PresetManager &manager = PresetManager::sharedManager();
    EXPECT_EQ(namesOf(manager),
              (QStringList {"Full size", "1080p", "720p", "4K", "Screencast", "Timelapse", "Share to YouTube"}));
    EXPECT_EQ(manager.selectedPreset()->name(), QStringLiteral("Full size"));
    EXPECT_EQ(manager.defaultPreset(), manager.selectedPreset());
    EXPECT_TRUE(manager.selectedPreset()->isDefault());
    for (const auto &preset : manager.presets())
        EXPECT_TRUE(preset->active());
    EXPECT_TRUE(QFileInfo::exists(file));
    // The next launch reads the same list back.
    PresetManager::resetSharedManagerForTesting();
    EXPECT_EQ(namesOf(PresetManager::sharedManager()).size(), 7);
    EXPECT_EQ(PresetManager::sharedManager().selectedPreset()->name(), QStringLiteral("Full size"));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(PresetManagerFixture, MovingDropsAtTheGapBetweenRows)
{
    VK_REQUIRE_DISPLAY();
    struct Case
    {
        const char *preset;
        qsizetype drop;
        QStringList expected;
    };
    const Case cases[] = {
        {"A", 2, {"B", "A", "C", "D"}}, {"D", 0, {"D", "A", "B", "C"}}, {"B", 2, {"A", "B", "C", "D"}},
        {"B", 1, {"A", "B", "C", "D"}}, {"A", 4, {"B", "C", "D", "A"}}, {"C", 0, {"C", "A", "B", "D"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " to " + std::to_string(c.drop));
        auto manager = managerOf({"A", "B", "C", "D"});
        manager->setSelectedPreset(named(*manager, "C"));
        manager->movePreset(named(*manager, QString::fromLatin1(c.preset)), c.drop);
        EXPECT_EQ(namesOf(*manager), c.expected);
        EXPECT_EQ(manager->selectedPreset()->name(), QStringLiteral("C"));
        EXPECT_EQ(manager->defaultPreset()->name(), QStringLiteral("A"));
    }
}

TEST_F(PresetManagerFixture, RemovingMovesSelectionAndDefaultToTheNeighbour)
{
    VK_REQUIRE_DISPLAY();
    struct Case
    {
        const char *removed;
        const char *selected;
        const char *byDefault;
        const char *selectedAfter;
        const char *defaultAfter;
    };
    const Case cases[] = {
        {"A", "A", "A", "B", "B"}, // the first: the new first
        {"D", "D", "D", "C", "C"}, // the last: the new last
        {"B", "B", "C", "A", "C"}, // the middle: the one above
        {"C", "A", "B", "A", "B"}, // neither selected nor default
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.removed);
        auto manager = managerOf({"A", "B", "C", "D"});
        auto delegate = std::make_shared<PresetRecordingDelegate>();
        manager->setSelectedPreset(named(*manager, c.selected));
        manager->setDefaultPreset(named(*manager, c.byDefault));
        manager->setDelegate(delegate);
        manager->removePreset(named(*manager, c.removed));
        EXPECT_EQ(namesOf(*manager).size(), 3);
        EXPECT_EQ(manager->selectedPreset()->name(), QString::fromLatin1(c.selectedAfter));
        EXPECT_EQ(manager->defaultPreset()->name(), QString::fromLatin1(c.defaultAfter));
        ASSERT_GE(delegate->calls.size(), 2);
        EXPECT_EQ(delegate->calls.mid(delegate->calls.size() - 2), (QStringList {"presets", "selected"}));
    }
    auto single = managerOf({"Only"});
    single->removePreset(single->presets().front());
    EXPECT_EQ(namesOf(*single), QStringList {"Only"});
}

TEST_F(PresetManagerFixture, SelectionWritesAtOnceListChangesWriteOnceAfterTheyComeToRest)
{
    VK_REQUIRE_DISPLAY();
    auto manager = managerOf({"A", "B", "C"});
    vktest::spinEventLoop(50);
    const int start = manager->saveCount();
    manager->setSelectedPreset(named(*manager, "B"));
    EXPECT_EQ(manager->saveCount(), start + 1); // at once
    manager->setSelectedPreset(named(*manager, "B"));
    EXPECT_EQ(manager->saveCount(), start + 1); // the same preset writes nothing
    // Several list changes, a rename and a new default: one write, on the main loop.
    manager->movePreset(named(*manager, "C"), 0);
    manager->addPreset(Preset::initWithName(QStringLiteral("D")));
    named(*manager, "A")->setName(QStringLiteral("A2"));
    manager->setDefaultPreset(named(*manager, "C"));
    EXPECT_EQ(manager->saveCount(), start + 1);
    EXPECT_TRUE(vktest::waitUntil([&] { return manager->saveCount() == start + 2; }));
    vktest::spinEventLoop(50);
    EXPECT_EQ(manager->saveCount(), start + 2);
    PresetManager::waitForPendingWrites();
    const auto read = PresetManager::managerFromFile(PresetManager::presetsFile());
    ASSERT_TRUE(read);
    EXPECT_EQ(namesOf(*read), (QStringList {"C", "A2", "B", "D"}));
    EXPECT_EQ(read->selectedPreset()->name(), QStringLiteral("B"));
    EXPECT_EQ(read->defaultPreset()->name(), QStringLiteral("C"));
    // A rename alone is written too.
    named(*manager, "D")->setName(QStringLiteral("D2"));
    EXPECT_TRUE(vktest::waitUntil([&] { return manager->saveCount() == start + 3; }));
}

TEST_F(PresetManagerFixture, DefaultAnnouncementsOnlyThroughTheSetter)
{
    VK_REQUIRE_DISPLAY();
    auto manager = std::make_shared<PresetManager>();
    PresetManager::resetSharedManagerForTesting();
    const PresetPtr a = Preset::initWithName(QStringLiteral("A"));
    const PresetPtr b = Preset::initWithName(QStringLiteral("B"));
    int aAnnouncements = 0;
    int bAnnouncements = 0;
    auto tokenA = a->observe(QStringLiteral("isDefault"), plat::ObservingOption::New,
                             [&](const plat::KeyValueChange &) { ++aAnnouncements; });
    auto tokenB = b->observe(QStringLiteral("isDefault"), plat::ObservingOption::New,
                             [&](const plat::KeyValueChange &) { ++bAnnouncements; });
    manager->addPreset(a);
    manager->addPreset(b);
    vktest::spinEventLoop(50);
    EXPECT_EQ(manager->defaultPreset(), a);
    EXPECT_EQ(aAnnouncements, 0);
    manager->setDefaultPreset(b);
    EXPECT_EQ(aAnnouncements + bAnnouncements, 0); // queued onto the main loop
    EXPECT_TRUE(vktest::waitUntil([&] { return aAnnouncements == 1 && bAnnouncements == 1; }));
}

TEST_F(PresetManagerFixture, IndexesReadBackAndOutOfRangeOnesSelectTheFirst)
{
    VK_REQUIRE_DISPLAY();
    QTemporaryDir folder;
    struct Case
    {
        const char *what;
        qint64 selected;
        qint64 byDefault;
        int selectedAfter;
        int defaultAfter;
    };
    const Case cases[] = {
        {"none selected and no default", PresetManager::kNotFound, PresetManager::kNotFound, 0, 0},
        {"positions", 2, 1, 2, 1},
        {"positions beyond the list", 99, -5, 0, 0},
    };
    class IndexWriter : public plat::Coding
    {
    public:
        std::vector<PresetPtr> presets;
        qint64 selected = 0;
        qint64 byDefault = 0;
        void encodeWithCoder(plat::KeyedArchiver &coder) const override
        {
            coder.encodeObjectSet(presets, QStringLiteral("presets"));
            coder.encodeInt64(selected, QStringLiteral("selectedPresetIndex"));
            coder.encodeInt64(byDefault, QStringLiteral("defaultPresetIndex"));
        }
        bool initWithCoder(plat::KeyedUnarchiver &) override { return true; }
    };
    static const bool registered = plat::ArchiveClassRegistry::shared().registerClass<IndexWriter>(
        PresetManager::kClassName + QStringLiteral("IndexWriter"));
    ASSERT_TRUE(registered);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto writer = std::make_shared<IndexWriter>();
        for (const char *name : {"A", "B", "C"})
            writer->presets.push_back(Preset::initWithName(QString::fromLatin1(name)));
        writer->selected = c.selected;
        writer->byDefault = c.byDefault;
        plat::KeyedArchiver archiver;
        archiver.encodeObject(writer, plat::KeyedArchiver::kRootKey);
        const QByteArray data = archiver.finishEncoding();
        plat::KeyedUnarchiver unarchiver(data);
        unarchiver.setClass(PresetManager::kClassName, PresetManager::kClassName + QStringLiteral("IndexWriter"));
        QStringList classes = Preset::archiveClasses();
        classes << PresetManager::kClassName;
        const auto manager = plat::objectFromVariant<PresetManager>(
            unarchiver.decodeTopLevelObjectOfClasses(classes, QStringLiteral("root")));
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->presets().size(), 3u);
        EXPECT_EQ(manager->selectedPreset(), manager->presets()[static_cast<std::size_t>(c.selectedAfter)]);
        EXPECT_EQ(manager->defaultPreset(), manager->presets()[static_cast<std::size_t>(c.defaultAfter)]);
    }
}

TEST_F(PresetManagerFixture, ADamagedFileIsKeptAsideAndTheUserIsTold)
{
    VK_REQUIRE_DISPLAY();
    const QString file = PresetManager::presetsFile();
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    const QByteArray garbage = QByteArray("bplist00") + QByteArray(200, '\x7f');
    damaged.write(garbage);
    damaged.close();
    PresetManager &manager = PresetManager::sharedManager();
    EXPECT_EQ(manager.presets().size(), 7u);
    EXPECT_EQ(manager.selectedPreset()->name(), QStringLiteral("Full size"));
    const QStringList kept =
        QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("presets.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(QDir(QFileInfo(file).absolutePath()).filePath(kept.first()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), garbage);
    EXPECT_TRUE(vktest::waitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_TRUE(m_messages.first().contains(kept.first()));
    // The new file is readable.
    EXPECT_TRUE(PresetManager::managerFromFile(file));
}

TEST_F(PresetManagerFixture, AFailedSaveKeepsTheOldFileAndTellsTheUser)
{
    VK_REQUIRE_DISPLAY();
    auto manager = managerOf({"A", "B"});
    ASSERT_TRUE(manager->savePresets());
    QFile file(PresetManager::presetsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // A value that cannot be archived makes the archive fail part-way.
    named(*manager, "B")->setDynamicsSettings({{QStringLiteral("url"), QVariant(QUrl(QStringLiteral("http://x")))}});
    plat::ErrorPtr error;
    EXPECT_FALSE(manager->savePresets(&error));
    EXPECT_TRUE(error);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_TRUE(vktest::waitUntil([&] { return !m_messages.isEmpty(); }));
    // A support folder that cannot be made: no file, the failure reported.
    const QString support = PresetFolders::vortiqApplicationSupportPath();
    ASSERT_TRUE(QDir(support).removeRecursively());
    QFile blocker(support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    named(*manager, "B")->setDynamicsSettings({});
    EXPECT_TRUE(PresetManager::presetsFile().isEmpty());
    EXPECT_FALSE(manager->savePresets());
    EXPECT_EQ(manager->presets().size(), 2u);
}

TEST_F(PresetManagerFixture, SavesLeftToTheWriterLandInOrderAndQuittingWaitsForThem)
{
    VK_REQUIRE_DISPLAY();
    auto manager = managerOf({"A", "B"});
    const PresetPtr a = named(*manager, "A");
    const auto namesOnDisk = [] {
        const auto read = PresetManager::managerFromFile(PresetManager::presetsFile());
        return read ? namesOf(*read) : QStringList {QStringLiteral("<unreadable>")};
    };
    // Saves in quick succession: the file ends with the last one, whichever
    // the writer skipped.
    for (int i = 1; i <= 30; ++i) {
        a->setName(QStringLiteral("A%1").arg(i));
        ASSERT_TRUE(manager->savePresetsSoon());
    }
    PresetManager::waitForPendingWrites();
    EXPECT_EQ(namesOnDisk(), (QStringList {"A30", "B"}));
    // A save that waits lands after every one left to the writer before it,
    // and none of those lands after it.
    for (int i = 1; i <= 10; ++i) {
        a->setName(QStringLiteral("Soon%1").arg(i));
        ASSERT_TRUE(manager->savePresetsSoon());
    }
    a->setName(QStringLiteral("Now"));
    ASSERT_TRUE(manager->savePresets());
    EXPECT_EQ(namesOnDisk(), (QStringList {"Now", "B"}));
    PresetManager::waitForPendingWrites();
    EXPECT_EQ(namesOnDisk(), (QStringList {"Now", "B"}));
    // Quitting: a rename whose save is still coalescing on the main queue
    // and a save still with the writer both reach the disk.
    manager->movePreset(named(*manager, "B"), 0);
    ASSERT_TRUE(manager->savePresetsSoon());
    a->setName(QStringLiteral("Quitting"));
    manager->finishSaving();
    EXPECT_EQ(namesOnDisk(), (QStringList {"B", "Quitting"}));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PresetManagerFixture, ASaveLeftToTheWriterWritesThePresetsAsTheyWereWhenItWasAsked)
{
    VK_REQUIRE_DISPLAY();
    auto manager = managerOf({"A", "B"});
    for (const PresetPtr &preset : manager->presets()) {
        for (int s = 0; s < 3; ++s) {
            auto segment = BasicSegment::segmentWithTimeRange(
                plat::MediaTimeRange(plat::MediaTime::make(s, 1), plat::MediaTime::make(1, 1)));
            segment->setName(QStringLiteral("segment %1").arg(s));
            preset->project()->addSegment(segment);
        }
    }
    const QString path = PresetManager::presetsFile();
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(manager->savePresets());
    const QByteArray asked = onDisk();
    ASSERT_FALSE(asked.isEmpty());

    // The writer is held until the presets have changed, so it writes the
    // save's bytes after the edits (on its own thread).
    auto release = std::make_shared<std::promise<void>>();
    auto holding = std::make_shared<std::promise<void>>();
    PresetManager::runOnWriterForTesting([released = release->get_future().share(), holding] {
        holding->set_value();
        released.wait_for(std::chrono::seconds(60));
    });
    ASSERT_EQ(holding->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_TRUE(manager->savePresetsSoon());
    const PresetPtr a = named(*manager, "A");
    a->setName(QStringLiteral("Edited"));
    const auto segments = a->project()->segments();
    ASSERT_FALSE(segments.empty());
    const auto &first = segments.front();
    first->setName(QStringLiteral("renamed"));
    first->getVectorProperty(kSegmentTranslation)->setX(123.5); // in place
    named(*manager, "B")
        ->project()
        ->addSegment(BasicSegment::segmentWithTimeRange(
            plat::MediaTimeRange(plat::MediaTime::make(9, 1), plat::MediaTime::make(1, 1))));
    release->set_value();
    auto written = std::async(std::launch::async, [] { PresetManager::waitForPendingWrites(); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(onDisk(), asked);

    // The edits were made: the next save writes them.
    ASSERT_TRUE(manager->savePresets());
    EXPECT_NE(onDisk(), asked);
    const auto read = PresetManager::managerFromFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(namesOf(*read), (QStringList {"Edited", "B"}));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PresetManagerFixture, AWriteThatFailsOnTheWriterTellsTheUser)
{
    VK_REQUIRE_DISPLAY();
    auto manager = managerOf({"A"});
    const QString file = PresetManager::presetsFile();
    ASSERT_FALSE(file.isEmpty());
    PresetManager::waitForPendingWrites();
    vktest::spinEventLoop(50);
    // A folder where the file should be: renaming over it fails.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    const auto cleanUp = qScopeGuard([&] { QDir(file).removeRecursively(); });
    m_messages.clear();
    EXPECT_TRUE(manager->savePresetsSoon()); // the archive is made; the disk refuses it later
    PresetManager::waitForPendingWrites();
    EXPECT_TRUE(vktest::waitUntil([&] { return !m_messages.isEmpty(); }));
    EXPECT_EQ(m_messages.value(0), QStringLiteral("Your presets could not be saved."));
    EXPECT_TRUE(QFileInfo(file + QStringLiteral("/inside")).isDir());
}

// A support folder the user cannot write to: what it holds stays as it was
// (an unreadable file too, which no later save writes over until it can be
// kept aside), the presets work in memory, every failed save tells the
// user, and once the folder can be written again the next save writes them.
// Root passes the permission checks, so the body runs in a second process of
// this program started without that power.
TEST_F(PresetManagerFixture, AReadOnlyFolderKeepsWhatItHoldsAndEveryFailedSaveTellsTheUser)
{
    VK_REQUIRE_DISPLAY();
    if (vktest::ranInProcessWithoutPermissionOverride("VK_PRESETS_READ_ONLY_FOLDER_PROCESS", 150000))
        return;

    const QString folder = PresetFolders::vortiqApplicationSupportPath();
    ASSERT_FALSE(folder.isEmpty());
    const QString file = QDir(folder).filePath(QStringLiteral("presets"));
    const auto setWritable = [&](bool writable) {
        return ::chmod(QFile::encodeName(folder).constData(), writable ? 0755 : 0555) == 0;
    };
    const auto restore = qScopeGuard([&] { setWritable(true); });
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto listing = [&] { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
    const QString couldNotSave = QStringLiteral("Your presets could not be saved.");
    const QByteArray garbage = QByteArray("bplist00") + QByteArray(200, '\x7f');
    const QStringList builtIns {"Full size", "1080p", "720p", "4K", "Screencast", "Timelapse", "Share to YouTube"};

    enum class Holds { Presets, Nothing, DamagedFile };
    struct Case
    {
        const char *what;
        Holds holds;
        QStringList names;
    };
    const Case cases[] = {
        {"a presets file", Holds::Presets, {"A", "B", "C"}},
        {"nothing (first launch)", Holds::Nothing, builtIns},
        {"a damaged presets file", Holds::DamagedFile, builtIns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PresetManager::resetSharedManagerForTesting();
        ASSERT_TRUE(setWritable(true));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.holds == Holds::Presets) {
            auto written = managerOf({"A", "B", "C"});
            ASSERT_TRUE(written->savePresets());
        } else if (c.holds == Holds::DamagedFile) {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(garbage);
        }
        PresetManager::waitForPendingWrites();
        vktest::spinEventLoop(50);
        m_messages.clear();
        const QStringList entriesBefore = listing();
        const QByteArray fileBefore = bytesOf(file);

        ASSERT_TRUE(setWritable(false));
        {
            QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
            ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder can still be written";
        }

        // Launch: what the folder held is read, or the built-ins come.
        PresetManager &manager = PresetManager::sharedManager();
        EXPECT_EQ(namesOf(manager), c.names);
        ASSERT_TRUE(manager.selectedPreset());
        EXPECT_EQ(manager.selectedPreset()->name(), c.names.first());
        PresetManager::waitForPendingWrites();
        vktest::spinEventLoop(100);
        switch (c.holds) {
        case Holds::Presets:
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('\n')).toStdString();
            break;
        case Holds::Nothing:
            ASSERT_FALSE(m_messages.isEmpty());
            EXPECT_EQ(m_messages.first(), couldNotSave);
            break;
        case Holds::DamagedFile:
            ASSERT_GE(m_messages.size(), 2);
            EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Your presets could not be read, and the file "
                                                                     "could not be kept aside")))
                << m_messages.first().toStdString();
            EXPECT_EQ(m_messages.last(), couldNotSave);
            break;
        }
        // A new selection (written at once) and a rename (written soon after).
        m_messages.clear();
        manager.setSelectedPreset(manager.presets()[1]);
        plat::ErrorPtr error;
        EXPECT_FALSE(manager.savePresets(&error));
        EXPECT_TRUE(error);
        manager.presets()[0]->setName(QStringLiteral("Renamed"));
        const auto messagesBeforeRename = m_messages.size();
        EXPECT_TRUE(vktest::waitUntil([&] {
            PresetManager::waitForPendingWrites();
            return m_messages.size() > messagesBeforeRename && m_messages.size() >= 3;
        }));
        for (const QString &message : std::as_const(m_messages))
            EXPECT_EQ(message, couldNotSave);
        EXPECT_EQ(listing(), entriesBefore);
        EXPECT_EQ(bytesOf(file), fileBefore);
        EXPECT_EQ(manager.selectedPreset(), manager.presets()[1]);

        // Writable again: the next save writes the presets as they are now,
        // after keeping an unreadable file aside.
        ASSERT_TRUE(setWritable(true));
        m_messages.clear();
        ASSERT_TRUE(manager.savePresets());
        const auto read = PresetManager::managerFromFile(file);
        ASSERT_TRUE(read);
        QStringList names = c.names;
        names[0] = QStringLiteral("Renamed");
        EXPECT_EQ(namesOf(*read), names);
        EXPECT_EQ(read->selectedPreset()->name(), names[1]);
        const QStringList kept = QDir(folder).entryList({QStringLiteral("presets.damaged-*")}, QDir::Files);
        if (c.holds == Holds::DamagedFile) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(bytesOf(QDir(folder).filePath(kept.first())), garbage);
            EXPECT_TRUE(vktest::waitUntil([&] { return !m_messages.isEmpty(); }));
            EXPECT_TRUE(m_messages.value(0).contains(kept.first())) << m_messages.value(0).toStdString();
        } else {
            EXPECT_TRUE(kept.isEmpty());
        }
        PresetManager::waitForPendingWrites();
    }
}
