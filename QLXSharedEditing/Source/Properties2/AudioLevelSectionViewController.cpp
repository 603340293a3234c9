#include "QLXSharedEditing/Source/Properties2/AudioLevelSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>

void VolumeRow::setup(XIBSectionController &section, double maximumVolume)
{
    volumeLabel = XIBSectionController::createLabel(QStringLiteral("Volume:"));
    volumeSlider = XIBSectionController::createSlider();
    volumeAmount = new QLineEdit;
    volumeAmount->setFixedWidth(section.minimumTextWidth() + 10);
    volumeResetButton = XIBSectionController::createNamedResetButton(kAssetVolumeKey);
    section.setupSliderRow(volumeLabel, volumeSlider, volumeAmount, volumeResetButton,
                           ZephroGeometryUtils::getPercentageFormatterWithMultiplier(100));
    XIBSectionController::setupSliderLimits(volumeSlider, 0, int(std::lround(maximumVolume * kSliderSteps)));
}

void VolumeRow::bind(XIBSectionController &section) const
{
    plat::PropertyBindingOptions options;
    options.sliderScale = kSliderSteps;
    section.bindSlider(volumeSlider, volumeAmount, kAssetVolumeKey, kAssetVolumeKey, options, volumeResetButton);
}

AudioLevelSectionViewController::AudioLevelSectionViewController() = default;

AudioLevelSectionViewController::~AudioLevelSectionViewController() = default;

void AudioLevelSectionViewController::loadViewSetupUIControls()
{
    XIBSectionController::loadViewSetupUIControls();
    setupSliders();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void AudioLevelSectionViewController::setupSliders() { row.setup(*this, kMaximumVolume); }

std::vector<QWidget *> AudioLevelSectionViewController::viewsForVerticalSpacing() const { return {row.volumeSlider}; }

void AudioLevelSectionViewController::bindSectionsToSelectedObjects()
{
    XIBSectionController::bindSectionsToSelectedObjects();
    row.bind(*this);
}
