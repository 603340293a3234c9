#pragma once
// The catalogue of what the movie writer can produce: video codec and audio
// presets with their names and tips, bit-rate estimates, quality texts,
// hardware-encoder probes (answered once per process), containers and file
// extensions, side-file names, and the capture devices to record from.
//
// The shared instance announces a change of its device keys ("available
// InputVideoDevices", "availableInputAudioDevices", "availableOutputAudio
// Devices", "availableiOSDevices", in that order) whenever a capture device
// is connected or disconnected (the capture layer's device-change notices,
// which it starts), on the main queue; the lists themselves are read afresh
// at every call.
//
// Threads: the shared instance is made once under a static lock and then
// read-only (its preset lists never change); the probes are one-time
// initialisations; the change announcements run on the main thread; every
// other operation is stateless.
#include "QLXAVFoundationExport.h"

#include "QLXSharedModern/Publication/ExportOption.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

class AudioDevice;

QLXAVFOUNDATION_EXPORT extern const QString kQLXCaptureSessionPresetKey;
QLXAVFOUNDATION_EXPORT extern const QString kQLXCaptureSessionPresetName;
QLXAVFOUNDATION_EXPORT extern const QString kQLXCaptureSessionPresetInfo;
QLXAVFOUNDATION_EXPORT extern const QString kAudioCodecLow;
QLXAVFOUNDATION_EXPORT extern const QString kAudioCodecMed;
QLXAVFOUNDATION_EXPORT extern const QString kAudioCodecHigh;
QLXAVFOUNDATION_EXPORT extern const QString kAudioCodecPCM;
QLXAVFOUNDATION_EXPORT extern const QString kQLXAVSystemPrefsAlwaysLoadMuxedCameras; // "alwaysLoadMuxedCameras"
// The codec key of HEVC video, avf_AVVideoCodecHEVC ("hvc1"), comes with the
// export options; the M4V file type with the writer's settings.
using plat::kFileTypeAppleM4V;
// The M4A file type.
QLXAVFOUNDATION_EXPORT extern const QString kFileTypeAppleM4A;

class QLXAVFOUNDATION_EXPORT QLXAVSystem : public plat::Observable
{
public:
    ~QLXAVSystem() override;

    static QLXAVSystem &sharedQLXAVSystem();

    QList<QVariantMap> availableVideoSessionPresets() const { return m_videoPresets; }
    QList<QVariantMap> availableAudioSessionPresets() const { return m_audioPresets; }

    static QVariantMap constructPreset(const QString &codec);
    static QVariantMap constructAudioPreset(const QString &preset);
    static QString presetDescription(const QString &codec);
    static QString presetTip(const QString &codec);
    static QString audioPresetDescription(const QString &preset);
    static QString audioPresetTip(const QString &preset);
    // The entry's value for valueKey of the first entry whose preset key is key; empty when none.
    static QString find(const QString &valueKey, const QString &key, const QList<QVariantMap> &presets);
    QString videoNameForCodecKey(const QString &codec) const;
    QString audioNameForCodecKey(const QString &preset) const;
    static bool proResCodecsAvailable() { return true; }

    // JPEG instead of H.264 above 9,388,800 pixels.
    static QString validateCodecToUseWithRecordingSize(const QString &codec, const QSizeF &sizeInPixels);
    // Bits per second.
    static double bitRateForFormat(const QString &codec, double quality, const QSizeF &frameSize, double fps);
    static QString describeVideoQuality(const QString &codec, int qualityPercent);

    static bool canPerformSoftwareHEVCCompression();
    static bool canPerformHardwareHEVCCompression();
    bool canPerformHardwareH264Compression() const;
    // No iOS devices reach this platform: never.
    static bool canOptInToSeeingiOSDevicesAsCameras();
    static void optInToSeeingiOSDevicesAsCameras();

    // Container file type of an extension (MPEG-4 only for "mp4", any case).
    static QString containerForExtension(const QString &extension);
    // "mov", "mp4", "m4v", "m4a"; empty for any other type.
    static QString extensionForContainerType(const QString &fileType);
    static QString fixExtensionForContainerType(const QString &fileType, const QString &path);
    // <folder>/<name without extension>-<name with / % ^ & * as _>.m4v
    static QString uniqueNamedURLFor(const QString &path, const QString &name);
    static QString iosMovieURLFromNormalURL(const QString &path);

    static std::vector<std::shared_ptr<AudioDevice>> availableQLXOutputAudioDevices();
    // The capture device of each input device of the audio hardware model,
    // in its order (devices without one are left out); with `filter` the
    // application-audio capture devices are left out too.
    static std::vector<plat::CaptureDevicePtr> availableInputAudioDevicesFilteringOutSF2ch(bool filter);
    static std::vector<plat::CaptureDevicePtr> availableInputAudioDevices();
    // Cameras; muxed (iOS) devices, of which this platform has none.
    static std::vector<plat::CaptureDevicePtr> availableInputVideoDevices();
    static std::vector<plat::CaptureDevicePtr> availableiOSDevices();
    // The capture audio devices with the application-audio ones included.
    std::vector<plat::CaptureDevicePtr> availableInputVideoDevicesIncludingSF2ch() const;

private:
    QLXAVSystem();
    void constructPresets();
    // Main thread: a capture device came or went.
    void inputDevicesChanged();

    QList<QVariantMap> m_videoPresets;
    QList<QVariantMap> m_audioPresets;
    std::vector<plat::ObservationToken> m_deviceObservations;
};

// The metadata naming one track of a movie (its title).
class QLXAVFOUNDATION_EXPORT QLXMetadata
{
public:
    static QVariantMap constructMetadata(const QString &title, const QString &movieFileType);
};
