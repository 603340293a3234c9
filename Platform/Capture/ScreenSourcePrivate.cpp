#include "Platform/Capture/ScreenSourcePrivate.h"

#include "Platform/Capture/ScreenFrameScalerPrivate.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QtCore/QHash>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace plat {

namespace {

// The pacing and delivery every screen source shares; subclasses grab.
class ScreenSourceBasePrivate : public CaptureSourcePrivate
{
public:
    explicit ScreenSourceBasePrivate(std::shared_ptr<const CaptureScreenInput> input)
        : m_input(std::move(input))
    {}

    bool start(CaptureSourceSinkPrivate *sink, const CaptureSourceRequestPrivate &request, ErrorPtr *error) override
    {
        m_sink = sink;
        // Without a wish, the X server's own layout: no pass over the pixels.
        m_pixelFormat = request.pixelFormat != 0 ? request.pixelFormat : kPixelFormat32BGRX;
        if (!open(error))
            return false;
        if (realTime()) {
            m_stop = false;
            m_thread = std::thread([this] {
                pthread_setname_np(pthread_self(), "plat.screen");
                paceLoop();
            });
        }
        return true;
    }

    void stop() override
    {
        willStop();
        {
            std::lock_guard lock(m_paceMutex);
            m_stop = true;
        }
        m_paceWake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard grabLock(m_grabMutex);
        close();
        m_sink = nullptr;
    }

    // Grabs one frame stamped hostTime and hands it on; false when missed.
    bool grabOnce(std::uint64_t hostTime)
    {
        std::lock_guard grabLock(m_grabMutex);
        if (!m_sink)
            return false;
        const CaptureScreenInput::Settings settings = m_input->settings();
        PixelBufferPtr frame = grab(settings, hostTime);
        if (!frame) {
            m_sink->sourceDidMiss(hostTime);
            return false;
        }
        SampleBuffer::Timing timing;
        timing.presentationTimeStamp = captureHostTime(hostTime);
        timing.duration = settings.minFrameDuration;
        if (SampleBufferPtr sample = SampleBuffer::createForImageBuffer(std::move(frame), timing)) {
            m_sink->sourceDidCapture(sample);
            return true;
        }
        return false;
    }

protected:
    virtual bool open(ErrorPtr *error) = 0;
    virtual void close() = 0;
    virtual bool realTime() const { return true; }
    // On the grab thread before its first turn, under the grab lock.
    virtual void warmUp(const CaptureScreenInput::Settings &) {}
    // Before the grab thread ends (no lock of the source held).
    virtual void willStop() {}
    virtual PixelBufferPtr grab(const CaptureScreenInput::Settings &settings, std::uint64_t hostTime) = 0;

    std::uint32_t pixelFormat() const { return m_pixelFormat; }

private:
    void paceLoop()
    {
        {
            std::lock_guard grabLock(m_grabMutex);
            warmUp(m_input->settings());
        }
        HostClock::Ticks due = HostClock::now();
        std::unique_lock lock(m_paceMutex);
        while (!m_stop) {
            if (m_paceWake.wait_for(lock, std::chrono::nanoseconds(HostClock::ticksUntil(due)),
                                    [this] { return m_stop; }))
                break;
            lock.unlock();
            const HostClock::Ticks grabbedAt = HostClock::now();
            grabOnce(grabbedAt);
            const double interval = std::max(0.001, m_input->minFrameDuration().seconds());
            due += HostClock::fromSeconds(interval);
            const HostClock::Ticks now = HostClock::now();
            if (now > due) {
                // Behind by whole frames: those frames are missed, not grabbed
                // late. The frame whose time has come but not passed yet is
                // grabbed at once (late, never silently skipped).
                const HostClock::Ticks intervalTicks = HostClock::fromSeconds(interval);
                const HostClock::Ticks behind = (now - due) / intervalTicks;
                for (HostClock::Ticks i = 0; i < behind; ++i) {
                    std::lock_guard grabLock(m_grabMutex);
                    if (m_sink)
                        m_sink->sourceDidMiss(due + i * intervalTicks);
                }
                due += behind * intervalTicks;
            }
            lock.lock();
        }
    }

