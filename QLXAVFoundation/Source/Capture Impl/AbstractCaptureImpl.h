#pragma once
// The base of the capture object: three named sessions ("screen/sf",
// "camera/mic", "ios") and the configuration queue on which all their input
// changes run; the screen, application-audio and device inputs; the
// per-buffer dispatch (keeping the machine awake while recording, the frame
// processor, the frame counter), dropped-frame reports and the free-space
// check; device configuration locks, device formats, audio output settings
// and the writer output mask. Subclasses add the writer.
//
// Threads: the object's recursive lock (m_lock) guards the device lock
// counts, recordMouseCursor, the session map and the screen fields read and
// written by the configuration calls; it is never held across a wait for a
// queue or a device start. Configuration work runs on the queue
// "com.quillobrantex.avf.sessionq"; buffers arrive on each session's queue
// (three at once); the free-space check on a global queue. Callback blocks
// are guarded by m_callbackMutex (a leaf, copied out before calling).
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Capture Impl/QLXAVSession.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVCaptureTypes.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Capture/CaptureVideoPreviewLayer.h"
#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QUrl>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class AbstractCaptureImpl;
class AudioDevice;
class Power;
class QLXDispatchTimer;

// Told of low disk space and dropped frames; both optional.
class QLXAVFOUNDATION_EXPORT QLXAVCaptureDelegate
{
public:
    virtual ~QLXAVCaptureDelegate() = default;
    virtual void qlxAVCaptureLowDiskSpaceNotification(AbstractCaptureImpl &capture, const QString &volumeName,
                                                      const QUrl &url, quint64 remainingBytes);
    // sessionName is empty when the buffer's session is not known.
    virtual void qlxAVCaptureDroppedFrame(AbstractCaptureImpl &capture, const QString &sessionName);
};

