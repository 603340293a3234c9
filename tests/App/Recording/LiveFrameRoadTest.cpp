// The live frame road on the test X server (Xvfb, Mesa): a display preset's
// live scene draws the captured screen, the drawing timer renders it, and each
// redraw of a recording is read back, stamped with the captured time it
// composed and written as track "screen". The movie is decoded again: its
// size, its frames and their times, and known pictures drawn on the X display
// (a red block and a dark grey one, which keeps its level in the movie).
#include "Preferences/VortiqKelvanePreferences.h"
#include "Presets/Preset.h"
#include "Recording/RecordingController.h"
#include "Recording/RecordingSceneAndProject.h"
#include "Recording/RecordingSessionSetup.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "QLXSharedEditing/Source/OSG/OSGHostView.h"
#include "QLXSharedEditing/Source/OSG/OSGProjectScene.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGRealtimeScreenMediaItem.h"

#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/HostClock.h"

#include "tests/Platform/Media/MovieProbe.h"
#include "tests/support/VkTest.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <future>

namespace {

// The X display's area that is recorded (X pixels, top-left origin) and a
// red and a dark grey block drawn inside it.
const QRect kFrameRoadArea(0, 0, 320, 240);
const QRect kFrameRoadBlock(60, 50, 120, 90);
const QRect kFrameRoadGreyBlock(200, 150, 80, 60);
constexpr int kFrameRoadGrey = 31;

// A window that paints one colour, placed exactly (there is no window manager).
class FrameRoadBlock : public QWidget
{
public:
    FrameRoadBlock(const QRect &place, const QColor &colour)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
        , m_colour(colour)
    {
        setGeometry(place);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The RGB colour at (x, y) of the decoded frame nearest to `seconds`.
QColor frameRoadPixelAt(const QString &path, double seconds, QPoint at)
{
    QColor colour;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return colour;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return colour;
    }
    AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVFrame *chosen = av_frame_alloc();
    bool have = false;
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const double t = frame->best_effort_timestamp * av_q2d(stream->time_base);
            if (!have || t <= seconds) {
                av_frame_unref(chosen);
                av_frame_move_ref(chosen, frame);
                have = true;
            } else {
                av_frame_unref(frame);
            }
        }
    };
    if (avcodec_open2(decoder, codec, nullptr) == 0) {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index)
                avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            take();
        }
        avcodec_send_packet(decoder, nullptr);
        take();
    }
    if (have && at.x() < chosen->width && at.y() < chosen->height) {
        SwsContext *toRgb = sws_getContext(chosen->width, chosen->height, AVPixelFormat(chosen->format), chosen->width,
                                           chosen->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(std::size_t(chosen->width) * std::size_t(chosen->height) * 3);
        std::uint8_t *target[4] = {rgb.data()};
        const int strides[4] = {chosen->width * 3};
        sws_scale(toRgb, chosen->data, chosen->linesize, 0, chosen->height, target, strides);
        sws_freeContext(toRgb);
        const std::uint8_t *p = rgb.data() + (std::size_t(at.y()) * std::size_t(chosen->width) + at.x()) * 3;
        colour = QColor(p[0], p[1], p[2]);
    }
    av_frame_free(&chosen);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return colour;
}

