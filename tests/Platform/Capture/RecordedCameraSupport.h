#pragma once
// A camera for tests without one: a video device that answers the camera
// code's controls from a script (capabilities, formats, sizes, rates) and
// streams the script's frames through "mapped" buffers, recording what was
// asked of it; and YUYV test pictures of coloured columns.
#include "Platform/Capture/V4L2CameraDevice.h"
#include "Platform/Capture/V4L2DeviceIOPrivate.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace recordedcamera {

using namespace plat;

// What a recorded camera answers, and what was asked of it. Shared by every
// opening of the device.
struct CameraScript
{
    std::string card = "Recorded Camera";
    std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::vector<v4l2_fmtdesc> formats;
    std::map<std::uint32_t, std::vector<v4l2_frmsizeenum>> sizes;
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::vector<v4l2_frmivalenum>> intervals;
    bool rateControl = true;

    // Frames the driver fills, in order, with their capture times.
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<timeval> times;
    bool unplugAfterFrames = false;
    // A wait for a frame that only a wake ends (its time-out is ignored): a
    // stop that does not wake the wait would hang.
    bool waitsOnlyForAWake = false;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    std::vector<unsigned long> calls;
    v4l2_format lastFormat {};
    v4l2_fract lastRate {};
    std::vector<std::vector<std::uint8_t>> memory;
    std::deque<std::uint32_t> queued;
    std::size_t nextFrame = 0;
    int mapped = 0;
    bool woken = false;
    int requeued = 0;

    int count(unsigned long request)
    {
        std::lock_guard lock(mutex);
        return int(std::count(calls.begin(), calls.end(), request));
    }
};

inline v4l2_fmtdesc formatDescription(std::uint32_t pixelFormat, std::uint32_t flags = 0)
{
    v4l2_fmtdesc description {};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    description.pixelformat = pixelFormat;
    description.flags = flags;
    return description;
}

inline v4l2_frmsizeenum discreteSize(std::uint32_t width, std::uint32_t height)
{
    v4l2_frmsizeenum size {};
    size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    size.discrete = {width, height};
    return size;
}

inline v4l2_frmivalenum discreteInterval(std::uint32_t numerator, std::uint32_t denominator)
{
    v4l2_frmivalenum interval {};
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = {numerator, denominator};
    return interval;
}

class RecordedCamera final : public V4L2DeviceIOPrivate
{
public:
    // The size of each driver buffer (enough for YUYV at 1280 x 720).
    static constexpr std::size_t kBufferBytes = 4 << 20;

    explicit RecordedCamera(std::shared_ptr<CameraScript> script)
        : m_script(std::move(script))
    {}