    const std::shared_ptr<const CaptureScreenInput> m_input;
    std::uint32_t m_pixelFormat = kPixelFormat32BGRX;

    std::mutex m_grabMutex; // held while a frame is grabbed and handed on
    CaptureSourceSinkPrivate *m_sink = nullptr; // guarded by m_grabMutex

    std::mutex m_paceMutex;
    std::condition_variable m_paceWake;
    bool m_stop = false; // guarded by m_paceMutex
    std::thread m_thread;
};

// --- the X server's root window -------------------------------------------------

class XShmScreenSourcePrivate final : public ScreenSourceBasePrivate
{
public:
    using ScreenSourceBasePrivate::ScreenSourceBasePrivate;
    ~XShmScreenSourcePrivate() override { stop(); }

protected:
    bool open(ErrorPtr *error) override
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return openFailed(error, QStringLiteral("Cannot connect to the X server."));
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return openFailed(error, QStringLiteral("The X server has no screen %1.").arg(screenNumber));
        m_root = screens.data->root;
        if (screens.data->root_depth != 24 && screens.data->root_depth != 32)
            return openFailed(error,
                              QStringLiteral("The screen's depth %1 is not supported.").arg(screens.data->root_depth));
        xcb_shm_query_version_reply_t *shm = xcb_shm_query_version_reply(m_connection,
                                                                         xcb_shm_query_version(m_connection), nullptr);
        if (!shm)
            return openFailed(error, QStringLiteral("The X server has no shared-memory extension."));
        m_canAttachFd = shm->major_version > 1 || (shm->major_version == 1 && shm->minor_version >= 2);
        std::free(shm);
        xcb_xfixes_query_version_reply_t *fixes = xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr);
        m_hasCursorImages = fixes && fixes->major_version >= 1;
        std::free(fixes);
        return true;
    }

    void close() override
    {
        if (m_connection) {
            for (auto &entry : m_pool.entries()) {
                if (entry.segment)
                    xcb_shm_detach(m_connection, entry.segment);
            }
            detachPrivateSegment();
            xcb_disconnect(m_connection);
        }
        m_pool = {};
        m_connection = nullptr;
    }

    // The first frames of a recording are each held on their way to the
    // movie (grabbed, converted, queued for the writer) while the next ones
    // are grabbed, so the pool first grows to a few buffers, and again while
    // the encoder starts (its threads then want more than two cores for a
    // few tenths of a second): to 12 or 13 at 60 frames a second. A new
    // buffer is dear the first time both this process and the X server
    // touch its pages (on a virtual machine 25 to 55 ms for a 1080p frame,
    // more than a turn at 60 frames a second, so the turn after it was
    // missed). So kLeastWarmBuffers are made and grabbed into before the
    // first turn, for at most kWarmUpSeconds (a large screen's first frame
    // is not held back longer); above kFastRate frames a second,
    // kWarmSeconds of frames (those beyond the least at most kWarmBytes in
    // all), for at most kFastWarmUpSeconds. The first frame waits for them:
    // at kFastRate and below, where the least have kept every frame, the
    // start is not held up longer. Making them while the first turns ran
    // was tried: on two cores the X server's first writes into them held the
    // grab up, and more turns were missed. Further buffers are made when
    // needed.
    static constexpr int kLeastWarmBuffers = 6;
    static constexpr double kFastRate = 30.5;
    static constexpr double kWarmSeconds = 0.25;
    static constexpr std::size_t kWarmBytes = std::size_t(128) << 20;
    static constexpr double kWarmUpSeconds = 0.3;
    static constexpr double kFastWarmUpSeconds = 0.6;

    void warmUp(const CaptureScreenInput::Settings &settings) override
    {
        const double rate = 1.0 / std::max(0.001, settings.minFrameDuration.seconds());
        const bool fast = rate > kFastRate;
        std::size_t buffers = std::size_t(kLeastWarmBuffers);
        if (fast)
            buffers = std::max(buffers, std::size_t(std::ceil(rate * kWarmSeconds)));
        std::vector<PixelBufferPtr> held;
        const HostClock::Ticks until = HostClock::now()
                                       + HostClock::fromSeconds(fast ? kFastWarmUpSeconds : kWarmUpSeconds);
        while (held.size() < buffers && HostClock::now() < until) {
            PixelBufferPtr frame = grab(settings, 0);
            if (!frame)
                break;
            if (fast && held.empty())
                buffers = std::max<std::size_t>(
                    kLeastWarmBuffers, std::min(buffers, kWarmBytes / std::max<std::size_t>(1, frame->dataSize())));
            held.push_back(std::move(frame));
        }
    }

    PixelBufferPtr grab(const CaptureScreenInput::Settings &settings, std::uint64_t) override
    {
        const ScreenPtr screen = ScreenList::shared().current()->screenWithID(settings.displayID);
        if (!screen)
            return nullptr;
        const ScreenCaptureGeometry geometry = ScreenCaptureGeometry::compute(
            screen->pixelBounds, screen->backingScaleFactor, settings.cropRect, settings.scaleFactor, pixelFormat());
        if (geometry.sourcePixels.isEmpty())
            return nullptr;
        const QSize sourceSize = geometry.sourcePixels.size();
        std::vector<std::uint32_t> dropped;
        ScreenFramePoolPrivate::Entry *entry = m_pool.take(geometry.outputSize, pixelFormat(), &dropped);
        for (std::uint32_t segment : dropped)
            xcb_shm_detach(m_connection, segment);
        if (!entry)
            return nullptr;
        const bool direct = m_canAttachFd
                            && (pixelFormat() == kPixelFormat32BGRX || pixelFormat() == kPixelFormat32BGRA)
                            && geometry.outputSize == sourceSize
                            && entry->buffer->bytesPerRow() == std::size_t(sourceSize.width()) * 4;
        if (direct)
            return grabDirect(*entry, geometry, settings.capturesCursor) ? entry->buffer : nullptr;
        if (!ensurePrivateSegment(std::size_t(sourceSize.width()) * std::size_t(sourceSize.height()) * 4))
            return nullptr;
        if (!getImage(m_privateSegment, geometry.sourcePixels))
            return nullptr;
        if (settings.capturesCursor)
            drawCursor(m_privateMemory, geometry.sourcePixels, sourceSize.width() * 4);
        if (!m_scaler.scale(m_privateMemory, sourceSize, sourceSize.width() * 4, *entry->buffer))
            return nullptr;
        return entry->buffer;
    }

