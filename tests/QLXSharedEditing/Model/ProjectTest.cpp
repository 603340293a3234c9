#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Mapping/UserInterfaceState.h"
#include "QLXSharedEditing/Source/Scheduling/ScheduledRecording.h"
#include "QLXSharedEditing/Source/Track View/Timeline Trackline/Markers/TrackMarker.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXSharedModern/Publication/ExportOption.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UndoManager.h"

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

ProjectPtr roundTrip(const ProjectPtr &project)
{
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(project, &error);
    EXPECT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    auto decoded = plat::KeyedUnarchiver::unarchivedObjectOfClass<Project>(data, &error);
    EXPECT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    return decoded;
}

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
    const ExportOptionPtr option = ExportOption::initWithSize(QSizeF(1280, 720), 30.0f, QStringLiteral("avc1"),
                                                              QStringLiteral("resizeAspect"), std::nullopt);
    // Another frame rate is another movie; an equal option made anew is the same one.
    const ExportOptionPtr fasterOption = ExportOption::initWithSize(QSizeF(1280, 720), 60.0f, QStringLiteral("avc1"),
                                                                    QStringLiteral("resizeAspect"), std::nullopt);
    const ExportOptionPtr sameOption = ExportOption::initWithSize(QSizeF(1280, 720), 30.0f, QStringLiteral("avc1"),
                                                                  QStringLiteral("resizeAspect"), std::nullopt);

    EXPECT_TRUE(project->isEncodingRequired(movie, *option, range)); // never recorded
    EXPECT_EQ(autosaves(project), 0);
    ASSERT_TRUE(project->recordEncodingStateFor(movie, *option, range));
    EXPECT_EQ(autosaves(project), 1);
    EXPECT_EQ(project->lastEncodedMovieLocation(), QFileInfo(movie).absoluteFilePath());
    EXPECT_FALSE(project->isEncodingRequired(movie, *option, range));
    EXPECT_FALSE(project->isEncodingRequired(movie, *sameOption, range));

    struct Change
    {
        const char *what;
        std::function<void()> apply;
        ExportOptionPtr option;
        plat::MediaTimeRange range;
    };
    const Change changes[] = {
        {"export option", [] {}, fasterOption, range},
        {"time range", [] {}, option, secondsRange(1, 4)},
        {"segment moved", [&] { project->segments()[0]->setTargetTimeRange(secondsRange(1, 5)); }, option, range},
        {"canvas", [&] { project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(640, 480), 1.0)); }, option,
         range},
    };
    for (const Change &change : changes) {
        ASSERT_TRUE(project->recordEncodingStateFor(movie, *option, range)) << change.what;
        change.apply();
        EXPECT_TRUE(project->isEncodingRequired(movie, *change.option, change.range)) << change.what;
        EXPECT_FALSE(project->encodingState().contains(QFileInfo(movie).absoluteFilePath())) << change.what;
    }

    // An invalid range gives the state without the range, matched later.
    ASSERT_TRUE(project->recordEncodingStateFor(movie, *option, plat::MediaTimeRange::invalid()));
    EXPECT_EQ(project->currentEncodingState(*option, plat::MediaTimeRange::invalid()),
              project->complexHash() + option->hashAffectingEncoding());
    EXPECT_FALSE(project->isEncodingRequired(movie, *option, plat::MediaTimeRange::invalid()));

    // A vanished movie asks for an encode and forgets the state.
    QFile::remove(movie);
    autosaves(project);
    EXPECT_TRUE(project->isEncodingRequired(movie, *option, plat::MediaTimeRange::invalid()));
    EXPECT_TRUE(project->encodingState().isEmpty());
    EXPECT_EQ(autosaves(project), 1);
    project->removeEncodingStateFor(movie);
    EXPECT_EQ(autosaves(project), 0);
}

