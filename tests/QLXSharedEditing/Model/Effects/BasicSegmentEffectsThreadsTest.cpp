#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"

#include <gtest/gtest.h>

#include <atomic>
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
