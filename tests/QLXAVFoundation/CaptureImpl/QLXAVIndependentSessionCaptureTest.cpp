// Independent-session capture: one movie per named session with inputs,
// through movie-file recorders that keep what they are told.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVIndependentSessionCapture.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVFoundationSession.h"

#include "Platform/Capture/SyntheticCaptureDevice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace plat;

namespace {

class FileRecorder final : public QLXAVRecording
{
public:
    explicit FileRecorder(QUrl url, bool finishes)
        : m_url(std::move(url))
        , m_finishes(finishes)
    {}
    QString url() const override { return m_url.toLocalFile(); }
    void cleanUp() override {}
    bool isStopping() const override { return false; }
    void setVideoPreset(const QString &) override {}
    void setAudioPreset(const QString &) override {}
    void setFrameTimestampMultiplier(double) override {}
    void setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming>) override {}
    bool addVideoInput(const QSizeF &, const QSizeF &, const QString &, double, const QString &, const QVariantMap &,
                       bool, int, ErrorPtr *) override
    {
        return true;
    }
    bool addAudioInput(const std::shared_ptr<AudioDevice> &, const QString &, const QVariantMap &, ErrorPtr *) override
    {
        return true;
    }
    bool addiOSVideoInput(const QSizeF &, const QString &, double, const QVariantMap &, ErrorPtr *) override
    {
        return true;
    }
    bool addiOSAudioInputWithName(const QString &, const QVariantMap &, ErrorPtr *) override { return true; }
    bool startRecordingWithSessionStartTime(const MediaTime &, ErrorPtr *) override
    {
        QFile file(m_url.toLocalFile());
        return file.open(QIODevice::WriteOnly);
    }
    void stopRecordingWhenDoneCall(CompletionHandler handler) override
    {
        if (!m_finishes)
            return; // a writer that never reports back
        std::thread([handler] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            handler(true, nullptr);
        }).detach();
    }
    void cancelRecording() override {}
    bool readyForMedia() const override { return true; }
    bool recordSampleBuffer(const SampleBufferPtr &, const QString &, ErrorPtr *) override { return true; }
    void setRecordingPaused(bool, CompletionHandler) override {}
    bool recordingPaused() const override { return false; }
    MediaTime totalPauseTime() const override { return MediaTime::zero(); }
    MediaTime timeWithTotalPauseSubtracted(const MediaTime &time) const override { return time; }
    QVariantMap sampleStatistics() const override { return {}; }
    double averageVideoFrameRate() const override { return 0; }

private:
    QUrl m_url;
    bool m_finishes;
};

std::shared_ptr<QLXAVIndependentSessionCapture> independentWithScreen(SyntheticScreen &screen, bool writersFinish)
{
    QLXAVRecorderServices services;
    services.makeMovieFileOutputRecorder = [writersFinish](const QUrl &url, const CaptureSessionPtr &,
                                                           const QLXAVMovieFileOutputOptions &, ErrorPtr *) {
        return std::make_shared<FileRecorder>(url, writersFinish);
    };
    QLXAVRecorderServices::install(services);
    screen.displayID = 0x1D5E0001u;
    screen.pixelSize = QSize(64, 48);
    screen.pacing = SyntheticCaptureDevice::Pacing::Scripted;
    SyntheticScreen::registerScreen(screen);
    auto capture = QLXAVFoundationSession::createIndependentSession();
    std::promise<bool> done;
    capture->setDisplayID(screen.displayID, [&](bool ok, bool, ErrorPtr) { done.set_value(ok); });
    EXPECT_TRUE(done.get_future().get());
    return capture;
}

} // namespace

TEST(QLXAVIndependentCapture, OneMoviePerSessionWithInputsAndAStopThatWaits)
{
    QTemporaryDir folder;
    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Movie.mov")));
    SyntheticScreen screen;
    auto capture = independentWithScreen(screen, true);
    const auto urls = capture->destinationURLsGivenURL(movie);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(folder.filePath(QStringLiteral("Movie-screen_sf.m4v"))));

    std::pair<bool, ErrorPtr> started {false, nullptr};
    capture->startRecordingToURL(movie, [&](bool ok, ErrorPtr error) { started = {ok, error}; });
    EXPECT_TRUE(started.first);
    EXPECT_TRUE(QFile::exists(urls[0].toLocalFile()));
    EXPECT_TRUE(capture->recordingInProgress());

    std::pair<bool, ErrorPtr> stopped {false, nullptr};
    capture->stopRecordingWhenDoneCall([&](bool ok, ErrorPtr error) { stopped = {ok, error}; });
    EXPECT_TRUE(stopped.first) << "the stop waits for the writers instead of timing out at once";
    EXPECT_FALSE(capture->recordingInProgress());
    capture->cleanUp();
    SyntheticScreen::unregisterScreen(screen.displayID);
    QLXAVRecorderServices::install({});
}

TEST(QLXAVIndependentCapture, NothingToRecordAndCancelDeletesTheMovies)
{
    QLXAVRecorderServices::install({});
    auto empty = QLXAVFoundationSession::createIndependentSession();
    std::pair<bool, ErrorPtr> outcome {true, nullptr};
    empty->startRecordingToURL(QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("x.mov"))),
                               [&](bool ok, ErrorPtr error) {
                                   outcome = {ok, error};
                               });
    EXPECT_FALSE(outcome.first);
    EXPECT_EQ(outcome.second->localizedDescription(), QStringLiteral("No configured inputs - nothing to record."));
    empty->cleanUp();

    QTemporaryDir folder;
    SyntheticScreen screen;
    auto capture = independentWithScreen(screen, true);
    const QUrl movie = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Take.mov")));
    capture->startRecordingToURL(movie, nullptr);
    const QString file = capture->destinationURLsGivenURL(movie)[0].toLocalFile();
    ASSERT_TRUE(QFile::exists(file));
    capture->cancelRecording();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QFile::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(QFile::exists(file));
    capture->cleanUp();
    SyntheticScreen::unregisterScreen(screen.displayID);
    QLXAVRecorderServices::install({});
}
