#pragma once
// The one source of the choices that presets and their views offer: fixed
// option tables, the live device lists with their flags, the click
// animations, the sounds, the applications a finished movie can be opened
// with and the default sharing service.
//
// Device lists come from QLXAVSystem (cameras over V4L2 and the synthetic
// devices, PulseAudio sources that are not monitors or our capture sink) and
// are announced ("cameras", "audioInputDevices", "iosDevices") on the main
// queue whenever QLXAVSystem announces a change. iOS devices do not exist on
// this platform: that list is always empty.
//
// Applications are the installed desktop entries that open movies
// (video/quicktime or video/mp4): "name" the entry's name, "location" the
// entry's file, "identifier" its id ("org.example.Player.desktop" less
// ".desktop"), led by the file manager, the default handler and our sibling
// product when installed.
//
// Owned by: the main thread (the shared instance is made under a lock; the
// lists are read on the main thread).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Desktop/SharingService.h"
#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <vector>

class Preset;
class QLXAudioFormat;

VORTIQKELVANEAPP_EXPORT extern const QString kMouseAnimationCircleOutline; // "circle-outline"
VORTIQKELVANEAPP_EXPORT extern const QString kMouseAnimationCircleFilled; // "circle-filled"
VORTIQKELVANEAPP_EXPORT extern const QString kMouseAnimationSquareFilled; // "square-filled"
VORTIQKELVANEAPP_EXPORT extern const QString kMouseAnimationSquareOutline; // "square-outline"

class VORTIQKELVANEAPP_EXPORT Capabilities : public plat::Observable
{
public:
    static Capabilities &sharedCapabilities();
    ~Capabilities() override;

    // --- Option tables -------------------------------------------------
    QList<QVariantMap> timerDurationUnits() const;
    QList<QVariantMap> timerTimeDays() const;
    QList<QVariantMap> frameRateFrequencies() const;
    QList<QVariantMap> containerFormats() const;
    QList<QVariantMap> outputVideoSizes() const;
    QList<QVariantMap> mouseClickAnimations() const;
    QList<QVariantMap> captureFrameRates() const;
    QList<QVariantMap> outputFrameRates() const;
    QList<QVariantMap> videoCodecs() const;
    QList<QVariantMap> videoCodecsForPreset(const Preset &preset) const;
    std::vector<std::shared_ptr<QLXAudioFormat>> outputAudioFormats() const;
    std::vector<std::shared_ptr<QLXAudioFormat>> outputAudioFormatsForPreset(const Preset &preset) const;
    QList<qint64> outputAudioBitRatesForPreset(const Preset &preset) const;
    QList<qint64> outputAudioSampleRatesForFormat(const QLXAudioFormat &format) const;

    // --- Devices ---------------------------------------------------------
    std::vector<plat::ScreenPtr> screens() const;
    bool canSelectScreen() const;
    std::vector<plat::CaptureDevicePtr> cameras() const;
    bool canSelectCamera() const;
    std::vector<plat::CaptureDevicePtr> iosDevices() const;
    bool canSelectIOSDevice() const;
    std::vector<plat::CaptureDevicePtr> audioInputDevices() const;
    bool canSelectAudioInputDevice() const;
    float minimumInputVolume() const { return 0.0f; }
    float maximumInputVolume() const { return 1.0f; }
    float minimumInputLevels() const { return 0.0f; }
    float maximumInputLevels() const { return 100.0f; }

    // --- Sounds, applications, sharing ---------------------------------
    // Names of the sounds of the XDG sound themes and our bundle, sorted;
    // read once per run.
    QStringList soundEffects() const;
    // The path of a sound of soundEffects(); null when unknown.
    QString pathForSoundEffect(const QString &name) const;
    QList<QVariantMap> videoEditingApps() const;
    void setVideoEditingApps(const QList<QVariantMap> &apps);
    // The application dictionary of an installed desktop entry id; empty when none.
    static QVariantMap appForBundleIdentifier(const QString &identifier);
    QVariantMap defaultVideoViewerApp() const;
    // Title of the default sharing service: "Mail" where e-mail can be
    // composed (xdg-email exists), else empty.
    QString defaultVideoSharingServiceTitle() const;
    // The services a movie can be shared with, from the sharing manager: the
    // desktop's services for a movie file, then the application's own video,
    // animated-GIF and animated-PNG services.
    std::vector<plat::SharingServicePtr> videoSharingServices() const;
    // The desktop's compose-mail service; null where xdg-email is missing.
    plat::SharingServicePtr defaultVideoSharingService() const;
    // Show the desktop's settings of online accounts, or of sharing (the
    // desktop's settings program on that page, started with an argument
    // list). A desktop without such a page is logged ("Failed to open
    // internet accounts: %@", "Failed to open extensions: %@") and answers
    // false.
    static bool openInternetAccounts();
    static bool openShareMenuExtensions();
    static QString verifyMouseClickAnimationIdentifier(const QString &identifier);
    // Opens the movie with the chosen application entry only (no shell); the
    // file manager shows it selected instead.
    bool openFileWithApp(const QString &path, const QVariantMap &app) const;

    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

    // What the shared instance reads once per run (also for benchmarks): the
    // applications that open movies (and the default movie handler's), and
    // the sounds with their files.
    static QList<QVariantMap> scanVideoEditingApps(QVariantMap *defaultViewer = nullptr);
    struct SoundList
    {
        QStringList names; // sorted
        QVariantMap paths; // name -> file
    };
    static SoundList scanSoundEffects();

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    Capabilities();
    void populateVideoEditingApps();

    QList<QVariantMap> m_videoEditingApps; // main thread
    QVariantMap m_defaultViewerApp; // made with the list
    QString m_fileManagerID; // the desktop's file manager (its entry id)
    std::vector<plat::ObservationToken> m_observations;
    mutable QStringList m_soundNames; // filled on first use
    mutable QVariantMap m_soundPaths;
    mutable bool m_soundsRead = false;
};
