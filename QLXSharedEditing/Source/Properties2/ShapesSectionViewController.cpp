#include "QLXSharedEditing/Source/Properties2/ShapesSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/SelectedObjectPopUpButton.h"

#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

QVariantList shapesSectionEntries(const std::initializer_list<const char *> titles)
{
    QVariantList entries;
    unsigned number = 0;
    for (const char *title : titles)
        entries << QVariantMap {{QStringLiteral("object"), number++},
                                {QStringLiteral("value"), QString::fromUtf8(title)}};
    return entries;
}

} // namespace

ShapesSectionViewController::ShapesSectionViewController() = default;

ShapesSectionViewController::~ShapesSectionViewController() = default;

QVariantList ShapesSectionViewController::capStyles()
{
    return shapesSectionEntries({"Butt Line", "Round Line", "Square Line"});
}

QVariantList ShapesSectionViewController::joinStyles()
{
    return shapesSectionEntries({"Miter Line", "Round Line", "Bevel Line"});
}

void ShapesSectionViewController::loadViewSetupUIControls()
{
    lineWidthLabel = createLabel(QStringLiteral("Line Width:"));
    strokeWidthLabel = createLabel(QStringLiteral("Stroke Width:"));
    lineColourLabel = createLabel(QStringLiteral("Line Colour:"));
    strokeColourLabel = createLabel(QStringLiteral("Stroke Colour:"));
    joinStyleLabel = createLabel(QStringLiteral("Join:"));
    capStyleLabel = createLabel(QStringLiteral("Cap:"));
    lineWidthResetButton = createNamedResetButton(kShapeLineThickness);
    strokeWidthResetButton = createNamedResetButton(kShapeStrokeThickness);
    lineColourResetButton = createNamedResetButton(kShapeForeground);
    strokeColourResetButton = createNamedResetButton(kShapeStrokeColour);
    joinStyleResetButton = createNamedResetButton(kShapeLineJoinStyle);
    capStyleResetButton = createNamedResetButton(kShapeLineCapStyle);
    setupSliders();
    setupColorWells();
    setupPopups();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void ShapesSectionViewController::setupSliders()
{
    const auto pixels = ZephroGeometryUtils::getPixelsFormatter();
    lineWidthSlider = createSlider();
    lineWidthSlider->setRange(1, 100);
    lineWidthAmount = new QLabel;
    lineWidthAmount->setMinimumWidth(minimumTextWidth());
    setupSliderRow(lineWidthLabel, lineWidthSlider, lineWidthAmount, lineWidthResetButton, pixels);
    strokeWidthSlider = createSlider();
    strokeWidthSlider->setRange(0, 50);
    strokeWidthAmount = new QLabel;
    strokeWidthAmount->setMinimumWidth(minimumTextWidth());
    setupSliderRow(strokeWidthLabel, strokeWidthSlider, strokeWidthAmount, strokeWidthResetButton, pixels);
}

void ShapesSectionViewController::setupColorWells()
{
    lineColourWell = new CustomUndoColorWell;
    strokeColourWell = new CustomUndoColorWell;
    for (CustomUndoColorWell *well : {lineColourWell, strokeColourWell})
        setSizeOfColorWell(well);
    addRow(lineColourLabel, {lineColourWell}, lineColourResetButton);
    addRow(strokeColourLabel, {strokeColourWell}, strokeColourResetButton);
    setupColourWellActions({lineColourWell, strokeColourWell});
}

void ShapesSectionViewController::setupPopups()
{
    joinStylePopup = new SelectedObjectPopUpButton;
    new NormalPopupCell(joinStylePopup);
    joinStylePopup->setEntries(joinStyles());
    capStylePopup = new SelectedObjectPopUpButton;
    new NormalPopupCell(capStylePopup);
    capStylePopup->setEntries(capStyles());
    addRow(joinStyleLabel, {joinStylePopup}, joinStyleResetButton);
    addRow(capStyleLabel, {capStylePopup}, capStyleResetButton);
}

std::vector<QLabel *> ShapesSectionViewController::labels() const
{
    return {lineWidthLabel, strokeWidthLabel, lineColourLabel, strokeColourLabel, joinStyleLabel, capStyleLabel};
}

std::vector<QPushButton *> ShapesSectionViewController::resetButtons() const
{
    return {lineWidthResetButton,    strokeWidthResetButton, lineColourResetButton,
            strokeColourResetButton, joinStyleResetButton,   capStyleResetButton};
}

std::vector<QWidget *> ShapesSectionViewController::viewsForVerticalSpacing() const
{
    return {lineWidthSlider, strokeWidthSlider, lineColourWell, strokeColourWell, joinStylePopup, capStylePopup};
}

void ShapesSectionViewController::bindSectionsToSelectedObjects()
{
    bindSlider(lineWidthSlider, lineWidthAmount, kShapeLineThickness, kShapeLineThickness, {}, lineWidthResetButton);
    bindSlider(strokeWidthSlider, strokeWidthAmount, kShapeStrokeThickness, kShapeStrokeThickness, {},
               strokeWidthResetButton);
    const ControllerPtr lines = bindAndRecordPropertyName(QStringLiteral("color"), lineColourWell, kShapeForeground);
    registerResetButtonResetsPropertyNamed(lineColourResetButton, kShapeForeground, lines);
    const ControllerPtr strokes = bindAndRecordPropertyName(QStringLiteral("color"), strokeColourWell,
                                                            kShapeStrokeColour);
    registerResetButtonResetsPropertyNamed(strokeColourResetButton, kShapeStrokeColour, strokes);
    // Each choice is one step; the style resets restore the shape's own
    // default (miter joins; square caps, butt caps for circles).
    for (const auto &[popup, key, reset] : {std::tuple {joinStylePopup, kShapeLineJoinStyle, joinStyleResetButton},
                                            std::tuple {capStylePopup, kShapeLineCapStyle, capStyleResetButton}}) {
        const ControllerPtr controller = bindAndRecordPropertyName(QStringLiteral("selectedObject"), popup, key);
        setCustomUndoTrackingTargetOfCell(popup, key);
        registerResetButtonResetsPropertyNamed(reset, key, controller);
    }
}
