#include "Platform/Capture/V4L2CameraDevice.h"

#include "Platform/Capture/CameraFrameDecoderPrivate.h"
#include "Platform/Capture/CaptureSourcePrivate.h"
#include "Platform/Capture/ScreenFrameScalerPrivate.h"
#include "Platform/Capture/V4L2FormatsPrivate.h"
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <numeric>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace plat {

namespace {

// Driver buffers asked for: enough for the decoder to lag a frame behind
// while the driver fills the others.
constexpr std::uint32_t kDriverBuffers = 4;
// How long the stream thread waits for a frame before it looks at its stop
// flag again (wake() ends the wait at once).
constexpr int kFrameWaitMs = 500;

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

ErrorPtr cameraError(const QString &text)
{
    return Error::make(kCaptureErrorDomain, CaptureErrorCode::kDeviceNotAvailable, text);
}

QString fixedText(const __u8 *text, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text),
                             qsizetype(strnlen(reinterpret_cast<const char *>(text), size)));
}

class V4L2CameraSourcePrivate final : public CaptureSourcePrivate
{
public:
    explicit V4L2CameraSourcePrivate(std::shared_ptr<V4L2CameraDevice> device)
        : m_device(std::move(device))
    {}
    ~V4L2CameraSourcePrivate() override { stop(); }

    bool start(CaptureSourceSinkPrivate *sink, const CaptureSourceRequestPrivate &request, ErrorPtr *error) override
    {
        stop();
        if (!m_device->isConnected())
            return fail(error,
                        cameraError(QStringLiteral("The camera %1 is not connected.").arg(m_device->localizedName())));
        m_io = m_device->open(error);
        if (!m_io)
            return false;
        if (!configure(error) || !startStreaming(error)) {
            release();
            return false;
        }
        m_sink = sink;
        m_outputFormat = request.pixelFormat != 0 ? request.pixelFormat : kPixelFormat32BGRA;
        m_stop.store(false);
        m_thread = std::thread([this] { streamLoop(); });
        return true;
    }

    void stop() override
    {
        if (m_thread.joinable()) {
            m_stop.store(true);
            m_io->wake();
            m_thread.join();
        }
        release();
        m_sink = nullptr;
    }

private:
    struct MappedBuffer
    {
        void *address = nullptr;
        std::size_t length = 0;
    };

    bool refuse(ErrorPtr *error, const QString &what, int code)
    {
        if (code == ENODEV)
            m_device->markDisconnected();
        return fail(
            error, cameraError(
                       QStringLiteral("The camera %1 %2: %3.").arg(m_device->localizedName(), what, systemText(code))));
    }

