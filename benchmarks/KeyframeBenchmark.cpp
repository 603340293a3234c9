// Value queries of keyframe containers with 10 to 10,000 keyframes, as the
// scene asks them once per animated property and frame: numbers with linear
// and ease-in-out motion, vectors, and a container whose last keyframe is
// moved before every query (a new list each time, as while dragging one).
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kStepSeconds = 0.04; // a keyframe every 40 ms

std::shared_ptr<KeyframeContainerImpl> numberContainer(int count, std::int32_t motionType)
{
    auto container = std::make_shared<KeyframeContainerImpl>(motionType);
    std::vector<KeyframePtr> keyframes;
    for (int i = 0; i < count; ++i)
        keyframes.push_back(Keyframe::doubleKeyframe(i % 7, i * kStepSeconds));
    container->setKeyframes(std::move(keyframes));
    return container;
}

// Queries sweep the whole animation in steps that fall between keyframes.
void runQueries(benchmark::State &state, KeyframeContainerImpl &container)
{
    const double end = double(state.range(0)) * kStepSeconds;
    double seconds = 0.0137;
    for (auto _ : state) {
        benchmark::DoNotOptimize(container.getObjectValueForTime(seconds));
        seconds += 0.0173;
        if (seconds > end)
            seconds -= end;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyframeQueryLinear(benchmark::State &state)
{
    const auto container = numberContainer(int(state.range(0)), 1);
    runQueries(state, *container);
}
BENCHMARK(BM_KeyframeQueryLinear)->RangeMultiplier(10)->Range(10, 10000);

void BM_KeyframeQueryEaseInOut(benchmark::State &state)
{
    const auto container = numberContainer(int(state.range(0)), 2);
    runQueries(state, *container);
}
BENCHMARK(BM_KeyframeQueryEaseInOut)->RangeMultiplier(10)->Range(10, 10000);

void BM_KeyframeQueryVectors(benchmark::State &state)
{
    auto container = std::make_shared<KeyframeContainerImpl>(1);
    std::vector<KeyframePtr> keyframes;
    for (int i = 0; i < state.range(0); ++i)
        keyframes.push_back(Keyframe::objectKeyframe(KeyframeValues::fromVector(QLXVector3::vectorWithX(i, i % 3, -i)),
                                                     i * kStepSeconds));
    container->setKeyframes(std::move(keyframes));
    runQueries(state, *container);
}
BENCHMARK(BM_KeyframeQueryVectors)->RangeMultiplier(10)->Range(10, 10000);

// The last keyframe moved before every query (as while dragging one): each
// move replaces it by a moved copy, storing a new list.
void BM_KeyframeQueryWhileDragging(benchmark::State &state)
{
    const auto container = numberContainer(int(state.range(0)), 1);
    const double end = double(state.range(0)) * kStepSeconds;
    double seconds = 0.0137;
    bool flip = false;
    for (auto _ : state) {
        const KeyframePtr dragged = container->lastKeyframe();
        const MutableKeyframePtr moved = dragged->copy();
        moved->setCmTime(plat::MediaTime::makeWithSeconds(end + (flip ? 0.01 : 0.02), Keyframe::kTimescale));
        container->replaceKeyframe(dragged, moved);
        flip = !flip;
        benchmark::DoNotOptimize(container->getObjectValueForTime(seconds));
        seconds += 0.0173;
        if (seconds > end)
            seconds -= end;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyframeQueryWhileDragging)->RangeMultiplier(10)->Range(10, 10000);

} // namespace