private:
    bool openFailed(ErrorPtr *error, const QString &why)
    {
        close();
        return fail(error, Error::make(kCaptureErrorDomain, CaptureErrorCode::kScreenGrabFailed, why));
    }

    // The pixel buffer's own shared memory is the grab's target: no copy.
    bool grabDirect(ScreenFramePoolPrivate::Entry &entry, const ScreenCaptureGeometry &geometry, bool cursor)
    {
        if (entry.segment == 0) {
            const int fd = ::dup(entry.buffer->surfaceFileDescriptor());
            if (fd < 0)
                return false;
            const std::uint32_t segment = xcb_generate_id(m_connection);
            // xcb closes the descriptor once it is sent.
            if (xcb_generic_error_t *failure = xcb_request_check(
                    m_connection, xcb_shm_attach_fd_checked(m_connection, segment, fd, 0))) {
                std::free(failure);
                m_canAttachFd = false;
                return false;
            }
            entry.segment = segment;
        }
        if (!getImage(entry.segment, geometry.sourcePixels))
            return false;
        PixelBuffer &buffer = *entry.buffer;
        buffer.lockBaseAddress();
        std::uint8_t *pixels = buffer.baseAddress();
        const int bytesPerRow = int(buffer.bytesPerRow());
        if (cursor)
            drawCursor(pixels, geometry.sourcePixels, bytesPerRow);
        // The X server leaves the fourth byte undefined. A 'BGRX' frame says
        // so and goes on untouched; a 'BGRA' frame is made opaque. Rows are
        // packed (bytesPerRow is width x 4 here), so the frame is one run of
        // pixels, two at a time (the buffer's padding covers an odd end).
        if (buffer.pixelFormatType() == kPixelFormat32BGRA) {
            const std::size_t pairs = (std::size_t(buffer.width()) * std::size_t(buffer.height()) + 1) / 2;
            auto *words = reinterpret_cast<std::uint64_t *>(pixels);
            for (std::size_t i = 0; i < pairs; ++i)
                words[i] |= 0xFF000000FF000000ull;
        }
        buffer.unlockBaseAddress();
        return true;
    }

    bool getImage(std::uint32_t segment, const QRect &pixels)
    {
        xcb_generic_error_t *failure = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(
            m_connection,
            xcb_shm_get_image(m_connection, m_root, std::int16_t(pixels.x()), std::int16_t(pixels.y()),
                              std::uint16_t(pixels.width()), std::uint16_t(pixels.height()), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            &failure);
        std::free(failure);
        const bool ok = reply != nullptr;
        std::free(reply);
        return ok;
    }

    void drawCursor(std::uint8_t *image, const QRect &pixels, int bytesPerRow)
    {
        if (!m_hasCursorImages)
            return;
        xcb_xfixes_get_cursor_image_reply_t *cursor = xcb_xfixes_get_cursor_image_reply(
            m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr);
        if (!cursor)
            return;
        const std::uint32_t *argb = xcb_xfixes_get_cursor_image_cursor_image(cursor);
        compositeCursorImage(image, pixels.size(), bytesPerRow, argb, QSize(cursor->width, cursor->height),
                             cursor->x - cursor->xhot - pixels.x(), cursor->y - cursor->yhot - pixels.y());
        std::free(cursor);
    }

    bool ensurePrivateSegment(std::size_t bytes)
    {
        if (m_privateMemory && m_privateSize >= bytes)
            return true;
        detachPrivateSegment();
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void *memory = ::shmat(id, nullptr, 0);
        const std::uint32_t segment = xcb_generate_id(m_connection);
        xcb_generic_error_t *failure = memory == reinterpret_cast<void *>(-1)
                                           ? nullptr
                                           : xcb_request_check(
                                               m_connection,
                                               xcb_shm_attach_checked(m_connection, segment, std::uint32_t(id), 0));
        ::shmctl(id, IPC_RMID, nullptr); // gone once both sides detach
        if (memory == reinterpret_cast<void *>(-1))
            return false;
        if (failure) {
            std::free(failure);
            ::shmdt(memory);
            return false;
        }
        m_privateMemory = static_cast<std::uint8_t *>(memory);
        m_privateSize = bytes;
        m_privateSegment = segment;
        return true;
    }

    void detachPrivateSegment()
    {
        if (!m_privateMemory)
            return;
        xcb_shm_detach(m_connection, m_privateSegment);
        xcb_flush(m_connection);
        ::shmdt(m_privateMemory);
        m_privateMemory = nullptr;
        m_privateSize = 0;
        m_privateSegment = 0;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_canAttachFd = false;
    bool m_hasCursorImages = false;
    std::uint8_t *m_privateMemory = nullptr;
    std::size_t m_privateSize = 0;
    std::uint32_t m_privateSegment = 0;
    ScreenFramePoolPrivate m_pool;
    ScreenFrameScalerPrivate m_scaler;
};

// --- synthetic screens ---------------------------------------------------------------

class SyntheticScreenSourcePrivate;

std::mutex &syntheticScreenMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct SyntheticScreenTable
{
    QHash<DisplayID, SyntheticScreen> screens;
    std::vector<SyntheticScreenSourcePrivate *> running;
};

// Guarded by syntheticScreenMutex().
SyntheticScreenTable &syntheticScreens()
{
    static SyntheticScreenTable table;
    return table;
}

class SyntheticScreenSourcePrivate final : public ScreenSourceBasePrivate
{
public:
    SyntheticScreenSourcePrivate(std::shared_ptr<const CaptureScreenInput> input, SyntheticScreen screen)
        : ScreenSourceBasePrivate(std::move(input))
        , m_screen(screen)
    {}
    ~SyntheticScreenSourcePrivate() override { stop(); }

    DisplayID displayID() const { return m_screen.displayID; }

protected:
    bool open(ErrorPtr *) override
    {
        const QSize size = m_screen.pixelSize;
        m_picture.resize(std::size_t(size.width()) * std::size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                m_picture[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] = SyntheticScreen::pixelAt(x, y);
        }
        std::lock_guard lock(syntheticScreenMutex());
        syntheticScreens().running.push_back(this);
        return true;
    }

    void willStop() override
    {
        std::lock_guard lock(syntheticScreenMutex());
        std::erase(syntheticScreens().running, this);
    }

    void close() override {}

    bool realTime() const override { return m_screen.pacing == SyntheticCaptureDevice::Pacing::RealTime; }

    PixelBufferPtr grab(const CaptureScreenInput::Settings &settings, std::uint64_t) override
    {
        const QRect bounds(QPoint(0, 0), m_screen.pixelSize);
        const ScreenCaptureGeometry geometry = ScreenCaptureGeometry::compute(
            bounds, m_screen.backingScaleFactor, settings.cropRect, settings.scaleFactor, pixelFormat());
        if (geometry.sourcePixels.isEmpty())
            return nullptr;
        ScreenFramePoolPrivate::Entry *entry = m_pool.take(geometry.outputSize, pixelFormat(), nullptr);
        if (!entry)
            return nullptr;
        const int stride = m_screen.pixelSize.width() * 4;
        const auto *first = reinterpret_cast<const std::uint8_t *>(m_picture.data())
                            + std::size_t(geometry.sourcePixels.y()) * std::size_t(stride)
                            + std::size_t(geometry.sourcePixels.x()) * 4;
        if (!m_scaler.scale(first, geometry.sourcePixels.size(), stride, *entry->buffer))
            return nullptr;
        return entry->buffer;
    }

private:
    const SyntheticScreen m_screen;
    std::vector<std::uint32_t> m_picture;
    ScreenFramePoolPrivate m_pool;
    ScreenFrameScalerPrivate m_scaler;
};

} // namespace

