#pragma once
// The application's one typed front to its settings. It registers the
// application's defaults in the standard settings store, reads and writes
// every setting there at the moment of use (nothing is cached here, so a value
// changed by another object is seen at once), keeps the list of recently
// chosen preview output devices and turns stored global shortcuts into key
// paths and texts.
//
// A stored shortcut is a dictionary of two numbers: "keyCode" (a virtual key
// code, plat::VirtualKey) and "modifierFlags" (plat::ModifierFlags bits), the
// names the shortcut recorder of the preference tabs reads and writes.
//
// Threads: defaultController() may be called from any thread (its creation is
// serialised); the settings store is safe on every thread, so every accessor
// runs on the caller's thread. The device-list notification is answered on the
// main queue.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtGui/QColor>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>
#include <vector>

class AudioDevice;
namespace plat {
class Notification;
class UserDefaults;
} // namespace plat

// --- Settings keys --------------------------------------------------------------
VORTIQKELVANEAPP_EXPORT extern const QString kDefaultPreviewAudioDeviceRecentStack;
VORTIQKELVANEAPP_EXPORT extern const QString kShouldSwitchBackAudioOnWindowClose;
VORTIQKELVANEAPP_EXPORT extern const QString kShowStatusInMenuBar;
VORTIQKELVANEAPP_EXPORT extern const QString kDisableModeSwitchingAnimations;
VORTIQKELVANEAPP_EXPORT extern const QString kStopRecordingWhenLowOnSpaceThreshold;
VORTIQKELVANEAPP_EXPORT extern const QString kAllowStatisticsCollection;
VORTIQKELVANEAPP_EXPORT extern const QString kRecentRecordingsRemainingPopoverCount; // "kRecentRecordingsPopoverCount"
VORTIQKELVANEAPP_EXPORT extern const QString kResetAudioIfDefaultAudioDeviceChanged;
VORTIQKELVANEAPP_EXPORT extern const QString kAutomaticallyManageCameraQuality; // "automaticallyManageCameraQuality"
VORTIQKELVANEAPP_EXPORT extern const QString kShowCaptureGuideBeforeRecording;
VORTIQKELVANEAPP_EXPORT extern const QString kShowCaptureGuideDuringRecording;
VORTIQKELVANEAPP_EXPORT extern const QString kCaptureGuideWidth;
VORTIQKELVANEAPP_EXPORT extern const QString kCaptureGuideColorIdle;
VORTIQKELVANEAPP_EXPORT extern const QString kCaptureGuideColorPaused;
VORTIQKELVANEAPP_EXPORT extern const QString kCaptureGuideColorRecording;
VORTIQKELVANEAPP_EXPORT extern const QString kDontShowAccessibilityWarning;
VORTIQKELVANEAPP_EXPORT extern const QString kDontShowRecordingWhileEncodingWarning;
VORTIQKELVANEAPP_EXPORT extern const QString kDontShowAbortOrRetakeRecordingWarning;
VORTIQKELVANEAPP_EXPORT extern const QString kPlayCountdownSounds; // "playCountdownSounds"
VORTIQKELVANEAPP_EXPORT extern const QString kPreviewWindowIsDocked; // "previewWindowIsDocked"
VORTIQKELVANEAPP_EXPORT extern const QString kShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent;
VORTIQKELVANEAPP_EXPORT extern const QString kDebuggingSaveEncodedPixelBuffers;
VORTIQKELVANEAPP_EXPORT extern const QString kSaveMovieFragments;
VORTIQKELVANEAPP_EXPORT extern const QString kSaveMovieFragmentsTimeInSeconds;
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutsEnabled;
VORTIQKELVANEAPP_EXPORT extern const QString kEnableCountdown; // "enableCountdown"
VORTIQKELVANEAPP_EXPORT extern const QString kWindowLastBasicFrame; // "lastBasicFrame"
VORTIQKELVANEAPP_EXPORT extern const QString kWindowLastAdvancedFrame; // "lastAdvancedFrame"

// The ten global shortcuts.
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutStartRecording; // "shortcutStartRecording"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutStopRecording; // "shortcutStopRecording"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutAbortRecording; // "shortcutAbortRecording"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutPauseRecording; // "shortcutPauseRecording"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutRetakeRecording; // "shortcutRetakeRecording"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutCameraFullScreen;
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutCameraPictureInPicture;
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutCameraHidden;
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutSelectArea;
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutToggleControlPanel;

// The two entries of a stored shortcut.
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutKeyCodeKey; // "keyCode"
VORTIQKELVANEAPP_EXPORT extern const QString kShortcutModifierFlagsKey; // "modifierFlags"

// Their defaults, built once while the library loads and never changed.
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutStartRecordingDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutStopRecordingDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutAbortRecordingDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutPauseRecordingDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutRetakeRecordingDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutCameraFullScreenDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutCameraPictureInPictureDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutCameraHiddenDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutSelectAreaDefault;
VORTIQKELVANEAPP_EXPORT extern const QVariantMap kShortcutToggleControlPanelDefault;

