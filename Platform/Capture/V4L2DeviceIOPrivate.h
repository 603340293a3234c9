#pragma once
// The calls the camera code makes on a video device node: its controls
// (ioctl requests), mapping its buffers into memory and waiting for a filled
// buffer. The real device opens a /dev/video node; tests give a device that
// answers from recorded replies, so format parsing and streaming run without
// a camera.
//
// Threads: one owner at a time (discovery, then the stream thread of one
// source); wake() may be called from any thread while another waits.
#include "PlatformCaptureExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

class PLAT_CAPTURE_EXPORT V4L2DeviceIOPrivate
{
public:
    virtual ~V4L2DeviceIOPrivate() = default;
    // One control request (VIDIOC_...); 0, or the errno of its failure.
    virtual int control(unsigned long request, void *argument) = 0;
    // The driver's buffer memory at offset, or null.
    virtual void *map(std::size_t length, std::uint32_t offset) = 0;
    virtual void unmap(void *address, std::size_t length) = 0;
    // Waits up to timeoutMs for a filled buffer: 1 when one is ready, 0 on
    // time-out or wake(), -errno on failure (ENODEV once unplugged).
    virtual int waitForFrame(int timeoutMs) = 0;
    // Ends a wait in progress (or the next one) early.
    virtual void wake() = 0;
};

using V4L2DeviceOpenerPrivate = std::function<std::unique_ptr<V4L2DeviceIOPrivate>(ErrorPtr *error)>;

// Opens a device node for reading and writing; null and *error (device not
// available) when it cannot be opened.
PLAT_CAPTURE_EXPORT std::unique_ptr<V4L2DeviceIOPrivate> openV4L2DeviceNode(const QString &path, ErrorPtr *error);

} // namespace plat
