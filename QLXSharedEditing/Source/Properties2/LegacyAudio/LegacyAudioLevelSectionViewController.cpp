#include "QLXSharedEditing/Source/Properties2/LegacyAudio/LegacyAudioLevelSectionViewController.h"

#include <QtWidgets/QLineEdit>

LegacyAudioLevelSectionViewController::LegacyAudioLevelSectionViewController() = default;

LegacyAudioLevelSectionViewController::~LegacyAudioLevelSectionViewController() = default;

void LegacyAudioLevelSectionViewController::setupSliders()
{
    row.setup(*this, kMaximumVolume);
    OpacitySectionViewController::setupSliders();
}

std::vector<QLabel *> LegacyAudioLevelSectionViewController::labels() const
{
    return {row.volumeLabel, inFromLabel, outFromLabel};
}

std::vector<QPushButton *> LegacyAudioLevelSectionViewController::resetButtons() const
{
    return {row.volumeResetButton, inResetButton, outResetButton};
}

std::vector<QWidget *> LegacyAudioLevelSectionViewController::viewsForVerticalSpacing() const
{
    return {row.volumeSlider, inFromTextOne, outFromTextOne};
}

void LegacyAudioLevelSectionViewController::bindSectionsToSelectedObjects()
{
    OpacitySectionViewController::bindSectionsToSelectedObjects();
    row.bind(*this);
}

void LegacyAudioLevelSectionViewController::addResetHandlers(const ControllerPtr &controller)
{
    registerRampReset(inResetButton, QStringLiteral("resetVolumeRampIn"), true, controller);
    registerRampReset(outResetButton, QStringLiteral("resetVolumeRampOut"), false, controller);
}
