// The screen input against the test X server: a known picture drawn in a
// window over the whole screen comes back pixel-exact, cropped and at half
// size, and the cursor is drawn into the frame only when asked.
#include "Platform/Capture/CaptureMovieFileOutput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Display/ScreenList.h"
#include "tests/Platform/Capture/CaptureTestSupport.h"
#include "tests/support/VkTest.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <future>

#include <cstdlib>
#include <mutex>
#include <vector>

using namespace plat;
using capturetest::RecordingDelegate;

namespace {

// A window over the whole root showing SyntheticScreen's picture, with
// `fourthByte` in the fourth byte of every word put to the server.
class PatternWindow
{
public:
    explicit PatternWindow(std::uint8_t fourthByte = 0xFF)
        : m_fourthByte(fourthByte)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {1}; // override redirect: no manager moves it
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, m_width, m_height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        sync();
        draw(screen->root_depth);
        sync();
    }
    ~PatternWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        sync();
        xcb_disconnect(m_connection);
    }
    void warpPointer(int x, int y)
    {
        xcb_warp_pointer(m_connection, XCB_NONE, m_window, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
        sync();
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }
    void draw(std::uint8_t depth)
    {
        const int rowsPerRequest = 16;
        std::vector<std::uint32_t> strip(std::size_t(m_width) * rowsPerRequest);
        for (int top = 0; top < m_height; top += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, m_height - top);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < m_width; ++x)
                    strip[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] =
                        (SyntheticScreen::pixelAt(x, top + y) & 0xFFFFFFu) | (std::uint32_t(m_fourthByte) << 24);
            xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, std::uint16_t(m_width),
                          std::uint16_t(rows), 0, std::int16_t(top), 0, depth, std::uint32_t(rows * m_width * 4),
                          reinterpret_cast<const std::uint8_t *>(strip.data()));
        }
    }

    const std::uint8_t m_fourthByte;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    int m_width = 0;
    int m_height = 0;
};

std::uint32_t screenPixel(const PixelBuffer &buffer, int x, int y)
{
    return reinterpret_cast<const std::uint32_t *>(buffer.baseAddress() + std::size_t(y) * buffer.bytesPerRow())[x];
}

struct ScreenRig
{
    CaptureSessionPtr session = CaptureSession::create();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CaptureVideoDataOutput> output = std::make_shared<CaptureVideoDataOutput>();
    CaptureScreenInputPtr input;

    explicit ScreenRig(DisplayID display)
    {
        output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(QStringLiteral("capture.test.screen")));
        session->addOutput(output);
        input = CaptureScreenInput::screenInputWithDisplayID(display);
    }
    ~ScreenRig() { session->stopRunning(); }

    // The next frame grabbed after now.
    SampleBufferPtr nextFrame()
    {
        const std::size_t have = delegate->sampleCount();
        if (!delegate->waitForSamples(have + 2))
            return nullptr;
        return delegate->takeSamples().back();
    }
    // The first frame of that size delivered after now. Frames grabbed
    // before a change of size may still be on their way to the delegate (a
    // busy machine delivers them late), so the next frame may not have it.
    SampleBufferPtr nextFrameOfSize(QSize size)
    {
        std::size_t seen = delegate->sampleCount();
        for (int i = 0; i < 60 && delegate->waitForSamples(seen + 1); ++i) {
            const auto samples = delegate->takeSamples();
            for (; seen < samples.size(); ++seen) {
                const PixelBufferPtr &image = samples[seen]->imageBuffer();
                if (image && QSize(image->width(), image->height()) == size)
                    return samples[seen];
            }
        }
        return nullptr;
    }
};

} // namespace