class QLXAVFOUNDATION_EXPORT AbstractCaptureImpl : public plat::CaptureOutputDelegate,
                                                   public std::enable_shared_from_this<AbstractCaptureImpl>
{
public:
    using FrameProcessorBlock = std::function<void(AbstractCaptureImpl &, const plat::SampleBufferPtr &)>;
    using EveryFrameEventCallback = std::function<void(qint32 frameNumber, plat::CaptureOutput &output)>;

    static constexpr qint32 kWriterOutputScreen = 2;
    static constexpr qint32 kWriterOutputCamera = 4;
    static constexpr qint32 kWriterOutputApplicationAudio = 8;
    static constexpr qint32 kWriterOutputMicrophone = 16;
    static constexpr double kDiskSpaceCheckIntervalSeconds = 2.0;
    static constexpr quint64 kMinimumFreeSpaceBytes = 1073741824ull;

    ~AbstractCaptureImpl() override;

    // Makes the three sessions (the capture object is their outputs'
    // delegate); call once, after construction.
    virtual void setupStandardSessions();
    void cleanupStandardSessions();
    virtual void cleanUp();

    // --- sessions ------------------------------------------------------------
    QLXAVSessionPtr screenSession() const;
    QLXAVSessionPtr cameraSession() const;
    QLXAVSessionPtr iosSession() const;
    QLXAVSessionPtr sessionForTrackName(const QString &trackName) const;
    std::vector<QLXAVSessionPtr> sessions() const;
    const SerializerPtr &sessionQueue() const { return m_sessionQueue; }
    void startRunningAllSessions();
    void stopRunningAllSessions();

    virtual void start();
    virtual void stop();
    bool running() const { return m_running.load(); }
    QDateTime startTime() const;

    // --- recording hooks -------------------------------------------------------
    bool startRecordingToURL(const QUrl &url, const QLXAVWorkHandler &handler);
    virtual bool startRecordingToURL(const QUrl &url, const QString &containerType, const QLXAVWorkHandler &handler);
    virtual void stopRecordingWhenDoneCall(const QLXAVWorkHandler &handler);
    virtual void cancelRecording();
    virtual std::vector<QUrl> destinationURLsGivenURL(const QUrl &url) const;
    virtual QUrl urlForDiskSpaceChecks() const { return {}; }
    virtual bool recordingPaused() const { return true; }
    virtual QVariantMap getWriterAudioSettings() const { return {}; }
    bool recordingInProgress() const { return m_recordingInProgress.load(); }
    void setRecordingInProgress(bool inProgress) { m_recordingInProgress.store(inProgress); }

    // --- writer output mask -----------------------------------------------------
    bool shouldCreateOutputFor(qint32 bits) const;
    void setWriterOutputMask(qint32 mask);
    // Sets the bits of value in the mask (bits already set stay set).
    void addToWriterOutputMask(qint32 value);
    qint32 writerOutputSetupMask() const { return m_writerOutputSetupMask.load(); }

    // --- device configuration ------------------------------------------------------
    bool incrementDeviceLockedForConfiguration(const plat::CaptureDevicePtr &device, plat::ErrorPtr *error = nullptr);
    void decrementDeviceLockedForConfiguration(const plat::CaptureDevicePtr &device, bool unlockCompletely = false);
    int lockCountForDevice(const QString &uniqueID) const;
    bool setDeviceFormat(const plat::CaptureDeviceFormat &format, double wantedFrameRate,
                         const plat::CaptureDevicePtr &device, plat::ErrorPtr *error = nullptr);
    void setAudioDataOutputSettingsForMicrophoneDevice(const QVariantMap &settings);
    void setAudioDataOutputSettingsForAppAudioDevice(const QVariantMap &settings);
    void setAudioDataOutputSettingsForSessionHavingTrackName(const QString &trackName, const QVariantMap &settings);

    // --- preview layers ---------------------------------------------------------------------
    // Connects the layer to the video inputs of the camera, iOS or screen
    // session (the last video input wins), on the main queue; a layer
    // already on that session is left as it is.
    void attachPreviewLayerToCurrentCameraSession(const plat::CaptureVideoPreviewLayerPtr &layer);
    void attachPreviewLayerToCurrentiOSSession(const plat::CaptureVideoPreviewLayerPtr &layer);
    void attachPreviewLayerToCurrentScreenSession(const plat::CaptureVideoPreviewLayerPtr &layer);

    // --- screen, application audio and device inputs ------------------------------------
    void setDisplayID(plat::DisplayID displayID, const QLXAVInputOutcomeHandler &handler);
    void setDisplayID(plat::DisplayID displayID, const plat::MediaTime &frameDuration,
                      const QLXAVInputOutcomeHandler &handler);
    void setDisplayID(plat::DisplayID displayID, const plat::MediaTime &frameDuration, const QRectF &cropRect,
                      const QLXAVInputOutcomeHandler &handler);
    void setScreenCropRect(const QRectF &rect, const QLXAVInputOutcomeHandler &handler);
    bool recordMouseCursor() const;
    void setRecordMouseCursor(bool record);
    bool recordInRetinaResolution() const { return m_recordInRetinaResolution.load(); }
    void setRecordInRetinaResolution(bool retina) { m_recordInRetinaResolution.store(retina); }
    bool automaticallyManageCameraQuality() const { return m_automaticallyManageCameraQuality.load(); }
    void setAutomaticallyManageCameraQuality(bool manage) { m_automaticallyManageCameraQuality.store(manage); }
    void setRecordApplicationAudio(bool record, const QLXAVInputOutcomeHandler &handler);
    bool recordApplicationAudio() const { return m_recordApplicationAudio.load(); }
    void stopRecordingApplicationAudio();
    bool applicationAudioDeviceIs(const AudioDevice &device) const;
    bool replaceNamedDevice(const QString &trackName, const plat::CaptureDevicePtr &device,
                            const QLXAVInputOutcomeHandler &handler);
    bool setRecordiOSDevice(const plat::CaptureDevicePtr &device, const QLXAVInputOutcomeHandler &handler);
    plat::CaptureDevicePtr audioDeviceForSession(const QString &trackName) const;
    plat::CaptureDevicePtr videoDeviceForSession(const QString &trackName) const;
    plat::CaptureDevicePtr iosInputDevice() const;
    bool haveiOSDeviceToRecord() const { return iosInputDevice() != nullptr; }
    bool haveMicrophoneToRecord() const;
    bool haveCameraToRecord() const;
    plat::DisplayID displayID() const;
    plat::MediaTime frameDuration() const;
    void setFrameDuration(const plat::MediaTime &duration);
    QRectF screenCropRect() const;
    plat::CaptureScreenInputPtr screenInput() const;

    // --- level monitors of all sessions ------------------------------------------------------
    // Tries every session; false (and the last failure in *error) when one failed.
    bool startAudioLevelMonitoring(plat::ErrorPtr *error = nullptr);
    void stopAudioLevelMonitoring();
    void setAudioLevelsCallbackBlock(const QLXAVAudioLevelsMonitor::LevelsCallback &callback);

    // --- per-buffer dispatch, dropped frames, free space -------------------------------------
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override;
    void captureOutputDidDropSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                          std::uint64_t hostTime, plat::CaptureConnection &connection) override;
    QLXAVSessionPtr identifyCaptureConnection(const plat::CaptureConnection &connection) const;
    void startLowDiskSpaceChecks();
    void stopLowDiskSpaceChecks();
    std::shared_ptr<QLXDispatchTimer> diskSpaceCheck() const;
    bool checkForLowDiskSpaceAndNotify();
    quint64 minimumSpaceOnVolume() const { return m_minimumSpaceOnVolume.load(); }
    void setStopRecordingWhenLowOnSpaceThreshold(quint64 bytes) { m_stopRecordingThreshold.store(bytes); }
    bool preventSleepWhileRecording() const { return m_preventSleepWhileRecording.load(); }
    void setPreventSleepWhileRecording(bool prevent) { m_preventSleepWhileRecording.store(prevent); }
    qint32 frameCounter() const { return m_frameCounter.load(); }

    void setFrameProcessorBlock(FrameProcessorBlock block);
    void setEveryFrameEventCallback(EveryFrameEventCallback callback);
    void setCaptureDelegate(std::weak_ptr<QLXAVCaptureDelegate> delegate);
    std::shared_ptr<QLXAVCaptureDelegate> captureDelegate() const;
    const std::shared_ptr<Power> &power() const { return m_power; }

    // For the free-space figures (tests give a volume of their own).
    struct VolumeSpace
    {
        quint64 totalBytes = 0;
        quint64 freeBytes = 0;
    };
    static quint64 minimumFreeSpaceForVolume(quint64 totalBytes);

    virtual QString className() const { return QStringLiteral("AbstractCaptureImpl"); }