    int control(unsigned long request, void *argument) override
    {
        CameraScript &s = *m_script;
        std::lock_guard lock(s.mutex);
        s.calls.push_back(request);
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *capability = static_cast<v4l2_capability *>(argument);
            std::strncpy(reinterpret_cast<char *>(capability->card), s.card.c_str(), sizeof capability->card - 1);
            std::strncpy(reinterpret_cast<char *>(capability->driver), "recorded", sizeof capability->driver - 1);
            capability->capabilities = s.caps | V4L2_CAP_DEVICE_CAPS;
            capability->device_caps = s.caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *description = static_cast<v4l2_fmtdesc *>(argument);
            if (description->index >= s.formats.size())
                return EINVAL;
            const std::uint32_t index = description->index;
            *description = s.formats[index];
            description->index = index;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *size = static_cast<v4l2_frmsizeenum *>(argument);
            const auto &list = s.sizes[size->pixel_format];
            if (size->index >= list.size())
                return EINVAL;
            const v4l2_frmsizeenum answer = list[size->index];
            size->type = answer.type;
            size->stepwise = answer.stepwise; // the union's largest member
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *interval = static_cast<v4l2_frmivalenum *>(argument);
            const auto &list = s.intervals[{interval->pixel_format, interval->width, interval->height}];
            if (interval->index >= list.size())
                return EINVAL;
            const v4l2_frmivalenum answer = list[interval->index];
            interval->type = answer.type;
            interval->stepwise = answer.stepwise;
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto *format = static_cast<v4l2_format *>(argument);
            format->fmt.pix.bytesperline = format->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV
                                               ? format->fmt.pix.width * 2 + 64
                                               : 0;
            s.lastFormat = *format;
            return 0;
        }
        case VIDIOC_S_PARM: {
            if (!s.rateControl)
                return ENOTTY;
            s.lastRate = static_cast<v4l2_streamparm *>(argument)->parm.capture.timeperframe;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *request = static_cast<v4l2_requestbuffers *>(argument);
            request->count = std::min<std::uint32_t>(request->count, 3);
            s.memory.assign(request->count, std::vector<std::uint8_t>(kBufferBytes));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            buffer->length = std::uint32_t(s.memory[buffer->index].size());
            buffer->m.offset = buffer->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF: {
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            if (buffer->index >= s.memory.size())
                return EINVAL;
            s.queued.push_back(buffer->index);
            s.changed.notify_all();
            return 0;
        }
        case VIDIOC_DQBUF: {
            if (s.queued.empty() || s.nextFrame >= s.frames.size())
                return EAGAIN;
            auto *buffer = static_cast<v4l2_buffer *>(argument);
            buffer->index = s.queued.front();
            s.queued.pop_front();
            const std::vector<std::uint8_t> &frame = s.frames[s.nextFrame];
            if (frame.size() > kBufferBytes)
                return EIO; // a script error, not a camera's
            std::memcpy(s.memory[buffer->index].data(), frame.data(), frame.size());
            buffer->bytesused = std::uint32_t(frame.size());
            buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
            buffer->timestamp = s.times[s.nextFrame];
            ++s.nextFrame;
            ++s.requeued;
            return 0;
        }
        case VIDIOC_STREAMON: return 0;
        case VIDIOC_STREAMOFF:
            s.queued.clear(); // the driver takes every buffer back
            return 0;
        default: return ENOTTY;
        }
    }
    void *map(std::size_t length, std::uint32_t offset) override
    {
        std::lock_guard lock(m_script->mutex);
        std::vector<std::uint8_t> &memory = m_script->memory.at(offset / 4096);
        if (length > memory.size())
            return nullptr;
        ++m_script->mapped;
        return memory.data();
    }
    void unmap(void *, std::size_t) override
    {
        std::lock_guard lock(m_script->mutex);
        --m_script->mapped;
    }
    int waitForFrame(int timeoutMs) override
    {
        CameraScript &s = *m_script;
        std::unique_lock lock(s.mutex);
        const bool exhausted = s.nextFrame >= s.frames.size();
        const auto ready = [&] {
            return s.woken || (s.nextFrame < s.frames.size() && !s.queued.empty())
                   || (exhausted && s.unplugAfterFrames);
        };
        if (s.waitsOnlyForAWake)
            s.changed.wait(lock, ready);
        else
            s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        if (s.woken) {
            s.woken = false;
            return 0;
        }
        if (s.nextFrame >= s.frames.size())
            return s.unplugAfterFrames ? -ENODEV : 0;
        return s.queued.empty() ? 0 : 1;
    }
    void wake() override
    {
        std::lock_guard lock(m_script->mutex);
        m_script->woken = true;
        m_script->changed.notify_all();
    }

private:
    std::shared_ptr<CameraScript> m_script;
};

inline std::shared_ptr<V4L2CameraDevice> makeCamera(const std::shared_ptr<CameraScript> &script,
                                                    ErrorPtr *error = nullptr)
{
    return V4L2CameraDevice::makeWithOpener(
        QStringLiteral("usb-Recorded_Camera_0001-video-index0"),
        [script](ErrorPtr *) { return std::make_unique<RecordedCamera>(script); }, error);
}

// A camera of one YUYV size with one rate.
inline std::shared_ptr<CameraScript> yuyvScript(std::uint32_t width, std::uint32_t height)
{
    auto script = std::make_shared<CameraScript>();
    script->formats = {formatDescription(V4L2_PIX_FMT_YUYV)};
    script->sizes[V4L2_PIX_FMT_YUYV] = {discreteSize(width, height)};
    script->intervals[{V4L2_PIX_FMT_YUYV, width, height}] = {discreteInterval(1, 30), discreteInterval(1, 15)};
    return script;
}

// Rec. 601 video-range Y'CbCr of 8-bit R'G'B'.
inline void yuv601(int r, int g, int b, std::uint8_t *y, std::uint8_t *cb, std::uint8_t *cr)
{
    *y = std::uint8_t(std::lround(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255));
    *cb = std::uint8_t(std::lround(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255));
    *cr = std::uint8_t(std::lround(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255));
}

// Colours of the test pictures: 16-pixel columns cycling through these.
constexpr int kColours[][3] = {{255, 255, 255}, {0, 0, 0},     {220, 30, 30},
                               {30, 200, 40},   {40, 60, 210}, {128, 128, 128}};
constexpr int kColourCount = int(std::size(kColours));
inline const int *colourAt(int x) { return kColours[(x / 16) % kColourCount]; }

// A YUYV frame of the columns (rows padded to stride bytes).
inline std::vector<std::uint8_t> yuyvFrame(int width, int height, int stride)
{
    std::vector<std::uint8_t> frame(std::size_t(stride) * std::size_t(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = frame.data() + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; x += 2) {
            const int *c = colourAt(x);
            std::uint8_t luma, cb, cr;
            yuv601(c[0], c[1], c[2], &luma, &cb, &cr);
            row[x * 2] = luma;
            row[x * 2 + 1] = cb;
            row[x * 2 + 2] = luma;
            row[x * 2 + 3] = cr;
        }
    }
    return frame;
}

} // namespace recordedcamera