TEST(CaptureScreenX11, CropAndHalfScaleComeBackPixelExact)
{
    VK_REQUIRE_DISPLAY();
    PatternWindow window;
    const auto screens = ScreenList::shared().refresh()->screens();
    ASSERT_FALSE(screens.empty());
    const ScreenPtr screen = screens.front();
    ScreenRig rig(screen->displayID);
    ASSERT_TRUE(rig.input);
    rig.input->setCapturesCursor(false);
    rig.input->setMinFrameDuration(MediaTime::make(1, 60));
    // Display points, bottom-left origin: root rows (1080 - 200 - 320) = 560 ... 879.
    const QRectF crop(96, 200, 512, 320);
    rig.input->setCropRect(crop);
    rig.session->addInput(rig.input);
    ASSERT_TRUE(rig.session->startRunning());

    const int top = screen->pixelBounds.height() - 200 - 320;
    SampleBufferPtr frame = rig.nextFrame();
    ASSERT_TRUE(frame);
    const PixelBufferPtr &full = frame->imageBuffer();
    ASSERT_EQ(QSize(full->width(), full->height()), QSize(512, 320));
    EXPECT_TRUE(full->isSurfaceBacked());
    full->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    int wrong = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 512; ++x)
            wrong += screenPixel(*full, x, y) != SyntheticScreen::pixelAt(96 + x, top + y);
    full->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    EXPECT_EQ(wrong, 0);

    ASSERT_TRUE(rig.input->setScaleFactor(0.5));
    frame = rig.nextFrameOfSize(QSize(256, 160));
    ASSERT_TRUE(frame) << "a frame at half size";
    const PixelBufferPtr &half = frame->imageBuffer();
    ASSERT_EQ(QSize(half->width(), half->height()), QSize(256, 160));
    half->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    for (int y = 1; y < 160; y += 4)
        for (int x = 1; x < 256; x += 4)
            EXPECT_EQ(screenPixel(*half, x, y), SyntheticScreen::pixelAt(96 + 2 * x + 1, top + 2 * y + 1))
                << x << "," << y;
    half->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);

    // Frames are stamped on the host clock when grabbed, paced by the frame
    // duration: each grab has a time slot of its own and starts at or after
    // it. A grab woken late by a busy machine may come closer than a period
    // to the next one, on time, but there are never more grabs than periods.
    const auto frames = rig.delegate->takeSamples();
    ASSERT_GE(frames.size(), 2u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i]->presentationTimeStamp(), frames[i - 1]->presentationTimeStamp());
    const double span = (frames.back()->presentationTimeStamp() - frames.front()->presentationTimeStamp()).seconds();
    EXPECT_LE(double(frames.size() - 1), span * 60 + 1) << frames.size() << " frames in " << span << " s";
}

TEST(CaptureScreenX11, CursorIsCompositedOnlyWhenAsked)
{
    VK_REQUIRE_DISPLAY();
    PatternWindow window;
    window.warpPointer(300, 200);
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    ScreenRig rig(screen->displayID);
    rig.input->setCropRect(
        QRectF(256, screen->pixelBounds.height() - 264.0, 128, 128)); // root 256 ... 383, 136 ... 263
    rig.input->setCapturesCursor(false);
    rig.session->addInput(rig.input);
    ASSERT_TRUE(rig.session->startRunning());

    const auto differing = [&](const SampleBufferPtr &frame) {
        const PixelBufferPtr &image = frame->imageBuffer();
        image->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        int count = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                count += screenPixel(*image, x, y) != SyntheticScreen::pixelAt(256 + x, 136 + y);
        image->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        return count;
    };
    SampleBufferPtr frame = rig.nextFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(differing(frame), 0);
    rig.input->setCapturesCursor(true);
    frame = rig.nextFrame();
    ASSERT_TRUE(frame);
    EXPECT_GT(differing(frame), 10) << "the cursor's pixels near (300, 200)";
}

namespace {

// The words the X server itself answers for a rectangle of the root.
std::vector<std::uint32_t> rootWordsFromServer(const QRect &rect)
{
    std::vector<std::uint32_t> words;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        nullptr);
    if (reply && xcb_get_image_data_length(reply) == rect.width() * rect.height() * 4) {
        const auto *data = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply));
        words.assign(data, data + std::size_t(rect.width()) * std::size_t(rect.height()));
    }
    std::free(reply);
    xcb_disconnect(connection);
    return words;
}

} // namespace

