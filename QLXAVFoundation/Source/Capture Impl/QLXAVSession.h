#pragma once
// A capture session under a name ("screen/sf", "camera/mic", "ios"): one
// video and one audio data output delivering to the given delegates on the
// session's own serial queue "com.qlx.avf.sessionQueue.<name>", the device
// inputs it was given by track name, and configuration work run between
// the begin and the commit of the session's configuration on a queue the
// caller chooses.
//
// Threads: the object's recursive lock (m_lock) guards the input map and
// the session and output pointers; it is held only for short reads and
// updates (then the capture session's state lock may be taken inside it),
// never while inputs start or stop. Buffers arrive on the session's queue;
// configuration work runs on the queue passed to doWork().
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioLevelsMonitor.h"
#include "QLXAVFoundation/Source/Capture Interface/QLXAVCaptureTypes.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Capture/CaptureSession.h"

#include <QtCore/QHash>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class QLXAVFOUNDATION_EXPORT QLXAVSession : public std::enable_shared_from_this<QLXAVSession>
{
public:
    // The named session with its two outputs added and the initial audio
    // settings; not running.
    static std::shared_ptr<QLXAVSession> sessionWithName(const QString &name,
                                                         std::weak_ptr<plat::CaptureOutputDelegate> videoDelegate,
                                                         std::weak_ptr<plat::CaptureOutputDelegate> audioDelegate);
    QLXAVSession(const QString &name, std::weak_ptr<plat::CaptureOutputDelegate> videoDelegate,
                 std::weak_ptr<plat::CaptureOutputDelegate> audioDelegate);
    virtual ~QLXAVSession();
    QLXAVSession(const QLXAVSession &) = delete;
    QLXAVSession &operator=(const QLXAVSession &) = delete;

    // Releases the outputs, the session and the input map; configuration
    // work afterwards reports "NoSession". Runs once.
    virtual void cleanUp();

    // Linear PCM, 48 kHz, 32-bit float, interleaved (a new map each call).
    static QVariantMap audioSettings();
    // The writer's audio-setting keys.
    static const QString kFormatIDKey;
    static const QString kSampleRateKey;
    static const QString kLinearPCMBitDepthKey;
    static const QString kLinearPCMIsFloatKey;
    static const QString kLinearPCMIsBigEndianKey;
    static const QString kLinearPCMIsNonInterleavedKey;

    const QString &name() const { return m_name; }
    SerializerPtr queue() const { return m_queue; }
    plat::CaptureSessionPtr session() const;
    std::shared_ptr<plat::CaptureVideoDataOutput> videoDataOutput() const;
    std::shared_ptr<plat::CaptureAudioDataOutput> audioDataOutput() const;
    QHash<QString, plat::CaptureDeviceInputPtr> inputMap() const;

    void addAudioAndVideoOutputsToSession();
    void addOutputToSessionIfNotInSession(const plat::CaptureOutputPtr &output);
    bool alwaysDiscardsLateVideoFrames() const;
    void setAlwaysDiscardsLateVideoFrames(bool discards);

    void startRunning();
    void startStopSession();
    void stopRunning();
    bool running() const;
    void removeAllConnectedOutputs();
    void removeAllInputsAndOutputs();
    std::vector<plat::CaptureOutputPtr> connectedOutputs() const;
    bool ownsVideoOutput(const plat::CaptureOutputPtr &output) const;
    bool ownsAudioOutput(const plat::CaptureOutputPtr &output) const;
    bool isDeviceAttachedToSessionInput(const plat::CaptureDevicePtr &device) const;
    plat::CaptureDevicePtr deviceOnInputOfType(plat::CaptureMediaType type) const;
    bool hasInputs() const;
    // The first input of the class T (or derived from it).
    template <typename T> std::shared_ptr<T> inputOfType() const
    {
        const plat::CaptureSessionPtr platformSession = session();
        if (!platformSession)
            return nullptr;
        for (const plat::CaptureInputPtr &input : platformSession->inputs()) {
            if (auto typed = std::dynamic_pointer_cast<T>(input))
                return typed;
        }
        return nullptr;
    }

    // Runs `work` on `queue` between begin and commit of the configuration;
    // the caller never waits. The handler (may be empty) gets the outcome.
    void doWork(QLXAVWorkBlock work, const SerializerPtr &queue, QLXAVWorkHandler handler);

    bool addInput(const plat::CaptureInputPtr &input);
    void removeInput(const plat::CaptureInputPtr &input);
    bool replaceInputNamed(const QString &name, const plat::CaptureDevicePtr &device,
                           const QLXAVInputOutcomeHandler &handler);
    bool removeNamedInput(const QString &name, const QLXAVInputOutcomeHandler &handler);

    // The level monitor of this session's sound.
    std::shared_ptr<QLXAVAudioLevelsMonitor> levelsMonitor() const;
    bool startAudioLevelsMonitor(plat::ErrorPtr *error = nullptr);
    void stopAudioLevelMonitoring();

    // Answers whether the settings changed (and were applied).
    bool setAudioOutputSettings(const QVariantMap &settings);

    // "<QLXAVSession: self.name=screen/sf>"
    QString description() const;
    // The class name used as error domain.
    virtual QString className() const { return QStringLiteral("QLXAVSession"); }

private:
    const QString m_name;
    const SerializerPtr m_queue;

    mutable std::recursive_mutex m_lock;
    // Guarded by m_lock.
    plat::CaptureSessionPtr m_session;
    std::shared_ptr<plat::CaptureVideoDataOutput> m_videoDataOutput;
    std::shared_ptr<plat::CaptureAudioDataOutput> m_audioDataOutput;
    QHash<QString, plat::CaptureDeviceInputPtr> m_inputMap;
    std::shared_ptr<QLXAVAudioLevelsMonitor> m_levelsMonitor;
    bool m_cleanedUp = false;
};

using QLXAVSessionPtr = std::shared_ptr<QLXAVSession>;
