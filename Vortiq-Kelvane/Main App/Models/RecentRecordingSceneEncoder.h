#pragma once
// What stands behind a re-encode of a recent recording: the editing
// library's audio-and-video scene encoder on an offline scene of the
// recording's project. The scene is made for the recording's screen (the
// main screen when the preset names none or it is gone), switched offline,
// and cleaned up on the main thread once the encode has sent its final
// report or the encoder goes.
//
//   RecentRecordingSceneEncoder::install();   // once, at launch
//
// Threads: made on the main thread (the scene needs it). Reports arrive on
// the encoder's threads and go to the recording's handler there; the scene's
// clean-up is queued on the main thread. The cancel calls back on the main
// thread after the encode has ended or 10 s have passed.
#include "VortiqKelvaneAppExport.h"

#include "Models/RecentRecording.h"

#include <atomic>
#include <memory>
#include <mutex>

class AudioAndVideoOSGSceneEncoder;
class OSGProjectScene;

class VORTIQKELVANEAPP_EXPORT RecentRecordingSceneEncoder
    : public RecentRecordingEncoder,
      public std::enable_shared_from_this<RecentRecordingSceneEncoder>
{
public:
    // Installs encoderForProject as the recordings' encoder maker.
    static void install();
    // The encoder of the project on an offline scene; null with *error when
    // the scene cannot be made or switched offline.
    static std::shared_ptr<RecentRecordingSceneEncoder> encoderForProject(
        const std::shared_ptr<Project> &project, const std::shared_ptr<const plat::Screen> &screen,
        plat::ErrorPtr *error = nullptr);
    RecentRecordingSceneEncoder(std::shared_ptr<OSGProjectScene> scene,
                                std::shared_ptr<AudioAndVideoOSGSceneEncoder> encoder);
    ~RecentRecordingSceneEncoder() override;

    void setPassthroughAudioFromURL(const QUrl &url) override;
    // Renders on the encoder's worker (no render queue).
    void encodeSceneTo(const QUrl &destination, const std::shared_ptr<ExportOption> &format,
                       ProgressHandler handler) override;
    void cancelEncodingAndPublishing(CancelHandler handler) override;

    std::shared_ptr<AudioAndVideoOSGSceneEncoder> sceneEncoder() const { return m_encoder; }
    // Null once the encode has ended.
    std::shared_ptr<OSGProjectScene> scene() const;

private:
    void releaseSceneOnMainThread();

    const std::shared_ptr<AudioAndVideoOSGSceneEncoder> m_encoder;
    std::atomic<bool> m_starting {false};
    mutable std::mutex m_sceneMutex; // leaf: m_scene
    std::shared_ptr<OSGProjectScene> m_scene;
};
