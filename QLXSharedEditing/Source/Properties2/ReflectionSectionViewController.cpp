#include "QLXSharedEditing/Source/Properties2/ReflectionSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

ReflectionSectionViewController::ReflectionSectionViewController() = default;

ReflectionSectionViewController::~ReflectionSectionViewController() = default;

void ReflectionSectionViewController::loadViewSetupUIControls()
{
    resetPlaceholder = createResetButtonPlaceholder();
    reflectionLabel = createLabel(QStringLiteral("Amount:"));
    reflectionResetButton = createNamedResetButton(kSegmentReflectionAmount);
    setupControls();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void ReflectionSectionViewController::setupControls()
{
    // The check box stands where the row's label would, from the leading edge.
    enabledCheckbox = createCheckbox(QStringLiteral("Reflection"));
    enabledCheckbox->setFixedHeight(16);
    addRow(nullptr, {}, resetPlaceholder);
    grid()->addWidget(enabledCheckbox, grid()->rowCount() - 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    reflectionSlider = createSlider();
    reflectionSlider->setRange(0, 100);
    reflectionAmountLabel = new QLabel;
    reflectionAmountLabel->setMinimumWidth(minimumTextWidth());
    setupSliderRow(reflectionLabel, reflectionSlider, reflectionAmountLabel, reflectionResetButton,
                   ZephroGeometryUtils::getPixelsFormatter());
}

std::vector<QLabel *> ReflectionSectionViewController::labels() const { return {reflectionLabel}; }

std::vector<QPushButton *> ReflectionSectionViewController::resetButtons() const
{
    return {resetPlaceholder, reflectionResetButton};
}

std::vector<QWidget *> ReflectionSectionViewController::viewsForVerticalSpacing() const
{
    return {enabledCheckbox, reflectionSlider};
}

QLabel *ReflectionSectionViewController::labelViewForResetButton(QPushButton *) const { return nullptr; }

void ReflectionSectionViewController::bindSectionsToSelectedObjects()
{
    bindSlider(reflectionSlider, reflectionAmountLabel, kSegmentReflectionAmount, kSegmentReflectionAmount, {},
               reflectionResetButton);
    bindAndRecordPropertyName(QStringLiteral("checked"), enabledCheckbox, kSegmentReflectionEnabled);
    setCustomUndoTrackingTargetOfCell(enabledCheckbox, kSegmentReflectionEnabled);
}