// The content hash is the same in every run and build: these values are
// what stored encoding states hold. A state stored in the earlier form is
// compared in that form once, then kept in the stable one (or dropped).
TEST_F(ProjectModelTest, StableContentHashAndStatesOfEarlierVersionsReadOnce)
{
    EXPECT_EQ(ContentHash::text(QStringLiteral("segment-uid")), 0xb762f2bb1b7b353bull);
    EXPECT_EQ(ContentHash::bytes(QByteArray("\x00\xff", 2)), 0x0831c907b4ea2b60ull);
    EXPECT_EQ(ContentHash::real(-0.0), ContentHash::real(0.0));
    EXPECT_NE(ContentHash::real(1.5), ContentHash::real(2.5));

    auto project = Project::project();
    project->addSegment(makeFixtureSegment({"A", 0, 0, 4}));
    const QString movie = QFileInfo(makeMovieFile(QStringLiteral("earlier.mp4"))).absoluteFilePath();
    const plat::MediaTimeRange range = secondsRange(0, 4);
    const ExportOptionPtr option = ExportOption::initWithSize(QSizeF(1280, 720), 30.0f, QStringLiteral("avc1"),
                                                              QStringLiteral("resizeAspect"), std::nullopt);
    quint64 earlierForm = 0;
    {
        const ContentHash::LegacyScope legacy;
        earlierForm = project->currentEncodingState(*option, range);
    }
    const quint64 stableForm = project->currentEncodingState(*option, range);
    ASSERT_NE(earlierForm, stableForm);

    project->setObjectProperty(kEncodingState, QVariantMap {{movie, QVariant::fromValue<quint64>(earlierForm)}});
    EXPECT_FALSE(project->isEncodingRequired(movie, *option, range));
    EXPECT_EQ(project->encodingState().value(movie).toULongLong(), stableForm);
    EXPECT_TRUE(project->getObjectProperty(kEncodingState).toMap().isEmpty());
    EXPECT_FALSE(project->isEncodingRequired(movie, *option, range));

    // An earlier state that no longer matches asks for an encode and goes.
    project->removeEncodingStateFor(movie);
    project->setObjectProperty(kEncodingState, QVariantMap {{movie, QVariant::fromValue<quint64>(earlierForm + 1)}});
    EXPECT_TRUE(project->isEncodingRequired(movie, *option, range));
    EXPECT_TRUE(project->getObjectProperty(kEncodingState).toMap().isEmpty());
    EXPECT_FALSE(project->encodingState().contains(movie));
}