TEST(LiveFrameRoad, ARecordingWritesTheComposedScreenAsTrackScreenWithTheTimesItComposed)
{
    ASSERT_TRUE(QLXAVRecorderServices::installed().makeRecorder) << "the movie writer installs its services on load";
    OSGHostView::registerSceneViewInterface();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("live.mov"));

    // The test server has no power manager: the alert that the display
    // cannot be kept awake is answered, as a user would.
    QTimer answerAlerts;
    QObject::connect(&answerAlerts, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    answerAlerts.start(100);

    FrameRoadBlock block(kFrameRoadBlock, QColor(230, 20, 20));
    block.show();
    FrameRoadBlock greyBlock(kFrameRoadGreyBlock, QColor(kFrameRoadGrey, kFrameRoadGrey, kFrameRoadGrey));
    greyBlock.show();
    vktest::spinEventLoop(300);

    const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen();
    ASSERT_TRUE(screen) << "the test X server has a screen";
    auto preset = Preset::initWithName(QStringLiteral("Frame road"));
    preset->setCaptureFromDisplay(true);
    preset->setSelectedScreen(screen);
    // Desktop points count from the bottom of the screen.
    preset->setSelectedArea(QRectF(kFrameRoadArea.x(), screen->frame.height() - kFrameRoadArea.bottom() - 1,
                                   kFrameRoadArea.width(), kFrameRoadArea.height()));
    preset->setRecordAudioInputDevice(false);
    preset->setRecordApplicationAudio(false);
    preset->setRecordCamera(false);

    const auto controller = RecordingController::create(false);
    ASSERT_TRUE(controller);
    controller->setRecordingPreset(preset);
    const auto capture = controller->qlxCaptureImpl();
    ASSERT_TRUE(capture);
    capture->setSampleBufferSyphon(controller->sampleBufferProcessingSyphon());
    RecordingSessionSetup::applyStartSettings(*capture, *preset);
    std::promise<std::pair<bool, plat::ErrorPtr>> screenSet;
    RecordingSessionSetup::setRecordingSessionScreenForPreset(capture, preset, true,
                                                              VortiqKelvanePreferences::defaultController(),
                                                              [&](bool ok, const plat::ErrorPtr &error) {
                                                                  screenSet.set_value({ok, error});
                                                              });
    auto screenFuture = screenSet.get_future();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return screenFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const auto [screenOk, screenError] = screenFuture.get();
    ASSERT_TRUE(screenOk) << (screenError ? screenError->description().toStdString() : "");

    plat::ErrorPtr error;
    auto live = RecordingSceneAndProject::recordingSceneWith(preset, true, &error);
    ASSERT_TRUE(live) << (error ? error->description().toStdString() : "");
    controller->setRecordingSceneAndProject(live);
    live->setFeedback(controller->liveSceneFeedback());
    ASSERT_TRUE(live->isSceneOffline());

    // Before the recording: pictures are drawn, nothing is written.
    controller->setupDrawingTimer(true);
    vktest::spinEventLoop(500);
    EXPECT_EQ(controller->composedFramesWritten(), 0u) << "no recording runs yet";

    auto started = std::make_shared<std::promise<std::pair<bool, plat::ErrorPtr>>>();
    ASSERT_TRUE(capture->startRecordingToURL(QUrl::fromLocalFile(path), QString(),
                                             [started](bool ok, plat::ErrorPtr startError) {
                                                 started->set_value({ok, startError});
                                             }));
    auto startFuture = started->get_future();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return startFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000))
        << "the recording never started";
    const auto [ok, startError] = startFuture.get();
    ASSERT_TRUE(ok) << (startError ? startError->description().toStdString() : "");
    controller->setRecordingStartTimeInHostTime(controller->getCurrentCMTime());
    controller->setRecordingStatus(RecordingController::kRecordingStatusStarted);

    vktest::spinEventLoop(2500);
    const auto screenItem = live->screenMediaItem();
    ASSERT_TRUE(screenItem) << "the live screen item paints the captured screen";
    const auto painted = screenItem->bufferToBePainted();
    ASSERT_TRUE(painted) << "captured pictures reach the live screen item";
    // The test server publishes no profile: its sRGB goes into the movie
    // unchanged, so the screen is drawn without the colour table.
    EXPECT_NE(screenItem->visibleObject()->getStateSet()->getDefinePair(BaseOSGMediaItem::kWithoutColourTableDefine),
              nullptr);
    controller->drawFrame(true);
    controller->setRecordingStatus(RecordingController::kRecordingStatusIdle);
    if (const auto &timer = controller->drawingTimer())
        timer->cleanUp();
    controller->setDrawingTimer(nullptr);
    EXPECT_TRUE(controller->canSendFramesToEncoder()) << "the read-back was primed during the recording";
    EXPECT_GT(controller->composedFramesWritten(), 20u);

    std::atomic<bool> stopped {false};
    capture->stopRecordingWhenDoneCall([&](bool, plat::ErrorPtr) { stopped = true; });
    ASSERT_TRUE(vktest::waitUntil([&] { return stopped.load(); }, 30000));
    controller->setRecordingSceneAndProject(nullptr);

    const auto movie = movieprobe::probeMovie(path);
    ASSERT_TRUE(movie.opened);
    const auto *track = movie.track(kTrackNameScreenInput);
    ASSERT_TRUE(track) << "the composed picture is the movie's track \"screen\"";
    EXPECT_TRUE(track->isVideo);
    EXPECT_EQ(track->width, kFrameRoadArea.width());
    EXPECT_EQ(track->height, kFrameRoadArea.height());
    EXPECT_GE(track->decodedFrames, 20);
    EXPECT_EQ(track->decodedFrames, track->packetCount);
    ASSERT_GE(track->packetTimes.size(), 2u);
    std::vector<double> times = track->packetTimes;
    std::sort(times.begin(), times.end());
    EXPECT_NEAR(times.front(), 0.0, 1e-3) << "the first picture opens the movie";
    EXPECT_GT(times.back(), 1.5) << "pictures span the recording";
    EXPECT_LT(times.back(), 4.0);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]) << "no picture repeats a time, at " << i;

    // The red block shows where it lies on the display, the rest does not.
    const QPoint inside = kFrameRoadBlock.center() - kFrameRoadArea.topLeft();
    const QColor red = frameRoadPixelAt(path, times.back(), inside);
    ASSERT_TRUE(red.isValid());
    EXPECT_GT(red.red(), 180) << red.name().toStdString();
    EXPECT_LT(red.green(), 70) << red.name().toStdString();
    EXPECT_LT(red.blue(), 70) << red.name().toStdString();
    const QColor outside = frameRoadPixelAt(path, times.back(), QPoint(290, 220));
    EXPECT_FALSE(outside.red() > 180 && outside.green() < 70) << "only the block is red";
    // The screen's tones stay as they were: the movie shows the dark grey
    // at its level, as any player shows the movie (a camera's curve made it 17).
    const QColor grey = frameRoadPixelAt(path, times.back(), kFrameRoadGreyBlock.center() - kFrameRoadArea.topLeft());
    ASSERT_TRUE(grey.isValid());
    for (const int channel : {grey.red(), grey.green(), grey.blue()})
        EXPECT_NEAR(channel, kFrameRoadGrey, 3) << grey.name().toStdString();
}

} // namespace