protected:
    AbstractCaptureImpl();
    // The volume figures of the file at path; false when they cannot be read.
    virtual bool volumeSpaceForPath(const QString &path, VolumeSpace *space, plat::ErrorPtr *error) const;
    virtual QString volumeNameForURL(const QUrl &url, plat::ErrorPtr *error) const;
    // How new named sessions are made (a subclass may make its own kind).
    virtual QLXAVSessionPtr makeSession(const QString &name);

    mutable std::recursive_mutex m_lock;

private:
    QLXAVSessionPtr sessionNamed(const QString &name) const;
    void attachPreviewLayer(const plat::CaptureVideoPreviewLayerPtr &layer, const QLXAVSessionPtr &session);

    const SerializerPtr m_sessionQueue;
    const std::shared_ptr<Power> m_power;

    // Guarded by m_lock.
    std::map<QString, QLXAVSessionPtr> m_sessionsMap;
    QHash<QString, int> m_lockedForConfigurationTracking;
    bool m_recordMouseCursor = true;
    plat::DisplayID m_displayID = 0;
    plat::MediaTime m_frameDuration = plat::MediaTime::make(1, 30);
    QRectF m_screenCropRect;
    plat::CaptureScreenInputPtr m_screenInput;
    plat::CaptureDeviceInputPtr m_applicationAudioInput;
    bool m_lastRetinaValue = false;
    double m_lastBackingScale = 0;
    QDateTime m_startTime;
    std::shared_ptr<QLXDispatchTimer> m_diskSpaceCheck;
    bool m_cleanedUp = false;

    std::atomic<qint32> m_writerOutputSetupMask {255};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_recordingInProgress {false};
    std::atomic<bool> m_recordApplicationAudio {false};
    std::atomic<bool> m_recordInRetinaResolution {false};
    std::atomic<bool> m_automaticallyManageCameraQuality {false};
    std::atomic<bool> m_preventSleepWhileRecording {true};
    std::atomic<qint32> m_frameCounter {0};
    std::atomic<quint64> m_stopRecordingThreshold {0};
    std::atomic<quint64> m_minimumSpaceOnVolume {0};
    std::atomic<bool> m_lowDiskSpaceNotificationSent {false};

    mutable std::mutex m_callbackMutex;
    // Guarded by m_callbackMutex.
    FrameProcessorBlock m_frameProcessorBlock;
    EveryFrameEventCallback m_everyFrameEventCallback;
    std::weak_ptr<QLXAVCaptureDelegate> m_captureDelegate;
};
