#include "QLXSharedEditing/Source/Properties2/MouseAnimationSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/SelectedObjectPopUpButton.h"
#include "QLXSharedEditing/Source/Visualization/MouseAnimationManager.h"

#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>

MouseAnimationSectionViewController::MouseAnimationSectionViewController() = default;

MouseAnimationSectionViewController::~MouseAnimationSectionViewController() = default;

QVariantList MouseAnimationSectionViewController::animationStyles() { return MouseAnimationManager::animationStyles(); }

void MouseAnimationSectionViewController::loadViewSetupUIControls()
{
    styleLabel = createLabel(QStringLiteral("Style:"));
    durationLabel = createLabel(QStringLiteral("Duration:"));
    scaleLabel = createLabel(QStringLiteral("Scale:"));
    colourAndStyleResetButton = createNamedResetButton(kSegmentMouseAnimationColor);
    durationResetButton = createNamedResetButton(kSegmentMouseAnimationDuration);
    scaleResetButton = createNamedResetButton(kSegmentMouseAnimationScale);
    setupStyleAndColor();
    setupSliders();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void MouseAnimationSectionViewController::setupStyleAndColor()
{
    stylePopup = new SelectedObjectPopUpButton;
    new NormalPopupCell(stylePopup);
    stylePopup->setEntries(animationStyles());
    colourLabel = new QLabel(QStringLiteral("Colour:"));
    colourWell = new CustomUndoColorWell;
    setSizeOfColorWell(colourWell);
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(stylePopup, 1);
    layout->addWidget(colourLabel);
    layout->addWidget(colourWell);
    addRow(styleLabel, {line}, colourAndStyleResetButton);
    setupColourWellActions({colourWell});
}

void MouseAnimationSectionViewController::setupSliders()
{
    durationSlider = createSlider();
    durationAmountLabel = new QLineEdit;
    durationAmountLabel->setFixedWidth(minimumTextWidth() + 10);
    setupSliderRow(durationLabel, durationSlider, durationAmountLabel, durationResetButton,
                   ZephroGeometryUtils::getTimeInSecondsFormatter());
    setupSliderLimits(durationSlider, int(std::lround(kMinimumDuration * kDurationSliderSteps)),
                      int(std::lround(kMaximumDuration * kDurationSliderSteps)));
    scaleSlider = createSlider();
    scaleAmountLabel = new QLineEdit;
    scaleAmountLabel->setFixedWidth(minimumTextWidth() + 10);
    setupSliderRow(scaleLabel, scaleSlider, scaleAmountLabel, scaleResetButton,
                   ZephroGeometryUtils::getPercentageFormatter());
    setupSliderLimits(scaleSlider, kMinimumScale, kMaximumScale);
}

std::vector<QLabel *> MouseAnimationSectionViewController::labels() const
{
    return {styleLabel, durationLabel, scaleLabel};
}

std::vector<QPushButton *> MouseAnimationSectionViewController::resetButtons() const
{
    return {colourAndStyleResetButton, durationResetButton, scaleResetButton};
}

std::vector<QWidget *> MouseAnimationSectionViewController::viewsForVerticalSpacing() const
{
    return {stylePopup, durationSlider, scaleSlider};
}

void MouseAnimationSectionViewController::bindSectionsToSelectedObjects()
{
    const ControllerPtr colours = bindAndRecordPropertyName(QStringLiteral("color"), colourWell,
                                                            kSegmentMouseAnimationColor);
    // The colour only: the style keeps its value.
    registerResetButtonResetsPropertyNamed(colourAndStyleResetButton, kSegmentMouseAnimationColor, colours);
    plat::PropertyBindingOptions durations;
    durations.sliderScale = kDurationSliderSteps;
    bindSlider(durationSlider, durationAmountLabel, kSegmentMouseAnimationDuration, kSegmentMouseAnimationDuration,
               durations, durationResetButton);
    bindSlider(scaleSlider, scaleAmountLabel, kSegmentMouseAnimationScale, kSegmentMouseAnimationScale, {},
               scaleResetButton);
    bindAndRecordPropertyName(QStringLiteral("selectedObject"), stylePopup, kSegmentMouseAnimationStyle);
    setCustomUndoTrackingTargetOfCell(stylePopup, kSegmentMouseAnimationStyle);
}
