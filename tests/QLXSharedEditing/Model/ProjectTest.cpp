#include "QLXSharedEditing/Source/Model/Project.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProjectModelTest : public ::testing::Test
{
protected:
    void SetUp() override { GroupSegment::setModelScheduler(clock); }
    void TearDown() override { GroupSegment::setModelScheduler(nullptr); }

    // The autosave notifications the project queued, posted now.
    int autosaves(const ProjectPtr &project)
    {
        int posted = 0;
        auto token = plat::NotificationCenter::defaultCenter().addObserver(
            kProjectStateChangedPleaseAutoSave, project, [&](const plat::Notification &) { ++posted; });
        clock->fireMain();
        return posted;
    }
    QString makeMovieFile(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("movie");
        return path;
    }

    std::shared_ptr<ManualRedrawScheduler> clock = std::make_shared<ManualRedrawScheduler>();
    QTemporaryDir dir;
};

} // namespace

TEST_F(ProjectModelTest, NewProjectStartsComplete)
{
    auto project = Project::project();
    EXPECT_EQ(project->upgradeSteps(), Project::allUpgradeStepNames());
    ASSERT_TRUE(project->projectCanvasSize());
    EXPECT_EQ(project->projectCanvasSize()->sizeInPixels(), QSizeF(0, 0));
    EXPECT_EQ(project->encodingFrameDuration(), plat::MediaTime::make(1, 30));
    EXPECT_DOUBLE_EQ(project->encodingFPS(), 30.0);
    EXPECT_TRUE(project->publicationHistory().isEmpty());
    auto version = plat::objectFromVariant<Version>(project->getObjectProperty(kProjectVersion));
    auto original = plat::objectFromVariant<Version>(project->getObjectProperty(kProjectOriginalVersion));
    ASSERT_TRUE(version && original);
    EXPECT_TRUE(version->isEqualToVersion(*original));
    EXPECT_FALSE(project->projectHasSomeSegments());
}

TEST_F(ProjectModelTest, EncodingIsRequiredExactlyWhenSomethingChanged)
{
    auto project = Project::project();
    project->addSegment(makeFixtureSegment({"A", 0, 0, 4}));
    const QString movie = makeMovieFile(QStringLiteral("movie.mp4"));
    const plat::MediaTimeRange range = secondsRange(0, 4);
    const quint64 option = 0x1234;

    EXPECT_TRUE(project->isEncodingRequired(movie, option, range)); // never recorded
    EXPECT_EQ(autosaves(project), 0);
    ASSERT_TRUE(project->recordEncodingStateFor(movie, option, range));
    EXPECT_EQ(autosaves(project), 1);
    EXPECT_EQ(project->lastEncodedMovieLocation(), QFileInfo(movie).absoluteFilePath());
    EXPECT_FALSE(project->isEncodingRequired(movie, option, range));

    struct Change
    {
        const char *what;
        std::function<void()> apply;
        quint64 option;
        plat::MediaTimeRange range;
    };
    const Change changes[] = {
        {"export option", [] {}, 0x9999, range},
        {"time range", [] {}, option, secondsRange(1, 4)},
        {"segment moved", [&] { project->segments()[0]->setTargetTimeRange(secondsRange(1, 5)); }, option, range},
        {"canvas", [&] { project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(640, 480), 1.0)); }, option,
         range},
    };
    for (const Change &change : changes) {
        ASSERT_TRUE(project->recordEncodingStateFor(movie, option, range)) << change.what;
        change.apply();
        EXPECT_TRUE(project->isEncodingRequired(movie, change.option, change.range)) << change.what;
        EXPECT_FALSE(project->encodingState().contains(QFileInfo(movie).absoluteFilePath())) << change.what;
    }

    // An invalid range gives the state without the range, matched later.
    ASSERT_TRUE(project->recordEncodingStateFor(movie, option, plat::MediaTimeRange::invalid()));
    EXPECT_EQ(project->currentEncodingState(option, plat::MediaTimeRange::invalid()), project->complexHash() + option);
    EXPECT_FALSE(project->isEncodingRequired(movie, option, plat::MediaTimeRange::invalid()));

    // A vanished movie asks for an encode and forgets the state.
    QFile::remove(movie);
    autosaves(project);
    EXPECT_TRUE(project->isEncodingRequired(movie, option, plat::MediaTimeRange::invalid()));
    EXPECT_TRUE(project->encodingState().isEmpty());
    EXPECT_EQ(autosaves(project), 1);
    project->removeEncodingStateFor(movie);
    EXPECT_EQ(autosaves(project), 0);
}
