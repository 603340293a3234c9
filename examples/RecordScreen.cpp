// Records the first screen and the default microphone into a movie, H.264
// pictures and AAC sound, for a few seconds:
//   vk-record-screen OUTPUT.mp4 [SECONDS]
#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureMovieFileOutput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Display/ScreenList.h"

#include <QtCore/QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// Hears when the movie is complete (on the output's own queue).
class FinishedRecording final : public plat::CaptureFileOutputRecordingDelegate
{
public:
    void captureOutputDidFinishRecording(plat::CaptureMovieFileOutput &, const QString &,
                                         const std::vector<plat::CaptureConnectionPtr> &,
                                         const plat::ErrorPtr &error) override
    {
        m_done.set_value(error);
    }
    std::future<plat::ErrorPtr> result() { return m_done.get_future(); }

private:
    std::promise<plat::ErrorPtr> m_done;
};

int fail(const char *what, const plat::ErrorPtr &error = nullptr)
{
    std::fprintf(stderr, "vk-record-screen: %s%s%s\n", what, error ? ": " : "",
                 error ? qPrintable(error->description()) : "");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vk-record-screen OUTPUT.mp4 [SECONDS]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    if (!(seconds > 0))
        return fail("the length must be a positive number of seconds");

    // The inputs: the first screen (the X server of $DISPLAY) and the
    // default microphone (the sound server's default source).
    const auto screens = plat::ScreenList::shared().current()->screens();
    if (screens.empty())
        return fail("there is no screen");
    const plat::CaptureScreenInputPtr screen = plat::CaptureScreenInput::screenInputWithDisplayID(
        screens.front()->displayID);
    const plat::CaptureDevicePtr microphone = plat::CaptureDevice::defaultDeviceWithMediaType(
        plat::CaptureMediaType::Audio);
    if (!screen || !microphone)
        return fail("there is no screen or no microphone");
    plat::ErrorPtr error;
    const auto microphoneInput = plat::CaptureDeviceInput::deviceInputWithDevice(microphone, &error);
    if (!microphoneInput)
        return fail("cannot open the microphone", error);

    // One session, one movie-file output: each input becomes a track. Without
    // output settings pictures become H.264 and sound AAC.
    const plat::CaptureSessionPtr session = plat::CaptureSession::create();
    const plat::CaptureMovieFileOutputPtr movie = plat::CaptureMovieFileOutput::create();
    if (!session->addInput(screen, &error) || !session->addInput(microphoneInput, &error)
        || !session->addOutput(movie, &error))
        return fail("cannot set up the session", error);
    if (!session->startRunning(&error))
        return fail("cannot start the session", error);

    const auto finished = std::make_shared<FinishedRecording>();
    std::future<plat::ErrorPtr> result = finished->result();
    movie->startRecording(path, finished);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    movie->stopRecording();
    const bool completed = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    session->stopRunning();
    if (!completed)
        return fail("the movie was not finished within a minute");
    if (const plat::ErrorPtr failure = result.get())
        return fail("the recording failed", failure);
    std::printf("%s\n", qPrintable(path));
    return 0;
}
