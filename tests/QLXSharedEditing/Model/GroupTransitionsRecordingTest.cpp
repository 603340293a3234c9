// Transitions of a recorded movie's segment when it is split into one
// segment per track (movies made with ffmpeg).
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "tests/QLXSharedEditing/AssetManager/MediaFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace assetfixtures;

namespace {

TEST(GroupTransitionsRecordingTest, TrackSplitPutsTheTransitionsOnTheLastPart)
{
    QTemporaryDir folder;
    auto resolver = std::make_shared<ProjectResolver>(folder.path());
    auto manager = AssetManager::assetManagerUsingResolver(resolver);
    ProjectPtr project = Project::project();
    project->setAssetManager(manager);
    const auto movie = manager->loadAndWaitForAsset(
        makeRecording(QDir(resolver->assetsFolder()).filePath(QStringLiteral("recording.mov"))));
    ASSERT_TRUE(movie);
    auto whole = std::dynamic_pointer_cast<AudioVisualSegment>(
        project->addSegmentFromAsset(movie, plat::MediaTime::zero(), 0));
    ASSERT_TRUE(whole);
    plat::ErrorPtr error;
    auto in = project->addTransitionInToSegment(whole, plat::MediaTime::make(500, 1000), &error);
    auto out = project->addTransitionOutFromSegment(whole, plat::MediaTime::make(300, 1000), &error);
    ASSERT_TRUE(in && out) << (error ? error->description().toStdString() : "");
    in->setTransitionCurve(2);
    out->setTransitionCurve(3);

    whole->select();
    ASSERT_TRUE(project->splitSelectedSegmentsIntoIndependentTracks(&error))
        << (error ? error->description().toStdString() : "");
    EXPECT_FALSE(in->owningGroup());
    EXPECT_FALSE(out->owningGroup());
    const auto parts = project->segmentsExcludingTransitions();
    ASSERT_EQ(parts.size(), whole->allAVAssetTracks().size());
    // The last part is the picture track's; it alone carries the transitions.
    std::shared_ptr<BasicSegment> carrier;
    for (const auto &part : parts) {
        if (part->hasAnyTransitions()) {
            EXPECT_FALSE(carrier) << "more than one part has transitions";
            carrier = part;
        }
    }
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier, parts.back()); // the last part added
    auto newIn = std::dynamic_pointer_cast<TransitionSegment>(carrier->inTransition());
    auto newOut = std::dynamic_pointer_cast<TransitionSegment>(carrier->outTransition());
    ASSERT_TRUE(newIn && newOut);
    EXPECT_EQ(newIn->duration(), plat::MediaTime::make(500, 1000));
    EXPECT_EQ(newIn->targetTimeRangeStart(), carrier->targetTimeRangeStart());
    EXPECT_EQ(newIn->transitionCurve(), 2);
    EXPECT_EQ(newOut->targetTimeRangeEnd(), carrier->targetTimeRangeEnd());
    EXPECT_EQ(newOut->transitionCurve(), 3);
    EXPECT_EQ(newOut->zOrder(), carrier->zOrder());
    EXPECT_EQ(RedrawQueue::defaultRedrawQueue()->coalesceCount(), 0);
}

} // namespace