// Posted (no object) when the preview output device may have changed: a
// device was chosen, or the device list changed.
VORTIQKELVANEAPP_EXPORT extern const QString kDefaultPreviewAudioDeviceChanged; // "kDefaultPreviewAudioDeviceChanged"

class VORTIQKELVANEAPP_EXPORT VortiqKelvanePreferences
{
public:
    // The recent preview-device list keeps this many identifiers, newest first.
    static constexpr int kRecentPreviewDevicesLimit = 20;
    static constexpr qint64 kDefaultRecentRecordingsPopoverCount = 3;

    // The shared instance, made on first use.
    static VortiqKelvanePreferences &defaultController();

    // A stored shortcut.
    static QVariantMap shortcutDictionary(quint64 modifierFlags, quint16 keyCode);
    // The ten shortcut keys and their defaults, in the order the shortcuts
    // are registered and reset.
    struct ShortcutDefault
    {
        const QString *key;
        const QVariantMap *defaultValue;
    };
    static const std::vector<ShortcutDefault> &shortcutDefaults();

    // --- Recent preview devices -------------------------------------------------
    static void setPreviewOutputDevice(const std::shared_ptr<AudioDevice> &device);
    // The stored list; empty when the key holds nothing.
    static QStringList recentlySelectedAudioDevices();
    // Moves or adds the identifier to the front (an empty one is ignored),
    // keeps the newest kRecentPreviewDevicesLimit and posts
    // kDefaultPreviewAudioDeviceChanged.
    static void pushDeviceUIDOntoRecentlyUsedStack(const QString &deviceUID);
    // The first device of the list that is present, else the proxy that
    // follows the system's default output.
    static std::shared_ptr<AudioDevice> previewOutputDevice();

    // --- Shortcuts ------------------------------------------------------------
    // "values.<key>": the key path of a setting as bindings name it.
    static QString keyPathForShortcut(const QString &key);
    // The settings key of such a key path (the key itself when it has no
    // "values." prefix).
    static QString keyForKeyPath(const QString &keyPath);
    // Modifier names, then the key's name in upper case ("Shift+Super+1").
    static QString stringForShortcut(const QString &key);
    // The same for a shortcut dictionary.
    static QString stringForShortcutDictionary(const QVariantMap &shortcut);
    // "<key code>-<modifier flags>", zeros when the key holds no shortcut.
    static QString keyCodeAndModifiersStringForShortcut(const QString &key);
    // The key paths of the ten shortcuts and of kShortcutsEnabled.
    static QSet<QString> keyPathsForAllShortcuts();

    // --- Properties -----------------------------------------------------------
    bool shouldSwitchBackAudioOnWindowClose() const;
    bool previewWindowIsDocked() const;
    void setPreviewWindowIsDocked(bool docked);
    quint64 stopRecordingWhenLowOnSpaceThreshold() const;
    void setStopRecordingWhenLowOnSpaceThreshold(quint64 bytes);
    bool allowsStatisticsCollection() const;
    bool disableModeSwitchingAnimations() const;
    bool showCaptureGuideBeforeRecording() const;
    bool showCaptureGuideDuringRecording() const;
    bool automaticallyManageCameraQuality() const;
    quint64 captureGuideWidth() const;
    // Invalid when the key holds no colour.
    QColor captureGuideColorIdle() const;
    QColor captureGuideColorPaused() const;
    QColor captureGuideColorRecording() const;
    bool dontShowAccessibilityWarning() const;
    void setDontShowAccessibilityWarning(bool dontShow);
    bool dontShowRecordingWhileEncodingWarning() const;
    void setDontShowRecordingWhileEncodingWarning(bool dontShow);
    bool dontShowAbortOrRetakeRecordingWarning() const;
    void setDontShowAbortOrRetakeRecordingWarning(bool dontShow);
    // Single-precision rectangles; (0, 0, 0, 0) until one is stored.
    QRectF lastBasicFrame() const;
    void setLastBasicFrame(const QRectF &frame);
    QRectF lastAdvancedFrame() const;
    void setLastAdvancedFrame(const QRectF &frame);
    qint64 recentRecordingsRemainingPopoverCount() const;
    void setRecentRecordingsRemainingPopoverCount(qint64 count);
    bool shouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent() const;
    void setShouldAutomaticallyAdjustCaptureAreaIfScreenNotPresent(bool adjust);
    bool shortcutsEnabled() const;
    void setShortcutsEnabled(bool enabled);

    void resetPopovers();
    // Writes the ten default shortcuts back; the other keys stay.
    void resetShortcuts();

    // The defaults this run registers (38 keys).
    static const QVariantMap &registeredDefaults();

    ~VortiqKelvanePreferences();
    VortiqKelvanePreferences(const VortiqKelvanePreferences &) = delete;
    VortiqKelvanePreferences &operator=(const VortiqKelvanePreferences &) = delete;

private:
    VortiqKelvanePreferences();
    void audioDevicesChanged(const plat::Notification &notification);
    static plat::UserDefaults &store();

    plat::ObservationToken m_devicesChangedToken;
};