    bool configure(ErrorPtr *error)
    {
        const CaptureDeviceFormat format = m_device->activeFormat();
        m_streamedFormat = format;
        m_streamedMinFrameDuration = m_device->activeVideoMinFrameDuration();
        const std::uint32_t driverFormat = m_device->driverPixelFormat(format);
        if (driverFormat == 0)
            return fail(error, cameraError(QStringLiteral("The camera %1 has no format %2.")
                                               .arg(m_device->localizedName(), format.description())));
        v4l2_format wanted {};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.fmt.pix.width = std::uint32_t(format.dimensions.width());
        wanted.fmt.pix.height = std::uint32_t(format.dimensions.height());
        wanted.fmt.pix.pixelformat = driverFormat;
        wanted.fmt.pix.field = V4L2_FIELD_ANY;
        if (const int code = m_io->control(VIDIOC_S_FMT, &wanted))
            return refuse(error, QStringLiteral("refused the format %1").arg(format.description()), code);
        // The driver answers what it will deliver, which may differ.
        if (wanted.fmt.pix.pixelformat != driverFormat || wanted.fmt.pix.width == 0 || wanted.fmt.pix.height == 0)
            return fail(error, cameraError(QStringLiteral("The camera %1 cannot deliver the format %2.")
                                               .arg(m_device->localizedName(), format.description())));
        m_size = QSize(int(wanted.fmt.pix.width), int(wanted.fmt.pix.height));
        m_decoder = std::make_unique<CameraFrameDecoderPrivate>(cameraFormatForDriverPixelFormat(driverFormat), m_size,
                                                                int(wanted.fmt.pix.bytesperline));

        // The frame rate: the shortest frame duration chosen for the device.
        // A driver without rate control keeps its own, which is no error.
        m_frameDuration = m_streamedMinFrameDuration;
        if (m_frameDuration.isValid() && m_frameDuration.value() > 0 && m_frameDuration.timescale() > 0) {
            std::int64_t numerator = 0;
            std::int64_t denominator = 0;
            frameInterval(m_frameDuration, &numerator, &denominator);
            if (numerator > 0 && numerator <= 0xFFFFFFFF && denominator <= 0xFFFFFFFF) {
                v4l2_streamparm parameters {};
                parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                parameters.parm.capture.timeperframe = {std::uint32_t(numerator), std::uint32_t(denominator)};
                if (m_io->control(VIDIOC_S_PARM, &parameters) == 0) {
                    const v4l2_fract &answer = parameters.parm.capture.timeperframe;
                    if (answer.numerator > 0 && answer.denominator > 0)
                        m_frameDuration = MediaTime::make(
                            std::int64_t(answer.numerator),
                            std::int32_t(std::min<std::uint32_t>(answer.denominator, 0x7FFFFFFF)));
                }
            }
        }
        if (!m_frameDuration.isValid() || m_frameDuration.value() <= 0)
            m_frameDuration = MediaTime::make(1, 30);
        return true;
    }