TEST_F(ProjectModelTest, CanvasAndCropFollowTheRecordedAreaWithUndo)
{
    auto project = Project::project();
    EXPECT_DOUBLE_EQ(project->recordedScreenBackingScale(), 1.0);
    EXPECT_DOUBLE_EQ(project->recordingScaleFactor(), 1.0);
    EXPECT_FALSE(project->hasRetinaBackedMedia());
    EXPECT_TRUE(project->shouldRecomputeCanvasSize()); // the new project's zero canvas

    int canvasChanges = 0;
    project->addObserver(this, kProjectCanvasSize, plat::ObservingOption::New,
                         [&](const plat::KeyValueChange &) { ++canvasChanges; });
    project->setRecordedScreenAndReinitializeCanvasSizeTo(ZephroRect::rectWithPoints(QRectF(0, 0, 800, 600), 2.0, 1.0));
    project->setProjectCanvasSizeToRecordedScreenSize();
    EXPECT_EQ(canvasChanges, 1); // the second call finds an equal canvas
    project->removeObserver(this);
    EXPECT_TRUE(project->hasRetinaBackedMedia());
    EXPECT_EQ(project->projectCanvasSize()->sizeInPoints(), QSizeF(800, 600));
    EXPECT_FALSE(project->shouldRecomputeCanvasSize());

    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    project->resetCropArea(false);
    undo->beginUndoGrouping();
    project->resetCropArea(true); // already the recorded area: no step
    undo->endUndoGrouping();
    EXPECT_TRUE(undo->undoActionName().isEmpty());

    undo->beginUndoGrouping();
    // Rectangles are kept by their centre; the canvas is centred on 0.
    project->setCropRectGeometry(QRectF(350, 250, 200, 200));
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Crop Area"));
    EXPECT_EQ(project->absoluteCropRect()->rectInPoints(), QRectF(350, 250, 200, 200));
    EXPECT_EQ(project->cropRect()->rectInPoints(), QRectF(325, 225, 150, 150)); // clipped to the canvas
    undo->undo();
    EXPECT_EQ(project->absoluteCropRect()->rectInPoints(), QRectF(0, 0, 800, 600));
    undo->redo();
    EXPECT_EQ(project->absoluteCropRect()->rectInPoints(), QRectF(350, 250, 200, 200));

    // Standard sizes at the recorded scales, without duplicates in points.
    project->setProperty(kProjectRecordedScalingFactor, 0.5f);
    const auto sizes = project->standardCropSizes();
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0]->sizeInPoints(), QSizeF(640, 480));
    EXPECT_DOUBLE_EQ(sizes[0]->recordingScale(), 0.5);
    auto list = sizes;
    ZephroGeometryUtils::addSize(ZephroSize::sizeWithPoints(QSizeF(1280.4, 720.6), 1.0), list);
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(ProjectModelTest, FittingFlagsAndVersions)
{
    auto project = Project::project();
    project->setRecordedScreenAndReinitializeCanvasSizeTo(
        ZephroRect::rectWithPoints(QRectF(0, 0, 1280, 720), 1.0, 1.0));
    struct Case
    {
        QSizeF size;
        double scale;
    };
    const Case cases[] = {{{1920, 1080}, 2.0 / 3.0}, {{1080, 1920}, 0.375}, {{640, 360}, 2.0}};
    for (const Case &c : cases) {
        auto segment = makeFixtureSegment({"S", 0, 0, 4});
        segment->setSize(ZephroSize::sizeWithPoints(c.size, 1.0));
        segment->setUniformScale(5.0);
        ASSERT_TRUE(project->scaleSegmentsToMatchThisProjectCanvasSize({segment}));
        EXPECT_NEAR(segment->uniformScale(), c.scale, 1e-6) << c.size.width();
    }
    auto empty = Project::project();
    plat::ErrorPtr error;
    auto untouched = makeFixtureSegment({"U", 0, 0, 4});
    untouched->setUniformScale(3.0);
    EXPECT_FALSE(empty->scaleSegmentsToMatchThisProjectCanvasSize({untouched}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("The canvas size is empty, cannot perform scaling"));
    EXPECT_DOUBLE_EQ(untouched->uniformScale(), 3.0);

    project->setOpenInFullScreen(true);
    project->setOpenInFullScreen(true);
    EXPECT_EQ(autosaves(project), 1);
    EXPECT_TRUE(project->openInFullScreen());

    const std::pair<const char *, bool> versions[] = {{"1.0.2", true}, {"1.3.0", true}, {"1.0.1", false}};
    for (const auto &[text, supported] : versions) {
        project->setObjectProperty(kProjectOriginalVersion,
                                   plat::variantFromObject(Version::versionWithString(QString::fromLatin1(text))));
        EXPECT_EQ(project->hasShowHideMouseCursorSupport(), supported) << text;
    }
    project->setObjectProperty(kProjectOriginalVersion, QVariant());
    EXPECT_FALSE(project->hasShowHideMouseCursorSupport());

    EXPECT_FALSE(Project::selectionImpliesFixedAspectRatioWith({}));
    EXPECT_FALSE(Project::selectionImpliesFixedAspectRatioWith({untouched})); // not an asset segment
    auto a = makeFixtureSegment({"A", 0, 0, 1});
    auto b = makeFixtureSegment({"B", 0, 1, 2});
    EXPECT_EQ(Project::filterOutSegmentsThatAreNeverShowInProperties({b, a}), (GroupSegment::SegmentList {b, a}));
    EXPECT_TRUE(Project::filterToJustVideoSegments({}).empty());
}

TEST_F(ProjectModelTest, ResetsFitsAndNudgesAreSingleUndoSteps)
{
    auto project = Project::project();
    project->setRecordedScreenAndReinitializeCanvasSizeTo(
        ZephroRect::rectWithPoints(QRectF(0, 0, 1280, 720), 1.0, 1.0));
    project->resetCropArea(false);
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    auto b = makeFixtureSegment({"B", 1, 0, 4});
    ASSERT_TRUE(project->addSegment(a));
    ASSERT_TRUE(project->addSegment(b));
    a->setScale(QLXVector3::vectorWithX(2, 1, 2));
    b->setScale(QLXVector3::vectorWithX(3, 1, 3));

    undo->beginUndoGrouping();
    project->resetSegmentScale({a, b}, [&](const auto &segment) { return segment == b; }); // b handled by the visitor
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset scale"));
    EXPECT_DOUBLE_EQ(a->scale()->x(), 1.0);
    EXPECT_DOUBLE_EQ(b->scale()->x(), 3.0);
    undo->undo();
    EXPECT_DOUBLE_EQ(a->scale()->x(), 2.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(a->scale()->x(), 1.0);

    // Out of bounds: a 200 x 100 segment inside the 1280 x 720 crop, moved
    // 800 points right it misses it.
    a->setSize(ZephroSize::sizeWithPoints(QSizeF(200, 100), 1.0));
    a->setTranslation(QLXVector3::vectorWithX(0, 0, 0));
    b->setSize(ZephroSize::sizeWithPoints(QSizeF(200, 100), 1.0));
    b->setScale(QLXVector3::identity());
    b->setTranslation(QLXVector3::vectorWithX(800, 0, 0));
    EXPECT_EQ(project->findAllSegmentsOutOfBounds(), (GroupSegment::SegmentList {b}));
    undo->beginUndoGrouping();
    project->resetPositionOfOutOfBoundsSegments();
    undo->endUndoGrouping();
    EXPECT_DOUBLE_EQ(b->translation()->x(), 0.0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset translation"));

    // Nudging moves the selection only.
    a->select();
    undo->beginUndoGrouping();
    project->moveSelectedObjectsUp(10);
    undo->endUndoGrouping();
    EXPECT_DOUBLE_EQ(a->translation()->z(), 10.0);
    EXPECT_DOUBLE_EQ(b->translation()->z(), 0.0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Move Up"));

    // A visual-state step alternates between the two value sets.
    undo->beginUndoGrouping();
    project->registerUndoForVisualStateOfSegment(a);
    undo->endUndoGrouping();
    a->setTranslation(QLXVector3::vectorWithX(55, 0, 0));
    undo->undo();
    EXPECT_DOUBLE_EQ(a->translation()->x(), 0.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(a->translation()->x(), 55.0);

    // Edits without undo leave no step and keep the manager.
    const QString before = undo->undoActionName();
    project->withUndoDisabled([&] { project->resetSegmentRotation({a}); });
    EXPECT_EQ(project->undoManager(), undo);
    EXPECT_EQ(undo->undoActionName(), before);
}

TEST_F(ProjectModelTest, FitWithoutACanvasResetsAndReportsTheError)
{
    auto project = Project::project();
    project->setProjectCanvasSize(nullptr, false);
    std::vector<plat::ErrorPtr> presented;
    Project::setErrorPresenter([&](const plat::ErrorPtr &error) { presented.push_back(error); });
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    project->addSegment(a);
    a->setScale(QLXVector3::vectorWithX(2, 1, 2));
    a->setTranslation(QLXVector3::vectorWithX(5, 0, 5));
    project->fitSegmentsToCanvas({a});
    Project::setErrorPresenter(nullptr);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0]->localizedDescription(),
              QStringLiteral("No canvas size on this project. Cannot perform scaling"));
    EXPECT_DOUBLE_EQ(a->scale()->x(), 1.0);
    EXPECT_DOUBLE_EQ(a->translation()->x(), 0.0);
}

TEST_F(ProjectModelTest, FitToCanvasIsUndoneAndRedoneWhole)
{
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPoints(QSizeF(1280, 720), 1.0), false);
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    ASSERT_TRUE(project->addSegment(a));
    a->setSize(ZephroSize::sizeWithPoints(QSizeF(1920, 1080), 1.0));
    a->setScale(QLXVector3::vectorWithX(2, 1, 2));
    a->setTranslation(QLXVector3::vectorWithX(5, 0, 5));
    undo->beginUndoGrouping();
    project->fitSegmentsToCanvas({a});
    undo->endUndoGrouping();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Fit to Canvas"));
    EXPECT_NEAR(a->uniformScale(), 2.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(a->translation()->x(), 0.0);
    undo->undo();
    EXPECT_DOUBLE_EQ(a->scale()->x(), 2.0);
    EXPECT_DOUBLE_EQ(a->translation()->x(), 5.0);
    // The redo fits again, not just resets.
    undo->redo();
    EXPECT_NEAR(a->uniformScale(), 2.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(a->translation()->x(), 0.0);
}

TEST_F(ProjectModelTest, SizesDependenciesAndResolutionWithoutAManager)
{
    const std::pair<float, const char *> sizes[] = {
        {0.5f, "512.00Kb"}, {1.0f, "1.00Mb"}, {1000.0f, "1000.00Mb"}, {2048.0f, "2.00Gb"}};
    for (const auto &[megabytes, text] : sizes)
        EXPECT_EQ(Project::formattedSizeForMegabytes(megabytes), QString::fromLatin1(text));
    EXPECT_TRUE(Project::keyPathsForValuesAffectingKey(QStringLiteral("name")).isEmpty());
    EXPECT_EQ(Project::keyPathsForValuesAffectingKey(QStringLiteral("infoName")),
              QStringList {QStringLiteral("location")});

    auto project = Project::project();
    EXPECT_FALSE(project->resolutionInProgress());
    int calls = 0;
    bool succeeded = true;
    EXPECT_FALSE(project->resolveAssetsWithCompletionHandler(
        [&](bool success, const plat::ErrorPtr &error, const QVariantMap &) {
            ++calls;
            succeeded = success;
            EXPECT_TRUE(error);
        }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(succeeded);
}

TEST_F(ProjectModelTest, ArchiveKeepsHistoryAndRepairsShortSegments)
{
    auto project = Project::project();
    auto tiny = makeFixtureSegment({"T", 0, 0, 4});
    project->addSegment(tiny);
    ASSERT_TRUE(tiny->setTargetTimeRange(plat::MediaTimeRange(plat::MediaTime::zero(), plat::MediaTime::make(1, 60))));
    project->addPublication(QStringLiteral("uploaded to the team folder"));
    EXPECT_EQ(project->publicationHistory().size(), 1);

    auto decoded = roundTrip(project);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->created(), project->created());
    EXPECT_EQ(decoded->publicationHistory(), project->publicationHistory());
    EXPECT_EQ(decoded->findSegmentWithUID(QStringLiteral("T"))->duration(), plat::MediaTime::make(1, 30));
    EXPECT_EQ(decoded->upgradeSteps(), Project::allUpgradeStepNames());
    EXPECT_EQ(autosaves(decoded), 0); // decoding never asks for a save
}

TEST_F(ProjectModelTest, PublicationAddedToADecodedProjectWithoutHistoryIsKept)
{
    // An archive without any history (a group's, read as a project).
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(makeFixtureGroup({}), &error);
    plat::KeyedUnarchiver coder(data);
    coder.setClass(QStringLiteral("Project"), QStringLiteral("GroupSegment"));
    auto bare = coder.decodeTopLevelObjectOfClass<Project>(QStringLiteral("root"), &error);
    ASSERT_TRUE(bare) << (error ? error->description().toStdString() : "");
    autosaves(bare); // the upgrades of such an old archive ask for one first
    bare->addPublication(QStringLiteral("first upload"));
    EXPECT_EQ(bare->publicationHistory(), (QVariantList {QStringLiteral("first upload")}));
    EXPECT_EQ(autosaves(bare), 1);
}

TEST_F(ProjectModelTest, RealCopyAndRecordingSizeWithoutVideo)
{
    auto project = Project::project();
    project->addSegment(makeFixtureSegment({"A", 0, 0, 4}));
    auto copy = project->realCopy();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, project);
    EXPECT_TRUE(copy->isEqualToProject(*project));
    EXPECT_EQ(copy->created(), project->created());
    plat::ErrorPtr error;
    EXPECT_FALSE(project->segmentRepresentingRecordingSize(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("The group doesn't contain any video, no scaling possible"));
}

TEST_F(ProjectModelTest, SegmentMarkersWithUndo)
{
    auto project = Project::project();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto a = makeFixtureSegment({"A", 0, 0, 10});
    auto b = makeFixtureSegment({"B", 1, 0, 10});
    project->addSegment(a);
    project->addSegment(b);

    plat::ErrorPtr error;
    EXPECT_FALSE(project->addNewMarkerToSegment(plat::MediaTime::make(1, 1), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Must have one segment selected (have: 0)"));
    a->select();
    error.reset();
    EXPECT_FALSE(project->addNewMarkerToSegment(plat::MediaTime::make(10, 1), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Playhead not within selected segment"));
    for (int second : {1, 2, 3}) {
        undo->beginUndoGrouping();
        ASSERT_TRUE(project->addNewMarkerToSegment(plat::MediaTime::make(second, 1)));
        undo->endUndoGrouping();
    }
    a->unselect();
    b->select();
    undo->beginUndoGrouping();
    ASSERT_TRUE(project->addNewMarkerToSegment(plat::MediaTime::make(5, 1)));
    undo->endUndoGrouping();
    EXPECT_EQ(project->markersSortedByTime().size(), 4u);

    undo->beginUndoGrouping();
    project->clearAllMarkers();
    undo->endUndoGrouping();
    EXPECT_TRUE(project->markersSortedByTime().empty());
    undo->undo();
    EXPECT_EQ(project->markersSortedByTime().size(), 4u);

    // Clearing only B's markers, undoing and redoing: A's markers survive the redo.
    undo->beginUndoGrouping();
    project->clearMarkersOnSelectedSegments();
    undo->endUndoGrouping();
    EXPECT_EQ(project->markersSortedByTime().size(), 3u);
    undo->undo();
    EXPECT_EQ(project->markersSortedByTime().size(), 4u);
    undo->redo();
    EXPECT_EQ(project->markersSortedByTime().size(), 3u);
}

// A restore that brings a segment back makes a new object with its uid: the
// marker steps registered before act on that object.
TEST_F(ProjectModelTest, MarkerStepsFindTheirSegmentByUidAfterARestore)
{
    auto project = Project::project();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto a = makeFixtureSegment({"A", 0, 0, 10});
    project->addSegment(a);
    a->select();
    undo->beginUndoGrouping();
    ASSERT_TRUE(project->addNewMarkerToSegment(plat::MediaTime::make(2, 1)));
    undo->endUndoGrouping();
    undo->beginUndoGrouping();
    project->clearMarkersOnSelectedSegments();
    undo->endUndoGrouping();
    ASSERT_TRUE(project->markersSortedByTime().empty());

    // Taken out and brought back by a restore (as an undo of a deletion does).
    const GroupSegment::UndoSnapshot withA = project->prepareUndoState();
    project->removeSegment(a);
    ASSERT_TRUE(project->performUndoUsingPreviousState(withA));
    const auto back = project->findSegmentWithUID(QStringLiteral("A"));
    ASSERT_TRUE(back);
    ASSERT_NE(back, a);

    undo->undo(); // the markers cleared come back on the segment as it is now
    EXPECT_EQ(back->markers().size(), 1);
    EXPECT_EQ(project->markersSortedByTime().size(), 1u);
    undo->undo(); // and the marker added goes from it
    EXPECT_TRUE(back->markers().isEmpty());
    undo->redo();
    EXPECT_EQ(back->markers().size(), 1);
    undo->redo();
    EXPECT_TRUE(back->markers().isEmpty());
}

// A step list holding something other than names (a damaged archive) keeps
// its names only, so the project archives again.
TEST_F(ProjectModelTest, UpgradeStepsThatAreNotNamesAreDroppedOnLoad)
{
    auto project = Project::project();
    project->setObjectProperty(kProjectUpgradeSteps,
                               QVariantList {QByteArray("\0", 1), Project::kUpgradeStepConvertToPoints, 7});
    auto loaded = roundTrip(project);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->hasUpgradeBeenPerformed(Project::kUpgradeStepConvertToPoints));
    for (const QString &step : loaded->upgradeSteps())
        EXPECT_FALSE(step.contains(QChar(0)));
    EXPECT_TRUE(roundTrip(loaded));
}

TEST_F(ProjectModelTest, OldArchivesAreUpgradedOnceAndRecordTheirSteps)
{
    struct Case
    {
        const char *name;
        bool keepCanvas;
    };
    for (const Case c : {Case {"with canvas", true}, Case {"canvas guessed", false}}) {
        auto old = Project::project();
        old->setProjectCanvasSize(ZephroSize::sizeWithPoints(QSizeF(800, 600), 1.0), false);
        old->setObjectProperty(kProjectUpgradeSteps, QVariant()); // before steps were recorded
        if (!c.keepCanvas)
            old->setObjectProperty(kProjectCanvasSize, QVariant());
        std::vector<plat::ErrorPtr> presented;
        Project::setErrorPresenter([&](const plat::ErrorPtr &error) { presented.push_back(error); });
        auto loaded = roundTrip(old);
        Project::setErrorPresenter(nullptr);
        ASSERT_TRUE(loaded) << c.name;
        // The list exists even when the canvas had to be guessed, so the
        // steps run now are never run again.
        EXPECT_EQ(loaded->upgradeSteps(), QStringList {Project::kUpgradeStepBreakDependencyOnCompletedRecording})
            << c.name;
        EXPECT_EQ(loaded->initialRecordedRect().size(), loaded->projectCanvasSize()->sizeInPoints()) << c.name;
        EXPECT_EQ(presented.size(), c.keepCanvas ? 0u : 1u) << c.name;
        ASSERT_TRUE(loaded->projectCanvasSize()) << c.name;

        loaded->upgradePropertiesAfterFirstAssetResolution();
        EXPECT_TRUE(loaded->hasUpgradeBeenPerformed(Project::kUpgradeStepConvertToPoints)) << c.name;
        EXPECT_TRUE(loaded->hasUpgradeBeenPerformed(Project::kUpgradeStepConvertTextToScaledText)) << c.name;
        auto again = roundTrip(loaded);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->upgradeSteps(), loaded->upgradeSteps()) << c.name;
    }
}

TEST_F(ProjectModelTest, FlipResetsAndOtherValuesUndoAndRedo)
{
    auto project = Project::project();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    ASSERT_TRUE(project->addSegment(a));
    a->setFlipHorizontally(true);
    a->setFlipVertically(true);

    undo->beginUndoGrouping();
    a->resetFlipHorizontallyAndVertically();
    undo->endUndoGrouping();
    EXPECT_FALSE(a->flipHorizontally());
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_TRUE(a->flipHorizontally());
    EXPECT_TRUE(a->flipVertically());
    undo->redo();
    EXPECT_FALSE(a->flipHorizontally());
    EXPECT_FALSE(a->flipVertically());

    // Any key path: the values given are restored, the present ones come back on redo.
    a->setTranslation(QLXVector3::vectorWithX(5, 0, 0));
    undo->beginUndoGrouping();
    project->registerUndoForVisualStateOfSegment(
        a, QVariantMap {{kSegmentTranslation, plat::variantFromObject(QLXVector3::vectorWithX(1, 0, 0))},
                        {kSegmentFlipHorizontally, true}});
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_DOUBLE_EQ(a->translation()->x(), 1.0);
    EXPECT_TRUE(a->flipHorizontally());
    undo->redo();
    EXPECT_DOUBLE_EQ(a->translation()->x(), 5.0);
    EXPECT_FALSE(a->flipHorizontally());
}

// The keys groups and projects announce can be read, so observers asking for
// the new value get it instead of an undefined-key warning.
TEST_F(ProjectModelTest, AnnouncedKeysOfGroupsAndProjectsCanBeRead)
{
    auto project = Project::project();
    project->setProjectCanvasSize(ZephroSize::sizeWithPixels(QSizeF(640, 480), 1.0));
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    auto b = makeFixtureSegment({"B", 1, 0, 4});
    ASSERT_TRUE(project->addSegment(a));
    ASSERT_TRUE(project->addSegment(b));
    b->select();

    const char *const keys[] = {"projectCanvasSize", "selectedSegments", "effectsChanged", "dragState"};
    for (const char *key : keys) {
        plat::ErrorPtr error;
        project->valueForKey(QString::fromLatin1(key), &error);
        EXPECT_FALSE(error) << key << ": " << (error ? error->description().toStdString() : "");
    }
    const auto canvas = plat::objectFromVariant<ZephroSize>(project->valueForKey(kProjectCanvasSize));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->sizeInPixels(), QSizeF(640, 480));
    const QVariantList selected = project->valueForKey(QStringLiteral("selectedSegments")).toList();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().value<plat::ObservablePtr>(), b);

    // An observer of the selection with the new value sees the selected members.
    auto plain = makeFixtureGroup({{"C", 0, 0, 2}});
    int seen = -1;
    auto token = plain->observe(QStringLiteral("selectedSegments"), plat::ObservingOption::New,
                                [&](const plat::KeyValueChange &change) { seen = change.newValue.toList().size(); });
    plain->willChange(QStringLiteral("selectedSegments"));
    plain->didChange(QStringLiteral("selectedSegments"));
    EXPECT_EQ(seen, 0);
}

TEST_F(ProjectModelTest, GlobalMarkersWithUndoVisibilityOrderAndArchive)
{
    auto project = Project::project();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    const auto state = project->uiState();
    ASSERT_TRUE(state);
    auto a = makeFixtureSegment({"A", 0, 0, 10});
    ASSERT_TRUE(project->addSegment(a));
    int announced = 0;
    auto token = project->observe(kProjectGlobalMarkers, plat::ObservingOption::New,
                                  [&](const plat::KeyValueChange &) { ++announced; });
    auto step = [&](const std::function<void()> &edit) {
        undo->beginUndoGrouping();
        edit();
        undo->endUndoGrouping();
    };

    // Two equal markers: removing one removes both, its undo brings one back.
    step([&] { project->addTrackMarker(TrackMarker::trackMarkerAtTime(plat::MediaTime::make(2, 1))); });
    step([&] { project->addTrackMarker(TrackMarker::trackMarkerAtTime(plat::MediaTime::make(2, 1))); });
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Marker"));
    ASSERT_EQ(project->globalMarkers().size(), 2u);
    step([&] { project->removeTrackMarker(TrackMarker::trackMarkerAtTime(plat::MediaTime::make(2, 1))); });
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove Marker"));
    EXPECT_TRUE(project->globalMarkers().empty());
    undo->undo();
    EXPECT_EQ(project->globalMarkers().size(), 1u);
    EXPECT_GE(announced, 4);

    // A marker at the playhead; visibility is start in, end out.
    ASSERT_TRUE(state->setPlayheadPosition(plat::MediaTime::make(4, 1)));
    step([&] { project->addNewTrackMarkerAtPlayhead(); });
    step([&] { project->addTrackMarker(TrackMarker::trackMarkerAtTime(plat::MediaTime::make(8, 1))); });
    state->setTimeRangeBeingVisualized(secondsRange(4, 8));
    const auto visible = project->visibleGlobalMarkers();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible.front()->time(), plat::MediaTime::make(4, 1));

    // Global and segment marker times interleave in order; equal times stay apart.
    a->select();
    step([&] { ASSERT_TRUE(project->addNewMarkerToSegment(plat::MediaTime::make(3, 1))); });
    step([&] { ASSERT_TRUE(project->addNewMarkerToSegment(plat::MediaTime::make(8, 1))); });
    const std::vector<plat::MediaTime> expected = {plat::MediaTime::make(2, 1), plat::MediaTime::make(3, 1),
                                                   plat::MediaTime::make(4, 1), plat::MediaTime::make(8, 1),
                                                   plat::MediaTime::make(8, 1)};
    EXPECT_EQ(project->markersSortedByTime(), expected);

    // The global markers travel with the project's archive.
    const auto decoded = roundTrip(project);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->globalMarkers().size(), 3u);
    EXPECT_TRUE(decoded->globalMarkers()[1]->isEqual(*project->globalMarkers()[1]));

    // Clearing everything is one step; one undo restores global and segment markers.
    step([&] { project->clearAllMarkers(); });
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Clear all Markers"));
    EXPECT_TRUE(project->markersSortedByTime().empty());
    undo->undo();
    EXPECT_EQ(project->markersSortedByTime(), expected);
    undo->redo();
    EXPECT_TRUE(project->markersSortedByTime().empty());
}

namespace {

struct RecordingObserver : ProjectPropertiesObserver
{
    void observeValueForKeyPath(const QString &keyPath, Project &, const plat::KeyValueChange &change) override
    {
        seen << keyPath;
        values[keyPath] = change.newValue;
    }
    QStringList seen;
    QVariantMap values;
};

} // namespace

TEST_F(ProjectModelTest, PropertiesObserversBulkChangesAndSizingDump)
{
    auto project = Project::project();
    auto observer = std::make_shared<RecordingObserver>();
    project->addProjectPropertiesObserver(observer);
    project->addProjectPropertiesObserver(observer); // still one registration
    project->setRecordedScreenAndReinitializeCanvasSizeTo(ZephroRect::rectWithPoints(QRectF(0, 0, 800, 600), 2.0, 1.0));
    EXPECT_EQ(observer->seen.count(kProjectCanvasSize), 1);
    // The backing scale depends on the canvas and is announced with it.
    EXPECT_EQ(observer->seen.count(QStringLiteral("recordedScreenBackingScale")), 1);
    EXPECT_DOUBLE_EQ(observer->values.value(QStringLiteral("recordedScreenBackingScale")).toDouble(), 2.0);
    observer->seen.clear();
    project->resetCropArea(false);
    EXPECT_TRUE(observer->seen.contains(kProjectCropRect));
    const auto crop = plat::objectFromVariant<ZephroRect>(observer->values.value(kProjectCropRect));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->rectInPoints(), QRectF(0, 0, 800, 600));
    project->removeProjectPropertiesObserver(observer.get());
    observer->seen.clear();
    project->setProjectCanvasSize(ZephroSize::sizeWithPoints(QSizeF(640, 480), 1.0), false);
    EXPECT_TRUE(observer->seen.isEmpty());
    // An observer that is gone is not called.
    auto shortLived = std::make_shared<RecordingObserver>();
    project->addProjectPropertiesObserver(shortLived);
    shortLived.reset();
    project->setProjectCanvasSize(ZephroSize::sizeWithPoints(QSizeF(800, 600), 1.0), false);

    // The end of a bulk change lets the timeline shrink to the project again.
    auto a = makeFixtureSegment({"A", 0, 0, 60});
    ASSERT_TRUE(project->addSegment(a));
    const auto mapper = project->timelineMapper();
    ASSERT_TRUE(mapper);
    mapper->setMaximumVirtualTimelineDurationAnimationOverrideToCurrent();
    project->beginBulkChange();
    a->setTargetTimeRange(secondsRange(0, 30));
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), plat::MediaTime::make(60, 1));
    project->endBulkChange();
    EXPECT_EQ(mapper->maximumVirtualTimelineDuration(), plat::MediaTime::make(30, 1));

    const QString dump = project->dumpSizingInformation();
    EXPECT_TRUE(dump.startsWith(QStringLiteral("Project info\n - Canvas size points: 800 x 600, pixels: 800 x 600")))
        << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("\nSegment Info")));
}

