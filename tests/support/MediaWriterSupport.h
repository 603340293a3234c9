#pragma once
// Test helper: finishes a movie writer and waits for its completion.
#include "Platform/Media/AssetWriter.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vktest {

// Finishes `writer` and waits up to `deadline` for its completion; returns
// whether the completion ran in time. The completion owns a share of the
// wait's state, so one that runs after a time-out writes into that state and
// never into the caller's returned stack frame.
inline bool finishWriterAndWait(const plat::AssetWriterPtr &writer, std::chrono::milliseconds deadline)
{
    struct FinishWait
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto wait = std::make_shared<FinishWait>();
    writer->finishWriting([wait] {
        std::lock_guard lock(wait->mutex);
        wait->finished = true;
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    return wait->done.wait_for(lock, deadline, [&wait] { return wait->finished; });
}

} // namespace vktest
