#include "QLXSharedEditing/Source/Properties2/ShadowSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/PositionEditorView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

ShadowSectionViewController::ShadowSectionViewController() = default;

ShadowSectionViewController::~ShadowSectionViewController() = default;

void ShadowSectionViewController::loadViewSetupUIControls()
{
    resetButtonPlaceholder = createResetButtonPlaceholder();
    radiusLabel = createLabel(QStringLiteral("Radius:"));
    colourLabel = createLabel(QStringLiteral("Colour:"));
    offsetLabel = new QLabel(QStringLiteral("Offset:"));
    radiusResetButton = createNamedResetButton(kSegmentShadowRadiusKey);
    setupControls();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
    setupColourWellActions({colourWell});
}

void ShadowSectionViewController::setupControls()
{
    radiusSlider = createSlider();
    radiusSlider->setRange(0, 100);
    radiusAmount = new QLabel;
    radiusAmount->setMinimumWidth(minimumTextWidth());
    setupSliderRow(radiusLabel, radiusSlider, radiusAmount, radiusResetButton,
                   ZephroGeometryUtils::getPixelsFormatter());
    colourWell = new CustomUndoColorWell;
    setSizeOfColorWell(colourWell);
    offsetControl = new PositionEditorView;
    offsetControl->setFixedSize(50, 45);
    offsetControl->setScale(kOffsetScale);
    addRow(colourLabel, {colourWell, offsetLabel, offsetControl}, resetButtonPlaceholder);
}

std::vector<QLabel *> ShadowSectionViewController::labels() const { return {radiusLabel, colourLabel}; }

std::vector<QPushButton *> ShadowSectionViewController::resetButtons() const
{
    return {radiusResetButton, resetButtonPlaceholder};
}

std::vector<QWidget *> ShadowSectionViewController::viewsForVerticalSpacing() const
{
    return {radiusSlider, offsetControl};
}

void ShadowSectionViewController::bindSectionsToSelectedObjects()
{
    bindSlider(radiusSlider, radiusAmount, kSegmentShadowRadiusKey, kSegmentShadowRadiusKey, {}, radiusResetButton);
    bindAndRecordPropertyName(QStringLiteral("color"), colourWell, kSegmentShadowColorKey);
    bindAndRecordPropertyName(QStringLiteral("position"), offsetControl, kSegmentShadowOffsetKey);
    setCustomUndoTrackingTargetOfCell(offsetControl, kSegmentShadowOffsetKey);
}