TEST_F(ProjectModelTest, CanvasFromAFinishedRecording)
{
    auto screen = std::make_shared<plat::Screen>();
    screen->frame = QRectF(0, 0, 1440, 900);
    screen->backingScaleFactor = 2.0;
    auto recording = CompletedRecording::recordingInfoUsingScreen(screen, true);
    recording->setScalingFactor(0.5);
    recording->setSelectedRectOnScreen(QRectF(100, 100, 800, 600));

    struct Case
    {
        const char *what;
        bool retina;
        QRectF representative;
        double backing;
        QSizeF points;
    };
    const Case cases[] = {
        {"selected area at full resolution", true, QRectF(), 2.0, {800, 600}},
        {"representative area at screen resolution", false, QRectF(0, 0, 1024, 768), 1.0, {1024, 768}},
    };
    for (const Case &c : cases) {
        auto project = Project::project();
        recording->setUseRetina(c.retina);
        recording->setRepresentativeRectForRecording(c.representative);
        project->setRecordedScreenAndReinitializeCanvasSizeUsingProjectRect(recording.get());
        EXPECT_DOUBLE_EQ(project->recordedScreenBackingScale(), c.backing) << c.what;
        EXPECT_DOUBLE_EQ(project->recordingScaleFactor(), 0.5) << c.what;
        ASSERT_TRUE(project->projectCanvasSize()) << c.what;
        EXPECT_EQ(project->projectCanvasSize()->sizeInPoints(), c.points) << c.what;
        EXPECT_EQ(project->absoluteCropRect()->rectInPoints(), QRectF(QPointF(0, 0), c.points)) << c.what;
    }
    // Without a recording the stored area still sets the canvas and the crop.
    auto project = Project::project();
    project->setInitialRecordedRect(QRectF(0, 0, 320, 240));
    project->setRecordedScreenAndReinitializeCanvasSizeUsingProjectRect(nullptr);
    EXPECT_EQ(project->projectCanvasSize()->sizeInPoints(), QSizeF(320, 240));
    EXPECT_EQ(project->absoluteCropRect()->rectInPoints(), QRectF(0, 0, 320, 240));
}

TEST_F(ProjectModelTest, AutoFixAsksNothingWhenEveryRecordingHasASize)
{
    int asked = 0;
    Project::setQuestionPresenter(
        [&](const QString &, const QString &, const QStringList &, const Project::QuestionAnswer &) { ++asked; });
    auto project = Project::project();
    ASSERT_TRUE(project->addSegment(makeFixtureSegment({"A", 0, 0, 4})));
    project->autoFix();
    Project::setQuestionPresenter(nullptr);
    EXPECT_EQ(asked, 0);
}