// 'BGRX' frames are the X server's words as they are (its fourth byte
// included); 'BGRA' frames are the same colours made opaque.
TEST(CaptureScreenX11, BgrxFramesAreTheServersWordsAndBgraFramesAreOpaque)
{
    VK_REQUIRE_DISPLAY();
    PatternWindow window(0x00); // a fourth byte that is not opaque
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    const QRect root(320, 200, 384, 256);
    const std::vector<std::uint32_t> server = rootWordsFromServer(root);
    ASSERT_EQ(server.size(), std::size_t(root.width()) * std::size_t(root.height()));
    // The server keeps that byte, so an untouched frame differs from an opaque one.
    EXPECT_NE(server.front() >> 24, 0xFFu);
    const std::uint32_t formats[] = {kPixelFormat32BGRX, kPixelFormat32BGRA};
    for (const std::uint32_t format : formats) {
        SCOPED_TRACE(PixelBuffer::pixelFormatName(format).toStdString());
        ScreenRig rig(screen->displayID);
        ASSERT_TRUE(rig.output->setPixelFormat(format));
        rig.input->setCapturesCursor(false);
        rig.input->setCropRect(
            QRectF(root.x(), screen->pixelBounds.height() - root.bottom() - 1.0, root.width(), root.height()));
        rig.session->addInput(rig.input);
        ASSERT_TRUE(rig.session->startRunning());
        const SampleBufferPtr frame = rig.nextFrame();
        ASSERT_TRUE(frame);
        const PixelBufferPtr &image = frame->imageBuffer();
        EXPECT_EQ(image->pixelFormatType(), format);
        ASSERT_EQ(QSize(image->width(), image->height()), root.size());
        image->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        int wrongColour = 0;
        int wrongFourth = 0;
        for (int y = 0; y < root.height(); ++y) {
            for (int x = 0; x < root.width(); ++x) {
                const std::uint32_t got = screenPixel(*image, x, y);
                const std::uint32_t want = server[std::size_t(y) * std::size_t(root.width()) + std::size_t(x)];
                wrongColour += (got & 0xFFFFFFu) != (SyntheticScreen::pixelAt(root.x() + x, root.y() + y) & 0xFFFFFFu);
                wrongFourth += format == kPixelFormat32BGRX ? (got >> 24) != (want >> 24) : (got >> 24) != 0xFFu;
            }
        }
        image->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
        EXPECT_EQ(wrongColour, 0);
        EXPECT_EQ(wrongFourth, 0);
    }
}

namespace {

// Hears the end of a movie-file recording.
class ScreenMovieFinished final : public CaptureFileOutputRecordingDelegate
{
public:
    void captureOutputDidFinishRecording(CaptureMovieFileOutput &, const QString &,
                                         const std::vector<CaptureConnectionPtr> &, const ErrorPtr &error) override
    {
        m_done.set_value(error);
    }
    std::future<ErrorPtr> result() { return m_done.get_future(); }

private:
    std::promise<ErrorPtr> m_done;
};

// Counts the frames an output hands on and keeps none (the grab's frame
// pool is small).
class ScreenMovieFrameCounter final : public CaptureOutputDelegate
{
public:
    void captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &sample,
                                            CaptureConnection &) override
    {
        const PixelBufferPtr &image = sample->imageBuffer();
        lastFormat = image ? image->pixelFormatType() : 0;
        ++count;
    }
    std::atomic<int> count {0};
    std::atomic<std::uint32_t> lastFormat {0};
};

// The last picture of the movie's first track as packed B, G, R bytes of
// `size`; empty on failure.
std::vector<std::uint8_t> screenMovieLastPicture(const QString &path, QSize size)
{
    std::vector<std::uint8_t> pixels;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return pixels;
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *decodedFrame = av_frame_alloc();
    AVFrame *frame = av_frame_alloc(); // the last picture decoded
    bool decoded = false;
    if (stream >= 0) {
        const AVCodec *codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
        if (avcodec_open2(decoder, codec, nullptr) == 0) {
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream)
                    avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(decoder, decodedFrame) == 0) {
                    av_frame_unref(frame);
                    av_frame_move_ref(frame, decodedFrame);
                    decoded = true;
                }
            }
            avcodec_send_packet(decoder, nullptr);
            while (avcodec_receive_frame(decoder, decodedFrame) == 0) {
                av_frame_unref(frame);
                av_frame_move_ref(frame, decodedFrame);
                decoded = true;
            }
        }
    }
    if (decoded && frame->width == size.width() && frame->height == size.height()) {
        SwsContext *toBgr = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        // The writer tags the screen's track Rec. 709.
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(toBgr, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        pixels.resize(std::size_t(size.width()) * std::size_t(size.height()) * 3);
        std::uint8_t *target[4] = {pixels.data()};
        const int targetStrides[4] = {size.width() * 3};
        sws_scale(toBgr, frame->data, frame->linesize, 0, frame->height, target, targetStrides);
        sws_freeContext(toBgr);
    }
    av_frame_free(&frame);
    av_frame_free(&decodedFrame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return pixels;
}

} // namespace