    bool startStreaming(ErrorPtr *error)
    {
        v4l2_requestbuffers request {};
        request.count = kDriverBuffers;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (const int code = m_io->control(VIDIOC_REQBUFS, &request))
            return refuse(error, QStringLiteral("gave no stream buffers"), code);
        m_buffersRequested = true;
        if (request.count < 2)
            return fail(error, cameraError(QStringLiteral("The camera %1 gave too few stream buffers (%2).")
                                               .arg(m_device->localizedName())
                                               .arg(request.count)));
        for (std::uint32_t index = 0; index < request.count; ++index) {
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            if (const int code = m_io->control(VIDIOC_QUERYBUF, &buffer))
                return refuse(error, QStringLiteral("did not describe its stream buffer"), code);
            void *address = m_io->map(buffer.length, buffer.m.offset);
            if (!address)
                return fail(error, cameraError(QStringLiteral("The stream buffers of the camera %1 cannot be mapped.")
                                                   .arg(m_device->localizedName())));
            m_buffers.push_back({address, buffer.length});
            if (const int code = m_io->control(VIDIOC_QBUF, &buffer))
                return refuse(error, QStringLiteral("refused a stream buffer"), code);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (const int code = m_io->control(VIDIOC_STREAMON, &type))
            return refuse(error, QStringLiteral("did not start streaming"), code);
        m_streaming = true;
        return true;
    }

    // Undoes what start() did, in reverse; safe after any partial start.
    void release()
    {
        if (!m_io)
            return;
        releaseStream();
        m_pool = {};
        m_io.reset();
    }

    // Stops streaming and gives the driver's buffers back (the node stays
    // open).
    void releaseStream()
    {
        if (m_streaming) {
            int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            m_io->control(VIDIOC_STREAMOFF, &type);
            m_streaming = false;
        }
        for (const MappedBuffer &buffer : m_buffers)
            m_io->unmap(buffer.address, buffer.length);
        m_buffers.clear();
        if (m_buffersRequested) {
            v4l2_requestbuffers none {};
            none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            none.memory = V4L2_MEMORY_MMAP;
            m_io->control(VIDIOC_REQBUFS, &none);
            m_buffersRequested = false;
        }
        m_decoder.reset();
    }

    // The device's format or frame rate was changed while it streams: the
    // stream starts over in the new one (the driver takes a new format only
    // between streams). False when the camera refused it.
    bool restreamIfChanged()
    {
        if (m_device->activeFormat() == m_streamedFormat
            && m_device->activeVideoMinFrameDuration() == m_streamedMinFrameDuration)
            return true;
        releaseStream();
        return configure(nullptr) && startStreaming(nullptr);
    }

    // The driver's fraction for a frame duration: the rates cameras offer
    // (whole, or NTSC's n * 1000 / 1001) exactly, others as the duration
    // reduced. Durations come from frame rates in microseconds (33333 /
    // 1000000 for 30 per second), so a rate close to such a value is that value.
    static void frameInterval(const MediaTime &duration, std::int64_t *numerator, std::int64_t *denominator)
    {
        const double rate = 1.0 / duration.seconds();
        if (std::abs(rate - std::round(rate)) < 0.0002 * rate) {
            *numerator = 1;
            *denominator = std::llround(rate);
            return;
        }
        const double ntsc = rate * 1.001;
        if (std::abs(ntsc - std::round(ntsc)) < 0.0005 * ntsc) {
            *numerator = 1001;
            *denominator = std::llround(ntsc) * 1000;
            return;
        }
        const std::int64_t divisor = std::gcd(duration.value(), std::int64_t(duration.timescale()));
        *numerator = duration.value() / divisor;
        *denominator = duration.timescale() / divisor;
    }

    static std::uint64_t captureTime(const v4l2_buffer &buffer)
    {
        // Drivers stamp the monotonic clock, which is the host clock; other
        // stamps (none, or the wall clock of old drivers) are replaced by the
        // time the frame was taken from the driver.
        const bool monotonic = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        if (monotonic && (buffer.timestamp.tv_sec > 0 || buffer.timestamp.tv_usec > 0))
            return std::uint64_t(buffer.timestamp.tv_sec) * HostClock::kTicksPerSecond
                   + std::uint64_t(buffer.timestamp.tv_usec) * 1000;
        return HostClock::now();
    }

    // The camera went away while streaming: the session hears of it.
    void lostCamera()
    {
        m_device->markDisconnected();
        m_sink->sourceDidLoseDevice();
    }

    void streamLoop()
    {
        pthread_setname_np(pthread_self(), "plat.camera");
        while (!m_stop.load()) {
            const int ready = m_io->waitForFrame(kFrameWaitMs);
            if (m_stop.load())
                break;
            if (ready < 0 && ready != -EINTR) {
                lostCamera();
                break;
            }
            // Checked before a frame is taken: a frame of the old format
            // still in the driver goes with the old stream.
            if (!restreamIfChanged()) {
                // The new format cannot be streamed: the input delivers
                // nothing more (the camera itself is still there).
                releaseStream();
                break;
            }
            if (ready <= 0)
                continue;
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            const int code = m_io->control(VIDIOC_DQBUF, &buffer);
            if (code == EAGAIN || code == EINTR)
                continue;
            if (code != 0 || buffer.index >= m_buffers.size()) {
                // ENODEV when the camera was pulled out; other failures
                // leave a stream that cannot deliver any more either.
                lostCamera();
                break;
            }
            const std::uint64_t hostTime = captureTime(buffer);
            SampleBufferPtr sample;
            if (!(buffer.flags & V4L2_BUF_FLAG_ERROR))
                sample = makeSample(m_buffers[buffer.index], std::size_t(buffer.bytesused), hostTime);
            // The driver gets its buffer back before the frame moves on.
            if (m_io->control(VIDIOC_QBUF, &buffer) != 0) {
                if (sample)
                    m_sink->sourceDidCapture(sample);
                lostCamera();
                break;
            }
            if (sample)
                m_sink->sourceDidCapture(sample);
            else
                m_sink->sourceDidMiss(hostTime);
        }
    }

    SampleBufferPtr makeSample(const MappedBuffer &mapped, std::size_t used, std::uint64_t hostTime)
    {
        ScreenFramePoolPrivate::Entry *entry = m_pool.take(m_size, m_outputFormat, nullptr);
        if (!entry)
            return nullptr; // every pool buffer is still on its way
        const std::size_t length = used > 0 ? std::min(used, mapped.length) : mapped.length;
        if (!m_decoder->decode(static_cast<const std::uint8_t *>(mapped.address), length, *entry->buffer))
            return nullptr;
        SampleBuffer::Timing timing;
        timing.presentationTimeStamp = captureHostTime(hostTime);
        timing.duration = m_frameDuration;
        return SampleBuffer::createForImageBuffer(entry->buffer, timing);
    }

    const std::shared_ptr<V4L2CameraDevice> m_device;
    // Owned by the starting thread until the stream thread runs, then by the
    // stream thread until stop() joined it.
    std::unique_ptr<V4L2DeviceIOPrivate> m_io;
    std::vector<MappedBuffer> m_buffers;
    bool m_buffersRequested = false;
    bool m_streaming = false;
    QSize m_size;
    MediaTime m_frameDuration;
    // What the stream was configured with, to notice changes.
    CaptureDeviceFormat m_streamedFormat;
    MediaTime m_streamedMinFrameDuration;
    std::uint32_t m_outputFormat = kPixelFormat32BGRA;
    std::unique_ptr<CameraFrameDecoderPrivate> m_decoder;
    ScreenFramePoolPrivate m_pool;
    CaptureSourceSinkPrivate *m_sink = nullptr;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Nodes seen before: the device made for a node stays its device while the
// node is the same (same device number); null for nodes that are not cameras.
struct KnownNode
{
    dev_t deviceNumber = 0;
    std::shared_ptr<V4L2CameraDevice> camera;
};

std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Guarded by registryMutex(). Never destroyed: the device-change notifier's
// queue may be listing while the process exits.
std::map<QString, KnownNode> &knownNodes()
{
    static auto *nodes = new std::map<QString, KnownNode>();
    return *nodes;
}

// The directories' change times when a listing was made; a listing is used
// again while neither its folder nor its "v4l/by-id" changed since.
struct ListingStamp
{
    bool valid = false;
    struct timespec folder
    {};
    struct timespec byID
    {};
    bool hasByID = false;
};

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the stamps; not valid when the folder cannot be read, or when
// either changed within the last two seconds: a file system keeps times in
// coarse steps, so a node made in the same step as the listing would leave
// the time as it was.
ListingStamp listingStamp(const QString &folder)
{
    ListingStamp stamp;
    struct stat status
    {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return stamp;
    stamp.folder = status.st_mtim;
    struct stat byID
    {};
    stamp.hasByID = ::stat(QFile::encodeName(folder + QStringLiteral("/v4l/by-id")).constData(), &byID) == 0;
    if (stamp.hasByID)
        stamp.byID = byID.st_mtim;
    struct timespec now
    {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto settled = [&now](const struct timespec &time) { return now.tv_sec - time.tv_sec >= 2; };
    stamp.valid = settled(stamp.folder) && (!stamp.hasByID || settled(stamp.byID));
    return stamp;
}

bool sameStamp(const ListingStamp &a, const ListingStamp &b)
{
    return a.valid && b.valid && sameTime(a.folder, b.folder) && a.hasByID == b.hasByID
           && (!a.hasByID || sameTime(a.byID, b.byID));
}

struct CachedListing
{
    ListingStamp stamp;
    std::vector<std::shared_ptr<V4L2CameraDevice>> cameras;
};

// The last listing of each folder. Guarded by registryMutex(); never
// destroyed, as knownNodes().
std::map<QString, CachedListing> &cachedListings()
{
    static auto *listings = new std::map<QString, CachedListing>();
    return *listings;
}

} // namespace

V4L2CameraDevice::V4L2CameraDevice(ConstructionKey, const QString &uniqueID, const QString &name,
                                   const QString &modelID, std::vector<CaptureDeviceFormat> formats,
                                   std::vector<std::uint32_t> driverFormats, V4L2DeviceOpenerPrivate opener)
    : CaptureDevice(uniqueID, name, modelID, CaptureMediaType::Video, std::move(formats))
    , m_driverFormats(std::move(driverFormats))
    , m_opener(std::move(opener))
{}

std::uint32_t V4L2CameraDevice::driverPixelFormat(const CaptureDeviceFormat &format) const
{
    const std::vector<CaptureDeviceFormat> all = formats();
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (all[index] == format)
            return m_driverFormats[index];
    }
    return 0;
}

std::shared_ptr<V4L2CameraDevice> V4L2CameraDevice::makeWithOpener(const QString &uniqueID,
                                                                   V4L2DeviceOpenerPrivate opener, ErrorPtr *error)
{
    std::unique_ptr<V4L2DeviceIOPrivate> io = opener(error);
    if (!io)
        return nullptr;
    v4l2_capability capability {};
    if (const int code = io->control(VIDIOC_QUERYCAP, &capability)) {
        fail(error,
             cameraError(QStringLiteral("The video device %1 does not answer: %2.").arg(uniqueID, systemText(code))));
        return nullptr;
    }
    const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                : capability.capabilities;
    const QString name = fixedText(capability.card, sizeof capability.card);
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        fail(error, cameraError(QStringLiteral("The video device %1 is not a camera.").arg(name)));
        return nullptr;
    }
    std::vector<CaptureDeviceFormat> formats;
    std::vector<std::uint32_t> driverFormats;
    for (V4L2FormatEntryPrivate &entry : enumerateV4L2Formats(*io)) {
        driverFormats.push_back(entry.driverPixelFormat);
        formats.push_back(std::move(entry.format));
    }
    if (formats.empty()) {
        fail(error, cameraError(QStringLiteral("The camera %1 offers no format that can be decoded.").arg(name)));
        return nullptr;
    }
    io.reset(); // the node is opened again when an input runs
    return std::make_shared<V4L2CameraDevice>(ConstructionKey {}, uniqueID, name.isEmpty() ? uniqueID : name,
                                              fixedText(capability.driver, sizeof capability.driver),
                                              std::move(formats), std::move(driverFormats), std::move(opener));
}

std::unique_ptr<CaptureSourcePrivate> V4L2CameraDevice::makeSource(ErrorPtr *error) const
{
    if (!isConnected()) {
        fail(error, cameraError(QStringLiteral("The camera %1 is not connected.").arg(localizedName())));
        return nullptr;
    }
    auto self = std::const_pointer_cast<V4L2CameraDevice>(
        std::static_pointer_cast<const V4L2CameraDevice>(shared_from_this()));
    return std::make_unique<V4L2CameraSourcePrivate>(std::move(self));
}

std::vector<CaptureDevicePtr> V4L2CameraDevice::cameras() { return camerasInDirectory(QStringLiteral("/dev")); }

std::vector<CaptureDevicePtr> V4L2CameraDevice::camerasInDirectory(const QString &deviceDirectory)
{
    const QDir directory(deviceDirectory);
    // Listing the folder reads every entry of /dev; while nothing was added
    // or removed there, the last listing stands (as long as its cameras are
    // still connected).
    const QString folder = directory.absolutePath();
    const ListingStamp stamp = listingStamp(folder);
    {
        std::lock_guard lock(registryMutex());
        const auto cached = cachedListings().find(folder);
        if (cached != cachedListings().end() && sameStamp(cached->second.stamp, stamp)
            && std::all_of(cached->second.cameras.begin(), cached->second.cameras.end(),
                           [](const std::shared_ptr<V4L2CameraDevice> &camera) { return camera->isConnected(); }))
            return {cached->second.cameras.begin(), cached->second.cameras.end()};
    }
    // video0, video1, ... in number order.
    QStringList nodes = directory.entryList({QStringLiteral("video*")},
                                            QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    nodes.removeIf([](const QString &node) {
        bool number = false;
        node.mid(5).toUInt(&number);
        return !number;
    });
    std::sort(nodes.begin(), nodes.end(),
              [](const QString &a, const QString &b) { return a.mid(5).toUInt() < b.mid(5).toUInt(); });

    // Stable names: /dev/v4l/by-id/<bus>-<maker>_<model>_<serial>-video-index0.
    std::map<QString, QString> stableNames;
    const QDir byID(directory.filePath(QStringLiteral("v4l/by-id")));
    for (const QFileInfo &link : byID.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        stableNames.emplace(QFileInfo(link.canonicalFilePath()).fileName(), link.fileName());

    std::vector<CaptureDevicePtr> cameras;
    std::vector<std::shared_ptr<V4L2CameraDevice>> listed;
    std::map<QString, KnownNode> present;
    for (const QString &node : nodes) {
        const QString path = directory.filePath(node);
        struct stat status
        {};
        if (::stat(path.toLocal8Bit().constData(), &status) != 0 || !S_ISCHR(status.st_mode))
            continue;
        KnownNode known;
        bool found = false;
        {
            std::lock_guard lock(registryMutex());
            const auto it = knownNodes().find(path);
            if (it != knownNodes().end() && it->second.deviceNumber == status.st_rdev
                && (!it->second.camera || it->second.camera->isConnected())) {
                known = it->second;
                found = true;
            }
        }
        if (!found) {
            // Opened without the registry's lock: opening may wait for the driver.
            const auto stable = stableNames.find(node);
            QString uniqueID;
            if (stable != stableNames.end()) {
                uniqueID = stable->second;
            } else {
                // Without a stable link, the bus address names the camera.
                std::unique_ptr<V4L2DeviceIOPrivate> io = openV4L2DeviceNode(path, nullptr);
                v4l2_capability capability {};
                if (io && io->control(VIDIOC_QUERYCAP, &capability) == 0)
                    uniqueID = QStringLiteral("v4l2:%1").arg(
                        fixedText(capability.bus_info, sizeof capability.bus_info));
                if (uniqueID.size() <= 5)
                    uniqueID = QStringLiteral("v4l2:%1").arg(node);
            }
            known.deviceNumber = status.st_rdev;
            known.camera = makeWithOpener(uniqueID,
                                          [path](ErrorPtr *error) { return openV4L2DeviceNode(path, error); });
        }
        present.emplace(path, known);
        if (known.camera) {
            cameras.push_back(known.camera);
            listed.push_back(known.camera);
        }
    }

    std::vector<std::shared_ptr<V4L2CameraDevice>> gone;
    {
        std::lock_guard lock(registryMutex());
        std::map<QString, KnownNode> &registry = knownNodes();
        const QString prefix = directory.absolutePath() + QLatin1Char('/');
        for (auto it = registry.begin(); it != registry.end();) {
            if (it->first.startsWith(prefix) && !present.contains(it->first)) {
                if (it->second.camera)
                    gone.push_back(it->second.camera);
                it = registry.erase(it);
            } else {
                ++it;
            }
        }
        for (auto &[path, known] : present)
            registry[path] = known;
        if (stamp.valid)
            cachedListings()[folder] = CachedListing {stamp, std::move(listed)};
        else
            cachedListings().erase(folder);
    }
    for (const std::shared_ptr<V4L2CameraDevice> &camera : gone)
        camera->markDisconnected();
    return cameras;
}

} // namespace plat
