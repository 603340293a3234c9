#pragma once
// What the end-to-end recordings need around the capture object:
//   - E2eWorld: a private microphone (a null sink "feed" and a remap source
//     on its monitor, so no other test's tones reach it), the output
//     switcher's capture device with the default output switched to it, and
//     the signal client drawing its window and playing its tones;
//   - E2eRecorder: the capture object recording that window, that microphone
//     and the application sound into one movie.
// The recorder may run in a child process (E2eWorld::childEnvironment()
// passes the names on), so that a test can kill it or limit its file size.
#include "QLXAVFoundation/Source/Capture Impl/QLXAVCaptureImpl.h"

#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioDeviceSwitcher;

namespace e2e {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
constexpr int kFrameRate = 30;

// A flash as the signal client put it on screen: the number of its first
// frame, and how late that frame was against the whole second its click
// sounds at (seconds; it reached the screen somewhere between the two).
struct ShownFlash
{
    long firstFrame = -1;
    double lateFrom = 0;
    double lateTo = 0;
};

class E2eWorld
{
public:
    // Loads the modules, switches the output (with application sound) and
    // starts the client, whose window is windowSize pixels in the bottom
    // right corner of the first screen (empty: kWindowWidth x kWindowHeight),
    // or with its top-left corner at windowOrigin (root pixels) when given;
    // check ok().
    explicit E2eWorld(bool applicationSound = true, QSize windowSize = QSize(),
                      std::optional<QPoint> windowOrigin = std::nullopt);
    ~E2eWorld();
    E2eWorld(const E2eWorld &) = delete;
    E2eWorld &operator=(const E2eWorld &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // The PulseAudio name of the private microphone (its capture device's unique identifier).
    const QString &microphoneName() const { return m_micSource; }
    // The client's window in root pixels (top-left origin).
    QRect windowPixels() const { return m_window; }
    // Unloads the private microphone's source: the device goes away.
    bool unplugMicrophone();
    // Environment for a child recorder.
    QProcessEnvironment childEnvironment() const;
    // The flashes the client has shown so far, oldest first.
    std::vector<ShownFlash> shownFlashes();

private:
    QString loadModule(const QStringList &arguments);

    QString m_error;
    QString m_feedSink;
    QString m_micSource;
    QString m_feedModule;
    QString m_micModule;
    QString m_captureModule;
    QString m_previousDefaultSink;
    QRect m_window;
    QTemporaryDir m_guardFolder;
    std::shared_ptr<AudioDeviceSwitcher> m_switcher;
    QProcess m_client;
    QByteArray m_clientSaid; // the client's standard output so far
};

struct E2eRecordingPlan
{
    QString path;
    QString containerType; // empty: by the file's extension
    QString videoCodec; // plat::kVideoCodec…
    QString audioPreset = QStringLiteral("kAudioCodecHigh");
    bool applicationSound = true;
};

// The capture object configured for one recording of the world's window.
class E2eRecorder
{
public:
    E2eRecorder(const QString &microphoneName, const QRect &windowPixels, bool applicationSound,
                int frameRate = kFrameRate);
    ~E2eRecorder();

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    const std::shared_ptr<QLXAVCaptureImpl> &capture() const { return m_capture; }

    // Starts the recording and waits until it writes; false with error() otherwise.
    bool start(const E2eRecordingPlan &plan);
    // Stops and waits for the stop to complete; false with error() when it failed or hung.
    bool stop(int timeoutMs = 60000);
    // What a successful stop said beside its success (a movie that ended early).
    const QString &stopNote() const { return m_stopNote; }
    // How long the last start took until the capture object answered it.
    qint64 startMilliseconds() const { return m_startMilliseconds; }
    // Errors the capture object reported while writing (frame-processor error block).
    QStringList writingErrors() const;
    // Frames the capture object reported as dropped (its capture delegate).
    int droppedFrames() const;

private:
    QString m_error;
    QString m_stopNote;
    qint64 m_startMilliseconds = 0;
    std::shared_ptr<QLXAVCaptureImpl> m_capture;
    std::shared_ptr<QLXAVCaptureDelegate> m_dropCounter;
    plat::CaptureDevicePtr m_microphone;
    mutable std::mutex m_errorsMutex;
    QStringList m_writingErrors; // guarded by m_errorsMutex
};

// The main display's identifier and the crop rectangle (display points,
// bottom-left origin) of a window given in root pixels.
bool displayAndCropForWindow(const QRect &windowPixels, plat::DisplayID *display, QRectF *crop);

} // namespace e2e
