#include "QLXSharedEditing/Source/Properties2/BorderSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

BorderSectionViewController::BorderSectionViewController() = default;

BorderSectionViewController::~BorderSectionViewController() = default;

void BorderSectionViewController::loadViewSetupUIControls()
{
    radiusLabel = createLabel(QStringLiteral("Radius:"));
    widthLabel = createLabel(QStringLiteral("Width:"));
    colourLabel = createLabel(QStringLiteral("Colour:"));
    radiusResetButton = createNamedResetButton(kSegmentCornerRadiusKey);
    widthResetButton = createNamedResetButton(kSegmentBorderWidthKey);
    colourResetButton = createNamedResetButton(kSegmentBorderColorKey);
    setupSliders();
    setupColorWells();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void BorderSectionViewController::setupSliders()
{
    const auto pixels = ZephroGeometryUtils::getPixelsFormatter();
    radiusSlider = createSlider();
    radiusSlider->setRange(0, 100);
    radiusAmountLabel = new QLabel;
    radiusAmountLabel->setMinimumWidth(minimumTextWidth());
    setupSliderRow(radiusLabel, radiusSlider, radiusAmountLabel, radiusResetButton, pixels);
    widthSlider = createSlider();
    widthSlider->setRange(0, 50);
    widthAmountLabel = new QLabel;
    widthAmountLabel->setMinimumWidth(minimumTextWidth());
    setupSliderRow(widthLabel, widthSlider, widthAmountLabel, widthResetButton, pixels);
}

void BorderSectionViewController::setupColorWells()
{
    colourWell = new CustomUndoColorWell;
    setSizeOfColorWell(colourWell);
    addRow(colourLabel, {colourWell}, colourResetButton);
    setupColourWellActions({colourWell});
}

std::vector<QLabel *> BorderSectionViewController::labels() const { return {radiusLabel, widthLabel, colourLabel}; }

std::vector<QPushButton *> BorderSectionViewController::resetButtons() const
{
    return {radiusResetButton, widthResetButton, colourResetButton};
}

std::vector<QWidget *> BorderSectionViewController::viewsForVerticalSpacing() const
{
    return {radiusSlider, widthSlider, colourWell};
}

void BorderSectionViewController::bindSectionsToSelectedObjects()
{
    bindSlider(radiusSlider, radiusAmountLabel, kSegmentCornerRadiusKey, kSegmentCornerRadiusKey, {},
               radiusResetButton);
    bindSlider(widthSlider, widthAmountLabel, kSegmentBorderWidthKey, kSegmentBorderWidthKey, {}, widthResetButton);
    const ControllerPtr colours = bindAndRecordPropertyName(QStringLiteral("color"), colourWell,
                                                            kSegmentBorderColorKey);
    registerResetButtonResetsPropertyNamed(colourResetButton, kSegmentBorderColorKey, colours);
}
