// Test helper: a program that links the media library and nothing of FFmpeg's
// container library. It says whether that library was loaded when `main`
// began, then reads the movie named by its argument on eight threads at
// once, and says what each thread read and whether the library is loaded
// now:
//   loaded at start: 0
//   thread 3: tracks 2, seconds 0.500
//   loaded at end: 1
#include "Platform/Media/MediaAsset.h"

extern "C" {
#include <libavformat/version.h>
#include <libavutil/macros.h>
}

#include <QtCore/QString>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool containerLibraryLoaded()
{
    void *library = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library); // only the reference this look-up took
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <movie>\n", argv[0]);
        return 2;
    }
    std::printf("loaded at start: %d\n", containerLibraryLoaded() ? 1 : 0);
    const QString path = QString::fromLocal8Bit(argv[1]);
    constexpr int kThreads = 8;
    std::vector<int> tracks(kThreads, -1);
    std::vector<double> seconds(kThreads, -1);
    std::atomic<int> ready {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // All start their first read together.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            plat::ErrorPtr error;
            if (const plat::MediaAssetPtr asset = plat::MediaAsset::assetWithPath(path, &error)) {
                tracks[std::size_t(i)] = int(asset->tracks().size());
                seconds[std::size_t(i)] = asset->duration().seconds();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        std::printf("thread %d: tracks %d, seconds %.3f\n", i, tracks[std::size_t(i)], seconds[std::size_t(i)]);
    std::printf("loaded at end: %d\n", containerLibraryLoaded() ? 1 : 0);
    return 0;
}
