#pragma once
// The channel-mapping pop-over of the Audio tab: one row per channel of the
// preset's input device, each with mute, name, volume, a level meter and
// the destination channel in the recording. Rows edit the mapping's
// channels directly; the mapping announces "layout" and "volumes" to the
// audio view, which applies them to the running microphone graph.
//
// The represented object is the PresetAudioMapping (anything else shows no
// rows). Rows are rebuilt for each new mapping; the row widgets in the
// stack are replaced one main-loop turn later.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>

#include <memory>
#include <vector>

class PresetAudioMapping;
class PresetAudioMappingChannel;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QSlider;
class QVBoxLayout;

class VORTIQKELVANEAPP_EXPORT AudioMappingChannelViewController : public BaseViewController
{
public:
    // Slider units per volume 1.0 (the volume is a linear gain, 1.0 unchanged).
    static constexpr int kVolumeSteps = 100;
    static constexpr int kMaximumVolume = 2; // the slider reaches twice the gain

    AudioMappingChannelViewController();
    ~AudioMappingChannelViewController() override;

    QString sceneClassName() const override;
    std::shared_ptr<PresetAudioMappingChannel> channel() const { return m_channel; }
    void setRepresentedObject(const QVariant &object) override;
    void loadView() override;

    QCheckBox *muteCheckbox() const { return m_mute; }
    QLabel *labelLabel() const { return m_label; }
    QSlider *volumeSlider() const { return m_volume; }
    QProgressBar *levelsIndicator() const { return m_levels; }
    QComboBox *selectDestinationChannelPopup() const { return m_destination; }

private:
    void refresh();
    void refreshLevel();

    std::shared_ptr<PresetAudioMappingChannel> m_channel;
    std::vector<plat::ObservationToken> m_tokens;
    QPointer<QCheckBox> m_mute;
    QPointer<QLabel> m_label;
    QPointer<QSlider> m_volume;
    QPointer<QProgressBar> m_levels;
    QPointer<QComboBox> m_destination;
    std::shared_ptr<bool> m_alive;
};

class VORTIQKELVANEAPP_EXPORT AudioMappingViewController : public BaseViewController
{
public:
    AudioMappingViewController();
    ~AudioMappingViewController() override;

    QString sceneClassName() const override;
    std::shared_ptr<PresetAudioMapping> mapping() const;
    void setRepresentedObject(const QVariant &object) override;
    void loadView() override;

    QLabel *outputLayoutLabel() const { return m_outputLayoutLabel; }
    // The row controllers, in channel order.
    std::vector<std::shared_ptr<AudioMappingChannelViewController>> rows() const;
    // The row widgets now in the stack, top to bottom.
    QList<QWidget *> stackedRowViews() const;

private:
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_innerView;
    QPointer<QLabel> m_outputLayoutLabel;
    QPointer<QVBoxLayout> m_channelsStack;
    std::shared_ptr<bool> m_alive;
};
