#pragma once
// One channel of an audio device on one side: its hardware volume and mute
// (element index + 1 of the device), a volume kept in the object when the
// hardware has none, whether it takes part in capture, its metered level and
// peak, and the label of the speaker position it feeds.
//
// Threads: takes no lock of its own: the device iterates its channels under
// its device lock; otherwise a channel belongs to its caller's thread, except
// the fields the metering (audio) thread reads and writes without a lock:
// level, peak, peak time, the changed flag, enabled and the kept volume are
// atomics. The label change notification arrives on the main queue, the
// "level" change notice on the caller's thread.
#include "QLXSharedExport.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UndoManager.h"
#include "QLXShared/Source/Audio/ChannelLabel.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioDevice;
class CAAudioHardwareDevice;

// Posted on the main queue with the channel as object when its label changes.
QLXSHARED_EXPORT extern const QString kAudioChannelLabelChanged;

class QLXSHARED_EXPORT AudioChannel : public plat::Observable, public std::enable_shared_from_this<AudioChannel>
{
public:
    using UndoManagerProvider = std::function<std::shared_ptr<plat::UndoManager>()>;

    AudioChannel();
    ~AudioChannel() override;

    // n fresh channels of the device's side (n from numberOfChannelsForSection).
    static std::vector<std::shared_ptr<AudioChannel>> channelsFor(const std::shared_ptr<AudioDevice> &device,
                                                                  bool forRecord);

    // "Ch <index + 1>".
    QString name() const;

    float volume();
    void setVolume(float volume);
    float outputVolume();
    void setOutputVolume(float volume);
    bool muted() const;
    void setMuted(bool muted);
    bool canMute() const;
    bool hasRecordVolumeControl() const;
    bool canSetVolumeOnSection(quint8 section) const;
    bool canSetOutputVolume() const { return canSetVolumeOnSection(0); }
    bool canSetInputVolume() const { return canSetVolumeOnSection(1); }
    bool soloed() const { return false; }
    void setSoloed(bool) {}

    // On a mono device a mono label, else the stored one.
    std::shared_ptr<ChannelLabel> selectedLabel() const;
    void setSelectedLabel(const std::shared_ptr<ChannelLabel> &label);

    void setLevelNoNotfy(float level);
    void setPeakNoNotfy(float peak);
    void fireChannelNotification();
    bool peakCanDropoff() const;
    void resetPeakTime();

    // "index", "proxyVolume", "proxyOutputVolume", "enabled", "selectedLabel".
    QVariantMap momentoDictionary() const;
    void setMomentoDictionary(const QVariantMap &memento);

    // The application's undo manager, when the application offers one.
    std::shared_ptr<plat::UndoManager> undoManager() const;
    static void setUndoManagerProvider(UndoManagerProvider provider);

    quint32 coreAudioChannelIndex() const { return quint32(m_index + 1); }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    float level() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(float level) { m_level.store(level, std::memory_order_relaxed); }
    float peak() const { return m_peak.load(std::memory_order_relaxed); }
    void setPeak(float peak) { m_peak.store(peak, std::memory_order_relaxed); }
    // The volume last read from or written to the hardware (what metering scales by).
    float proxyVolume() const { return m_proxyVolume.load(std::memory_order_relaxed); }
    void setProxyVolume(float volume) { m_proxyVolume.store(volume, std::memory_order_relaxed); }
    float proxyOutputVolume() const { return m_proxyOutputVolume.load(std::memory_order_relaxed); }
    void setProxyOutputVolume(float volume) { m_proxyOutputVolume.store(volume, std::memory_order_relaxed); }
    bool levelChanged() const { return m_levelChanged.load(std::memory_order_relaxed); }
    void setLevelChanged(bool changed) { m_levelChanged.store(changed, std::memory_order_relaxed); }
    std::shared_ptr<AudioDevice> device() const { return m_device.lock(); }
    void setDevice(const std::shared_ptr<AudioDevice> &device) { m_device = device; }
    std::optional<plat::HostClock::Ticks> lastPeakTime() const
    {
        const plat::HostClock::Ticks time = m_lastPeakTime.load(std::memory_order_relaxed);
        return time == kNoPeakTime ? std::nullopt : std::optional<plat::HostClock::Ticks>(time);
    }
    void setLastPeakTime(std::optional<plat::HostClock::Ticks> time)
    {
        m_lastPeakTime.store(time ? *time : kNoPeakTime, std::memory_order_relaxed);
    }

    QString description() const { return name(); }

private:
    CAAudioHardwareDevice *hardware() const;
    void registerUndo(void (AudioChannel::*setter)(float), float previous);

    static constexpr plat::HostClock::Ticks kNoPeakTime = ~plat::HostClock::Ticks(0);

    std::shared_ptr<ChannelLabel> m_selectedLabel;
    std::atomic<bool> m_enabled {true};
    std::atomic<bool> m_levelChanged {false};
    int m_index = 0;
    std::atomic<float> m_level {0};
    std::atomic<float> m_peak {0};
    std::atomic<float> m_proxyVolume {1.0f};
    std::atomic<float> m_proxyOutputVolume {1.0f};
    std::weak_ptr<AudioDevice> m_device;
    std::atomic<plat::HostClock::Ticks> m_lastPeakTime {kNoPeakTime};
};