// The screen recorded into a movie: the grab hands the encoder BGRX frames
// (the X server's fourth byte not opaque), and the decoded movie shows the
// screen's colours.
TEST(CaptureScreenX11, RecordedBgrxScreenDecodesToItsColours)
{
    VK_REQUIRE_DISPLAY();
    PatternWindow window(0x00);
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    const QRect root(640, 320, 320, 240);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("screen.mov"));

    auto session = CaptureSession::create();
    auto movie = CaptureMovieFileOutput::create();
    auto frames = std::make_shared<ScreenMovieFrameCounter>();
    movie->setSampleBufferDelegate(frames, DispatchQueue::createSerial(QStringLiteral("capture.test.screenmovie")));
    auto input = CaptureScreenInput::screenInputWithDisplayID(screen->displayID);
    ASSERT_TRUE(input);
    input->setCapturesCursor(false);
    input->setCropRect(
        QRectF(root.x(), screen->pixelBounds.height() - root.bottom() - 1.0, root.width(), root.height()));
    ASSERT_TRUE(session->addInput(input));
    ASSERT_TRUE(session->addOutput(movie));
    ASSERT_TRUE(session->startRunning());
    auto finished = std::make_shared<ScreenMovieFinished>();
    std::future<ErrorPtr> result = finished->result();
    movie->startRecording(path, finished);
    ASSERT_TRUE(vktest::waitUntil([&] { return frames->count.load() >= 20; }, 20000))
        << "frames reach the movie output";
    movie->stopRecording();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    session->stopRunning();
    const ErrorPtr error = result.get();
    ASSERT_FALSE(error) << error->description().toStdString();
    EXPECT_EQ(frames->lastFormat.load(), kPixelFormat32BGRX);

    const std::vector<std::uint8_t> picture = screenMovieLastPicture(path, root.size());
    ASSERT_FALSE(picture.empty()) << "the movie decodes to a picture of the grabbed size";
    // The pattern changes every 8 pixels; compare the middles of its cells.
    int wrong = 0;
    int compared = 0;
    for (int y = 4; y < root.height(); y += 16) {
        for (int x = 4; x < root.width(); x += 16) {
            const std::uint32_t want = SyntheticScreen::pixelAt(root.x() + x, root.y() + y);
            const std::uint8_t *got = picture.data()
                                      + (std::size_t(y) * std::size_t(root.width()) + std::size_t(x)) * 3;
            for (int c = 0; c < 3; ++c)
                wrong += std::abs(int(got[c]) - int((want >> (8 * c)) & 0xFF)) > 12;
            ++compared;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << compared << " cells";
}

TEST(CaptureScreenX11, FourTwoZeroFramesOfTheWholeScreen)
{
    VK_REQUIRE_DISPLAY();
    PatternWindow window;
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    ScreenRig rig(screen->displayID);
    ASSERT_TRUE(rig.output->setPixelFormat(kPixelFormat420YpCbCr8BiPlanarVideoRange));
    rig.input->setCapturesCursor(false);
    rig.session->addInput(rig.input);
    ASSERT_TRUE(rig.session->startRunning());
    const SampleBufferPtr frame = rig.nextFrame();
    ASSERT_TRUE(frame);
    const PixelBufferPtr &image = frame->imageBuffer();
    EXPECT_EQ(image->pixelFormatType(), kPixelFormat420YpCbCr8BiPlanarVideoRange);
    EXPECT_EQ(QSize(image->width(), image->height()), screen->pixelBounds.size());
    // Back to BGRA: the picture survives the round trip within the rounding of 4:2:0.
    const PixelBufferPtr back = image->copyConverted(kPixelFormat32BGRA);
    ASSERT_TRUE(back);
    back->lockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    const std::uint32_t got = screenPixel(*back, 4 + 8 * 20, 4 + 8 * 10);
    const std::uint32_t want = SyntheticScreen::pixelAt(4 + 8 * 20, 4 + 8 * 10);
    back->unlockBaseAddress(PixelBuffer::LockFlags::ReadOnly);
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 4) << shift;
}

namespace {

// Remembers when each turn a screen input reported missed was due.
struct MissRecordingDelegate : CaptureOutputDelegate
{
    std::mutex mutex;
    std::vector<double> missed;
    void captureOutputDidDropSampleBuffer(CaptureOutput &, const SampleBufferPtr &sample, std::uint64_t hostTime,
                                          CaptureConnection &) override
    {
        std::lock_guard lock(mutex);
        missed.push_back(sample ? sample->presentationTimeStamp().seconds() : double(hostTime) / 1e9);
    }
};

// A running session grabbing the whole first screen `rate` times a second
// for the delegate (late frames wait, none is discarded); null if it did not
// start.
CaptureSessionPtr startWholeScreenGrab(int rate, const std::shared_ptr<CaptureOutputDelegate> &delegate,
                                       const QString &queueLabel)
{
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    auto session = CaptureSession::create();
    auto output = std::make_shared<CaptureVideoDataOutput>();
    output->setAlwaysDiscardsLateVideoFrames(false);
    output->setSampleBufferDelegate(delegate, DispatchQueue::createSerial(queueLabel));
    session->addOutput(output);
    auto input = CaptureScreenInput::screenInputWithDisplayID(screen->displayID);
    if (!input)
        return nullptr;
    input->setMinFrameDuration(MediaTime::make(1, rate));
    session->addInput(input);
    return session->startRunning() ? session : nullptr;
}

} // namespace

