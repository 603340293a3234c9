#pragma once
// Helpers of the capture tests: a delegate that records what its output
// delivers and drops, with a wait that times out instead of hanging.
#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace capturetest {

class RecordingDelegate final : public plat::CaptureOutputDelegate
{
public:
    struct Drop
    {
        plat::SampleBufferPtr sample;
        std::uint64_t hostTime = 0;
    };

    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &) override
    {
        if (onSample)
            onSample(sample);
        std::lock_guard lock(mutex);
        samples.push_back(sample);
        queueLabels.push_back(plat::DispatchQueue::currentQueueLabel());
        changed.notify_all();
    }
    void captureOutputDidDropSampleBuffer(plat::CaptureOutput &, const plat::SampleBufferPtr &sample,
                                          std::uint64_t hostTime, plat::CaptureConnection &) override
    {
        std::lock_guard lock(mutex);
        drops.push_back({sample, hostTime});
        changed.notify_all();
    }

    // Waits until `count` samples arrived; false after the time-out.
    bool waitForSamples(std::size_t count, int timeoutMs = 10000)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return samples.size() >= count; });
    }
    std::vector<plat::SampleBufferPtr> takeSamples()
    {
        std::lock_guard lock(mutex);
        return samples;
    }
    std::size_t sampleCount()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }

    std::function<void(const plat::SampleBufferPtr &)> onSample; // runs on the delegate's queue
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<plat::SampleBufferPtr> samples;
    std::vector<QString> queueLabels;
    std::vector<Drop> drops;
};

// Registers a synthetic screen of the size, rate and pacing, and answers an
// input of it at that rate (null when refused). The caller unregisters it.
inline std::shared_ptr<plat::CaptureScreenInput> syntheticScreenInput(plat::DisplayID displayID, QSize pixelSize,
                                                                      int rate,
                                                                      plat::SyntheticCaptureDevice::Pacing pacing)
{
    plat::SyntheticScreen screen;
    screen.displayID = displayID;
    screen.pixelSize = pixelSize;
    screen.frameRate = rate;
    screen.pacing = pacing;
    plat::SyntheticScreen::registerScreen(screen);
    auto input = plat::CaptureScreenInput::screenInputWithDisplayID(displayID);
    if (input)
        input->setMinFrameDuration(plat::MediaTime::make(1, rate));
    return input;
}

} // namespace capturetest
