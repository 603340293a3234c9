#pragma once
// Switches the system's default output to the capture device (so the sound
// of other applications can be recorded) and back to the device it
// remembered, evens out the capture device's volume after a switch, follows
// the capture device's arrival and departure, and switches back when the
// application quits. In its own form it switches to the Soundflower
// two-channel device; the output-switching library derives from it and
// names the product's capture device instead.
//
// Threads: the switch operations run on their caller's thread under the
// switcher's recursive lock; updateCaptureDevice runs on the thread that
// posts kAudioDevicesChanged (the audio notification queue); appBeingClosed
// on the main thread. captureDevice, deviceBeforeSwitch and
// shouldSwitchBackToDefault have atomic accessors (m_propertyMutex).
#include "QLXSharedExport.h"
#include "Platform/Foundation/Notification.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/ObservationToken.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QLXSHARED_EXPORT SoundflowerSwitcher : public plat::Observable,
                                             public std::enable_shared_from_this<SoundflowerSwitcher>
{
public:
    SoundflowerSwitcher();
    ~SoundflowerSwitcher() override;

    // The shared switcher: the first request decides its class; later
    // requests through any class answer the same object.
    static std::shared_ptr<SoundflowerSwitcher> sharedSwitcher();
    template <class T> static std::shared_ptr<SoundflowerSwitcher> sharedSwitcherOfClass()
    {
        return sharedSwitcherMadeBy([] {
            std::shared_ptr<SoundflowerSwitcher> switcher = std::make_shared<T>();
            switcher->init();
            return switcher;
        });
    }
    static void releaseSharedSwitcher();

    // Two-phase set-up after make_shared: init() observes app termination.
    virtual void init();
    void initAndObserveForAppTermination(bool observe);

    virtual AudioDevice::Ptr defaultCaptureDevice();
    virtual void updateCaptureDevice(const plat::Notification &notification);
    void appBeingClosed();

    bool canSwitch() const;
    bool isSwitched() const;
    bool deviceToSwitchBackToIsCaptureDevice() const;
    void switchOutputToSomeAppleOutputDevice();
    void setDeviceToSwitchBackToFromDefaults();
    void setDeviceToSwitchTo(const AudioDevice::Ptr &device);
    bool switchOutputToSoundflower();
    virtual bool switchOutputToCaptureDevice();
    bool switchOutputToPreviousDefaultDevice();
    virtual bool switchOutputToPreviousDefaultDevice(bool force);
    bool checkDefaultOutputDeviceIsSane();
    virtual void normalizeCaptureDeviceVolume();
    QString description() const;
    void setVolumesOnInputAndOutputOfSF2ch(bool includeMaster);
    // Throws CAException on a hardware failure.
    void setVolumesOnInputAndOutputOfCaptureDevice(bool includeMaster);

    AudioDevice::Ptr captureDevice() const;
    void setCaptureDevice(const AudioDevice::Ptr &device);
    AudioDevice::Ptr deviceBeforeSwitch() const;
    void setDeviceBeforeSwitch(const AudioDevice::Ptr &device);
    bool shouldSwitchBackToDefault() const;
    void setShouldSwitchBackToDefault(bool value);
    std::recursive_mutex &lock() { return m_lock; }

    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    // "captureDevice" and "canSwitch" are read-only keys.
    const plat::PropertyTable *propertyTable() const override;

private:
    static std::shared_ptr<SoundflowerSwitcher> sharedSwitcherMadeBy(
        const std::function<std::shared_ptr<SoundflowerSwitcher>()> &factory);
    static bool sameDevice(const AudioDevice::Ptr &a, const AudioDevice::Ptr &b);

    mutable std::mutex m_propertyMutex;
    AudioDevice::Ptr m_captureDevice; // m_propertyMutex
    AudioDevice::Ptr m_deviceBeforeSwitch; // m_propertyMutex
    bool m_shouldSwitchBackToDefault = false; // m_propertyMutex
    std::recursive_mutex m_lock;
    plat::ObservationToken m_devicesChangedToken;
    QMetaObject::Connection m_quitConnection;
};
