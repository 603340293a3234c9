#pragma once
// What the preset settings views ask of the recording side and of the
// application shell, as interfaces the application installs at launch.
//
// RecordingControllerAudio is the recording controller's audio half: the
// views hand it the whole preset whenever a sound setting changes, register
// for level ticks and read back effect settings. PresetViewShell holds the
// shell's part: whether the main window is visible, the area selection
// overlay, error presentation and the folder chooser (tests answer it).
//
// Until the application installs a recording controller, shared() answers
// null and the views make no audio calls (nothing else changes).
//
// Threads: installed and read on the main thread. A level-monitor callback
// may be called on any thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioDevice;
class Preset;
class QWidget;

class VORTIQKELVANEAPP_EXPORT RecordingControllerAudio
{
public:
    using LevelMonitorCallback = std::function<void(const std::vector<std::shared_ptr<AudioDevice>> &devices)>;

    virtual ~RecordingControllerAudio();

    static std::shared_ptr<RecordingControllerAudio> shared();
    static void setShared(std::shared_ptr<RecordingControllerAudio> controller);

    virtual void setRecordApplicationAudioForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setApplicationAudioVolumeForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setMonitoringApplicationAudioForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setRecordAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setAudioInputDeviceForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setAudioInputDeviceVolumeForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setDynamicsAudioEffectForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setCompressorAudioEffectForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setGraphicEQAudioEffectForPreset(const std::shared_ptr<Preset> &preset) = 0;
    // *retry is set when the failure may pass (the monitoring output went away).
    virtual bool setInputDeviceChannelMappingForPreset(const std::shared_ptr<Preset> &preset, bool *retry,
                                                       plat::ErrorPtr *error) = 0;
    virtual void setEncodingChannelVolumesForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void setEncodingFormatAndSampleRateForPreset(const std::shared_ptr<Preset> &preset) = 0;
    virtual void turnOffAudioPlaythrough() = 0;
    virtual void enableMouseClickSounds() = 0;
    virtual float iosDeviceLevels() = 0;
    virtual bool isRecording() = 0;
    // Effect-unit settings of the running graph; empty when there are none.
    virtual std::optional<QVariantMap> dynamicsSettings() = 0;
    virtual std::optional<QVariantMap> compressorSettings() = 0;
    virtual std::optional<QVariantMap> graphicEQSettings() = 0;
    // Level ticks for `key` until unregistered.
    virtual bool registerAudioLevelMonitor(const void *key, LevelMonitorCallback callback, plat::ErrorPtr *error) = 0;
    virtual void unregisterAudioLevelMonitor(const void *key) = 0;
    // A new editor of the running effect, owned by the caller; null when no
    // microphone graph runs or the effect has no editor.
    virtual QWidget *dynamicsView() { return nullptr; }
    virtual QWidget *compressorView() { return nullptr; }
    virtual QWidget *graphicEQView() { return nullptr; }
};

// What hosts the docked live preview: told when the preview joins or leaves.
class VORTIQKELVANEAPP_EXPORT PreviewViewHost
{
public:
    virtual ~PreviewViewHost();
    virtual void previewWillJoinView() = 0;
    virtual void previewDidLeaveView() = 0;
};

// The shell's part; every member may be empty (then the documented default).
struct VORTIQKELVANEAPP_EXPORT PresetViewShell
{
    // Whether the main window is visible (default: false).
    std::function<bool()> mainWindowVisible;
    // Opens the selection overlay for the preset: mode 0 a whole screen,
    // 1 a window, 2 a free area (default: nothing).
    std::function<void(const std::shared_ptr<Preset> &preset, int selectionMode)> showSelectAreaWindow;
    // Shows an error to the user (default: a modal alert made from it).
    std::function<void(const plat::ErrorPtr &error)> presentError;
    // Asks for a folder (start folder, title); nullopt when cancelled
    // (default: the folder dialog).
    std::function<std::optional<QString>(const QString &startFolder, const QString &title)> chooseFolder;
    // Asks for a picture (start folder, title, prompt); nullopt when
    // cancelled (default: the file dialog for image files).
    std::function<std::optional<QString>(const QString &startFolder, const QString &title, const QString &prompt)>
        chooseImage;
    // Asks for a colour; nullopt when cancelled (default: the colour dialog).
    std::function<std::optional<QColor>(const QColor &initial)> chooseColour;
    // Plays a sound file for at most `seconds` on the output the user
    // monitors on (default: the sound server's default output, the whole
    // sound).
    std::function<void(const QString &path, double seconds)> playSound;
    // Titles of the video sharing services, in menu order (default: the
    // desktop's mail service where it exists, then the application's own
    // video, animated-GIF and animated-PNG services).
    std::function<QStringList()> videoSharingServices;
    // Makes the editor of the file-name pattern shown in the Output tab's
    // pop-over (default: the token editor).
    std::function<std::shared_ptr<class PresetViewController>()> makeOutputFileNameController;
    // Open the desktop's settings of online accounts and of sharing
    // extensions (default: the desktop's settings program where it has such
    // a page, else the failure is logged).
    std::function<void()> openInternetAccounts;
    std::function<void()> openShareMenuExtensions;
    // The live preview's controller: whether the preview is docked (default:
    // not), its docked place about to show or go (the view it docks into),
    // and the host it tells when it joins or leaves (default: nothing).
    std::function<bool()> previewDocked;
    std::function<void(QWidget *layoutView)> dockedViewWillAppear;
    std::function<void(QWidget *layoutView)> dockedViewWillDisappear;
    std::function<void(const std::shared_ptr<PreviewViewHost> &host)> setPreviewViewHost;
    // Offers the installation of the application-sound capture component
    // (default: nothing).
    std::function<void()> installAudioCaptureComponent;

    static PresetViewShell &shared();
    bool isMainWindowVisible() const;
    void showError(const plat::ErrorPtr &error) const;
    std::optional<QString> askForFolder(const QString &startFolder, const QString &title) const;
    QStringList sharingServiceTitles() const;
    std::optional<QString> askForImage(const QString &startFolder, const QString &title, const QString &prompt) const;
    std::optional<QColor> askForColour(const QColor &initial) const;
    void playSoundFile(const QString &path, double seconds) const;
};