std::uint32_t SyntheticScreen::pixelAt(int x, int y)
{
    return 0xFF000040u | (std::uint32_t((x / 8) & 0xFF) << 16) | (std::uint32_t((y / 8) & 0xFF) << 8);
}

void SyntheticScreen::registerScreen(const SyntheticScreen &screen)
{
    std::lock_guard lock(syntheticScreenMutex());
    syntheticScreens().screens.insert(screen.displayID, screen);
}

void SyntheticScreen::unregisterScreen(DisplayID displayID)
{
    std::lock_guard lock(syntheticScreenMutex());
    syntheticScreens().screens.remove(displayID);
}

bool SyntheticScreen::findScreen(DisplayID displayID, SyntheticScreen *screen)
{
    std::lock_guard lock(syntheticScreenMutex());
    const auto it = syntheticScreens().screens.constFind(displayID);
    if (it == syntheticScreens().screens.constEnd())
        return false;
    if (screen)
        *screen = it.value();
    return true;
}

int SyntheticScreen::emitNext(DisplayID displayID, std::uint64_t hostTime)
{
    // The table's lock is held while grabbing: a stopping source leaves the
    // table first (taking this lock), so it cannot go away mid-grab. Lock
    // order: the table, then a source's grab mutex.
    std::lock_guard lock(syntheticScreenMutex());
    int grabbed = 0;
    for (SyntheticScreenSourcePrivate *source : syntheticScreens().running) {
        if (source->displayID() == displayID)
            grabbed += source->grabOnce(hostTime) ? 1 : 0;
    }
    return grabbed;
}

std::unique_ptr<CaptureSourcePrivate> makeScreenSource(std::shared_ptr<const CaptureScreenInput> input, ErrorPtr *error)
{
    SyntheticScreen synthetic;
    if (SyntheticScreen::findScreen(input->displayID(), &synthetic))
        return std::make_unique<SyntheticScreenSourcePrivate>(std::move(input), synthetic);
    const bool known = ScreenList::shared().current()->screenWithID(input->displayID()) != nullptr;
    if (!known) {
        fail(error,
             Error::make(kCaptureErrorDomain, CaptureErrorCode::kNoScreen,
                         QStringLiteral("There is no screen with the display identifier %1.").arg(input->displayID())));
        return nullptr;
    }
    return std::make_unique<XShmScreenSourcePrivate>(std::move(input));
}

} // namespace plat
