#pragma once
// The inspector's "Audio Volume" section: one slider for the volume of the
// selected audio-visual segments (0 % to 500 %), its value as a percentage
// and a reset button back to each segment's default volume.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QSlider;

// The volume row both volume sections show.
struct QLXSHAREDEDITING_EXPORT VolumeRow
{
    QLabel *volumeLabel = nullptr;
    QSlider *volumeSlider = nullptr;
    QLineEdit *volumeAmount = nullptr;
    QPushButton *volumeResetButton = nullptr;

    static constexpr int kSliderSteps = 100; // slider positions per 100 %

    // Makes the row's controls and lays them out as a slider row with the
    // percentage beside it; the slider reaches maximumVolume (1 = 100 %).
    void setup(XIBSectionController &section, double maximumVolume);
    // "volume" for the slider and the field, reset to the default.
    void bind(XIBSectionController &section) const;
};

class QLXSHAREDEDITING_EXPORT AudioLevelSectionViewController : public XIBSectionController
{
public:
    AudioLevelSectionViewController();
    ~AudioLevelSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Audio Volume"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override { return {row.volumeLabel}; }
    std::vector<QPushButton *> resetButtons() const override { return {row.volumeResetButton}; }
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("AudioVisualSegment"); }

    void setupSliders();

    static constexpr double kMaximumVolume = 5.0;

    // Outlets.
    VolumeRow row;
};
