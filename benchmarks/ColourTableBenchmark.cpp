// Building a colour correction table (32 grid points, 16-bit RGB), as each
// scene item does once when it is made: from sRGB to the bundled "HDTV"
// profile and to sRGB itself, and the sampling alone through the conversion
// data.
#include "QLXSharedModern/Colour Correction/ColourCorrection.h"

#include <benchmark/benchmark.h>

namespace {

ColourSpacePtr sRGBSpace() { return ColourSpace::colourSpaceWithProfile(ColourProfile::createSRGB()); }

void BM_TableToHDTV(benchmark::State &state)
{
    const ColourSpacePtr source = sRGBSpace();
    ColourCorrection::initialize();
    for (auto _ : state) {
        auto correction = ColourCorrection::withSourceAndKnownAndBundledProfile(source, QStringLiteral("HDTV"));
        benchmark::DoNotOptimize(correction->colourCorrection3DLUTData().constData());
    }
}
BENCHMARK(BM_TableToHDTV)->Unit(benchmark::kMillisecond);

void BM_TableToSameSpace(benchmark::State &state)
{
    const ColourSpacePtr source = sRGBSpace();
    ColourCorrection::initialize();
    for (auto _ : state) {
        auto correction = ColourCorrection::withSourceAndDestinationProfile(source, source);
        benchmark::DoNotOptimize(correction->colourCorrection3DLUTData().constData());
    }
}
BENCHMARK(BM_TableToSameSpace)->Unit(benchmark::kMillisecond);

void BM_ConversionDataOnly(benchmark::State &state)
{
    const ColourProfilePtr source = ColourProfile::createSRGB();
    const ColourProfilePtr destination = ColourProfile::createHDTV();
    ColourCorrection::initialize();
    for (auto _ : state) {
        auto data = ColourCorrection::createSyncTransformCodeFragment(source, destination, true);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_ConversionDataOnly)->Unit(benchmark::kMillisecond);

} // namespace
