#pragma once
// The inspector's "Audio Volume In/Out" section: the volume slider (0 % to
// 1000 %) above the fade section's two ramp rows, bound to the volume
// effect of the selected audio-visual segments. Reading the rows never
// makes a segment's volume effect; the first edit does.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/AudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/OpacitySectionViewController.h"

class QLXSHAREDEDITING_EXPORT LegacyAudioLevelSectionViewController : public OpacitySectionViewController
{
public:
    LegacyAudioLevelSectionViewController();
    ~LegacyAudioLevelSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Audio Volume In/Out"); }
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("AudioVisualSegment"); }
    void setupSliders() override;
    QString nameOfEffectToBindTo() const override { return QStringLiteral("volumeEffect"); }
    void addResetHandlers(const ControllerPtr &controller) override;

    static constexpr double kMaximumVolume = 10.0;

    // Outlets.
    VolumeRow row;

protected:
    double maximumRampValue() const override { return kMaximumVolume; }
};
