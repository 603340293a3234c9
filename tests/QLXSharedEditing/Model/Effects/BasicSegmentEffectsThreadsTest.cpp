#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/SegmentFrameView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {
MediaTime effectsThreadsSec(double s) { return MediaTime::makeWithSeconds(s, 100000); }
MediaTimeRange effectsThreadsRange(double start, double duration)
{
    return MediaTimeRange(effectsThreadsSec(start), effectsThreadsSec(duration));
}
} // namespace

// The scene and the encoder read a segment's effects on their own threads
// while the editor resizes it: every read must see a whole keyframe list
// (four corners in time order inside the range of one of the two sizes),
// never a half-regenerated one. Run under ThreadSanitizer too (tsan label).
TEST(BasicSegmentEffectsThreads, ReadersSeeWholeKeyframesWhileTheSegmentIsResized)
{
    const auto segment = BasicSegment::segmentWithTimeRange(effectsThreadsRange(0, 10));
    segment->opacityEffect()->ramp()->setRamp(1, 0.0, 1.0, 1, 1.0, 0.0);
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::atomic<long> reads {0};
    const auto reader = [&] {
        while (!stop.load()) {
            const auto effect = segment->opacityEffect();
            const auto keyframes = effect->sortedKeyframes();
            const double value = effect->getValueForTime(0.5).toDouble();
            const bool whole = keyframes.size() == 4 && keyframes[0]->timeInSeconds() == 0
                               && (keyframes[3]->timeInSeconds() == 10 || keyframes[3]->timeInSeconds() == 4);
            if (!whole || value < 0 || value > 1)
                ++bad;
            ++reads;
        }
    };
    std::thread a(reader);
    std::thread b(reader);
    std::thread resizer([&] {
        // The readers are under way first: on a loaded machine the resizes
        // could otherwise all be over before either reader ran once.
        while (reads.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 2000; ++i) {
            segment->setTargetDuration(effectsThreadsSec(i % 2 ? 4 : 10));
            segment->opacityEffect();
        }
        stop = true;
    });
    resizer.join();
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// The scene reads frame views on its threads while the editor changes the
// segment: every view is whole (its fade made over one of the two lengths
// the editor drags it to, its opacity one the editor stored) and, once the editor's last change
// is done, each reader's next read shows it. Run under ThreadSanitizer too.
TEST(BasicSegmentEffectsThreads, FrameViewReadersSeeEachChangeOnTheirNextRead)
{
    constexpr int kChanges = 1500; // below 2048
    const auto segment = BasicSegment::segmentWithTimeRange(effectsThreadsRange(0, 10));
    segment->opacityEffect()->ramp()->setRamp(1, 0.0, 1.0, 1, 1.0, 0.0);
    // The fade's value 3.5 s in, dragged to 4 s long (fading out) and at 10 s.
    const auto drag = segment->dragState();
    drag->setSnappedDraggingDuration(effectsThreadsSec(4));
    const double fadeOf4 = segment->opacityEffect()->getValueForTime(3.5).toDouble();
    drag->setSnappedDraggingDuration(effectsThreadsSec(10));
    const double fadeOf10 = segment->opacityEffect()->getValueForTime(3.5).toDouble();
    ASSERT_GT(std::abs(fadeOf4 - fadeOf10), 0.05);
    segment->setOpacity(0);
    std::atomic<bool> done {false};
    std::atomic<int> bad {0};
    std::atomic<int> sawLast {0};
    std::atomic<long> reads {0};
    std::atomic<int> readersStarted {0};
    // One reader asks the segment, the other keeps a view set as a scene does.
    const auto reader = [&](bool throughSet) {
        SegmentFrameViewSet set;
        const std::vector<std::shared_ptr<BasicSegment>> list {segment};
        bool finished = false;
        bool counted = false;
        while (!finished) {
            // Read after the flag: a view read then must show the last change.
            finished = done.load(std::memory_order_acquire);
            const auto view = throughSet ? set.viewsOf(list).front() : segment->frameView();
            // Opacities of i / 2048 are exact in a float.
            const double x = double(view->opacity()) * 2048.0;
            const double fade = view->opacityEffectValue(3.5).toDouble();
            const bool wholeFade = std::abs(fade - fadeOf4) < 1e-6 || std::abs(fade - fadeOf10) < 1e-6;
            if (x < 0 || x >= kChanges || x != std::floor(x) || !wholeFade)
                ++bad;
            const double lastFade = (kChanges - 1) % 2 ? fadeOf4 : fadeOf10;
            if (finished && x == kChanges - 1 && std::abs(fade - lastFade) < 1e-6)
                ++sawLast;
            ++reads;
            if (!counted) {
                counted = true;
                ++readersStarted;
            }
        }
    };
    std::thread a(reader, false);
    std::thread b(reader, true);
    std::thread editor([&] {
        // The edits start once the readers read: they overlap.
        while (readersStarted.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kChanges; ++i) {
            segment->setOpacity(float(i) / 2048.0f);
            drag->setSnappedDraggingDuration(effectsThreadsSec(i % 2 ? 4 : 10));
        }
        done.store(true, std::memory_order_release);
    });
    editor.join();
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(sawLast.load(), 2) << "each reader's read after the last change shows it";
    EXPECT_GT(reads.load(), 2);
}