// Every frame slot of a running screen input is accounted for: a frame is
// delivered, or reported missed, also when grabs fall a little behind.
TEST(CaptureScreenX11, EveryFrameSlotIsDeliveredOrReported)
{
    VK_REQUIRE_DISPLAY();
    constexpr int kRate = 1000; // faster than full-screen grabs: every grab comes late
    // Counts and lets the frames go (the grabber's pool is small).
    struct CountingDelegate : MissRecordingDelegate
    {
        double first = -1;
        double last = -1;
        int delivered = 0;
        void captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &sample,
                                                CaptureConnection &) override
        {
            std::lock_guard lock(mutex);
            const double at = sample->presentationTimeStamp().seconds();
            if (first < 0)
                first = at;
            last = at;
            ++delivered;
        }
    };
    auto counter = std::make_shared<CountingDelegate>();
    const CaptureSessionPtr session = startWholeScreenGrab(kRate, counter, QStringLiteral("capture.test.slots"));
    ASSERT_TRUE(session);
    vktest::spinEventLoop(2000);
    session->stopRunning();
    vktest::spinEventLoop(200); // what was queued to the delegate arrives
    std::lock_guard lock(counter->mutex);
    ASSERT_GE(counter->delivered, 10);
    std::size_t reported = 0;
    for (double at : counter->missed)
        if (at > counter->first && at < counter->last)
            ++reported;
    const double frameSlots = (counter->last - counter->first) * kRate + 1;
    EXPECT_NEAR(double(counter->delivered) + double(reported), frameSlots, frameSlots * 0.02 + 2)
        << counter->delivered << " delivered, " << reported << " reported missing over "
        << (counter->last - counter->first) << " s";
}

// The first frames of a recording are held on their way to the movie while
// the next ones are grabbed, so the grabber needs several buffers at once
// from its first turn on: while the encoder starts, about a fifth of a
// second of frames. Buffers made during those turns cost more than a turn
// at 60 a second where first touching memory is dear (a virtual machine),
// and a turn was missed for each: at 60 a second with the first ten frames
// held, none of the first half second's turns is missed.
TEST(CaptureScreenX11, TheFirstHeldFramesCostNoTurnAtSixtyASecond)
{
    VK_REQUIRE_DISPLAY();
    constexpr int kRate = 60;
    constexpr std::size_t kHeld = 10;
    struct HoldingDelegate : MissRecordingDelegate
    {
        std::vector<SampleBufferPtr> held;
        double first = -1;
        int delivered = 0;
        void captureOutputDidOutputSampleBuffer(CaptureOutput &, const SampleBufferPtr &sample,
                                                CaptureConnection &) override
        {
            std::lock_guard lock(mutex);
            if (first < 0)
                first = sample->presentationTimeStamp().seconds();
            ++delivered;
            if (held.size() < kHeld)
                held.push_back(sample);
        }
    };
    const ScreenPtr screen = ScreenList::shared().refresh()->screens().front();
    ASSERT_GE(screen->pixelBounds.width() * screen->pixelBounds.height(), 1920 * 1080);
    auto holder = std::make_shared<HoldingDelegate>();
    const CaptureSessionPtr session = startWholeScreenGrab(kRate, holder, QStringLiteral("capture.test.held"));
    ASSERT_TRUE(session);
    ASSERT_TRUE(vktest::waitUntil([&] {
        std::lock_guard lock(holder->mutex);
        return holder->first >= 0;
    }));
    vktest::spinEventLoop(600);
    session->stopRunning();
    vktest::spinEventLoop(200);
    std::lock_guard lock(holder->mutex);
    EXPECT_EQ(holder->held.size(), kHeld);
    EXPECT_GE(holder->delivered, kRate / 2);
    std::vector<double> early;
    for (double at : holder->missed)
        if (at >= holder->first && at < holder->first + 0.5)
            early.push_back(at - holder->first);
    EXPECT_TRUE(early.empty()) << early.size() << " turns missed, the first " << early.front() << " s in";
}
