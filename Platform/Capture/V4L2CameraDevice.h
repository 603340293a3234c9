#pragma once
// Cameras: the video capture nodes of the kernel's video layer (/dev/video*).
// Each camera is listed with the unique identifier of its /dev/v4l/by-id
// link (the bus and serial number of the camera, stable across plugging),
// or "v4l2:" and its bus address when it has none, and the driver's card
// name. Its formats are those it can stream that we can decode (YUYV, UYVY,
// NV12, Motion-JPEG), at every size and rate it offers.
//
// A running input streams from the camera through memory-mapped driver
// buffers on a thread of its own ("plat.camera"): each frame is decoded or
// converted into a pixel buffer of a small per-stream pool, stamped with the
// driver's capture time on the host clock, and handed to the session. A new
// active format or frame rate chosen while it streams starts the stream over
// in it (drivers change formats only between streams). A
// camera that is pulled out while it streams is marked disconnected: its
// input delivers nothing more, it leaves the device list, and it refuses new
// inputs and configuration locks.
//
// Threads: discovery may run on any thread (the registry of known nodes has
// its own leaf mutex; no lock is held while a node is opened). The stream
// thread takes only the session's route lock (through the sink).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/V4L2DeviceIOPrivate.h"

#include <atomic>

namespace plat {

class PLAT_CAPTURE_EXPORT V4L2CameraDevice final : public CaptureDevice
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Every camera present now, in node order. Nodes seen before answer the
    // same device objects; nodes that cannot be opened or that are not
    // cameras (metadata nodes, output devices) are left out. An empty list,
    // without error, on a machine without video nodes.
    static std::vector<CaptureDevicePtr> cameras();
    // The same, for the nodes of another device directory (tests).
    static std::vector<CaptureDevicePtr> camerasInDirectory(const QString &deviceDirectory);

    // A camera reached through `opener`, its name and formats read from it
    // now. Null and *error when it is not a streaming video capture device
    // or offers no format we can decode.
    static std::shared_ptr<V4L2CameraDevice> makeWithOpener(const QString &uniqueID, V4L2DeviceOpenerPrivate opener,
                                                            ErrorPtr *error = nullptr);

    V4L2CameraDevice(ConstructionKey, const QString &uniqueID, const QString &name, const QString &modelID,
                     std::vector<CaptureDeviceFormat> formats, std::vector<std::uint32_t> driverFormats,
                     V4L2DeviceOpenerPrivate opener);

    bool isConnected() const override { return m_connected.load(); }
    // Called when the camera went away; not undone (a camera plugged in
    // again is found as a new device object).
    void markDisconnected() { m_connected.store(false); }

    // The driver's pixel format of one of formats(), 0 for another format.
    std::uint32_t driverPixelFormat(const CaptureDeviceFormat &format) const;

    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const override;

    // --- used by its sources ---------------------------------------------------
    std::unique_ptr<V4L2DeviceIOPrivate> open(ErrorPtr *error) const { return m_opener(error); }

private:
    const std::vector<std::uint32_t> m_driverFormats; // parallel to formats()
    const V4L2DeviceOpenerPrivate m_opener;
    std::atomic<bool> m_connected {true};
};

} // namespace plat
