#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/SegmentFrameView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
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

// The editor replaces an effect's keyframes and splits it into another while
// the scene and the encoder read both on their threads, and an undo copy
// taken first is read too. Every list the editor stores holds one value
// throughout (0.25 or 0.75, lists of different lengths), so a read that
// mixed two lists would answer something between them; the undo copy keeps
// answering its own 0.5. Run under ThreadSanitizer too.
TEST(BasicSegmentEffectsThreads, EffectsEditedAndSplitWhileReadAnswerFromOneWholeList)
{
    const auto segment = BasicSegment::segmentWithTimeRange(effectsThreadsRange(0, 10));
    const auto flatList = [](double value, int count) {
        std::vector<KeyframePtr> keyframes;
        for (int i = 0; i < count; ++i)
            keyframes.push_back(Keyframe::doubleKeyframe(value, i * 10.0 / count));
        return keyframes;
    };
    const auto effect = BasicEffect::effectWithName(QStringLiteral("level"), kEffectTypeVolume, segment,
                                                    Keyframe::doubleKeyframe(0.5, 0));
    effect->setKeyframes(flatList(0.5, 3));
    const auto snapshot = effect->copyEffect();
    const auto right = effect->copyEffect();
    std::atomic<bool> done {false};
    std::atomic<int> bad {0};
    std::atomic<long> reads {0};
    const auto reader = [&] {
        while (!done.load()) {
            for (const double t : {0.1, 2.7, 6.3, 9.9}) {
                const double left = effect->getValueForTime(t).toDouble();
                const double split = right->getValueForTime(t).toDouble();
                const double kept = snapshot->list()->valueForTime(t).toDouble();
                const auto whole = [](double v) { return v == 0.25 || v == 0.75 || v == 0.5; };
                if (!whole(left) || !whole(split) || kept != 0.5)
                    ++bad;
                ++reads;
            }
        }
    };
    std::future<void> readers[] = {std::async(std::launch::async, reader), std::async(std::launch::async, reader)};
    auto editor = std::async(std::launch::async, [&] {
        while (reads.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 3000; ++i) {
            effect->setKeyframes(flatList(i % 2 ? 0.25 : 0.75, 2 + i % 9));
            effect->splitAtTime(effectsThreadsSec(1 + i % 8), *right);
            const KeyframePtr last = right->lastKeyframe();
            const MutableKeyframePtr moved = last->copy();
            moved->setCmTime(effectsThreadsSec(9.5));
            right->replaceKeyframe(last, moved);
        }
    });
    const bool edited = editor.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    done = true;
    for (const auto &reading : readers)
        EXPECT_EQ(reading.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "a reader never ended";
    ASSERT_TRUE(edited) << "the editor never finished";
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(snapshot->numberOfControlPoints(), 3u);
}
