#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"
#include "QLXSharedModern/BlackWindow/NormalButtonCell.h"
#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"
#include "QLXSharedModern/BlackWindow/NormalStepperCell.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

const QString kSuffixes[3] = {QStringLiteral(".x"), QStringLiteral(".y"), QStringLiteral(".z")};

QLabel *makeLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

GeometrySectionViewController::GeometrySectionViewController() = default;

GeometrySectionViewController::~GeometrySectionViewController() = default;

void GeometrySectionViewController::loadViewSetupUIControls()
{
    scaleLabel = makeLabel(QStringLiteral("Scale:"));
    positionLabel = makeLabel(QStringLiteral("Position:"));
    rotationLabel = makeLabel(QStringLiteral("Rotation:"));
    opacityLabel = makeLabel(QStringLiteral("Opacity:"));
    flipLabel = makeLabel(QStringLiteral("Flip:"));
    for (QPushButton **reset :
         {&scaleResetButton, &positionResetButton, &rotationResetButton, &opacityResetButton, &flipResetButton}) {
        *reset = createResetButton();
        (*reset)->setVisible(true);
        (*reset)->setEnabled(true);
    }
    scaleResetButton->setObjectName(QStringLiteral("scale"));
    positionResetButton->setObjectName(QStringLiteral("position"));
    rotationResetButton->setObjectName(QStringLiteral("rotation"));
    opacityResetButton->setObjectName(QStringLiteral("opacity"));
    flipResetButton->setObjectName(QStringLiteral("flip"));

    // Scale: positions 1..1000 are the non-linear scale 0.001..1.
    m_percentFormatter = ZephroGeometryUtils::getPercentageFormatterWithMultiplier(100);
    scaleSlider = new QSlider(Qt::Horizontal);
    scaleAmountLabel = new QLabel;
    scaleAmountLabel->setMinimumWidth(minimumTextWidth());
    setupSliderLimits(scaleSlider, 1, kScaleSliderSteps);
    new NormalSliderCell(scaleSlider);
    setupSliderRow(scaleLabel, scaleSlider, scaleAmountLabel, scaleResetButton);

    // Position: whole points from -10000 to 10000.
    m_positionFormatter = ZephroGeometryUtils::getPointsFormatter();
    m_positionFormatter->setAllowsFloats(false);
    setup3DTextAndSliders(positionLabel, positionResetButton, positionText, positionStepper, m_positionFormatter,
                          -10000, 10000);
    // Rotation: degrees wrapped into 0..360.
    m_rotationFormatter = ZephroGeometryUtils::getVector3Formatter(0.0, 360.0, 360);
    setup3DTextAndSliders(rotationLabel, rotationResetButton, rotationText, rotationStepper, m_rotationFormatter, 0,
                          360);

    opacitySlider = new QSlider(Qt::Horizontal);
    opacityAmountLabel = new QLabel;
    opacityAmountLabel->setMinimumWidth(minimumTextWidth());
    setupSliderLimits(opacitySlider, 0, 100);
    new NormalSliderCell(opacitySlider);
    setupSliderRow(opacityLabel, opacitySlider, opacityAmountLabel, opacityResetButton);

    flipHorizontallyCheckbox = new QCheckBox(QStringLiteral("Horizontal"));
    flipVerticallyCheckbox = new QCheckBox(QStringLiteral("Vertical"));
    new NormalButtonCell(flipHorizontallyCheckbox);
    new NormalButtonCell(flipVerticallyCheckbox);
    addRow(flipLabel, {flipHorizontallyCheckbox, flipVerticallyCheckbox}, flipResetButton);

    setupLeftRightAlignmentAndStackingOfResetButtons(true);
    for (QWidget *control : {static_cast<QWidget *>(scaleSlider)})
        attachCameraGeometryModificationNotification(control);
    for (int i = 0; i < 3; ++i)
        for (QWidget *control : {static_cast<QWidget *>(positionText[i]), static_cast<QWidget *>(positionStepper[i]),
                                 static_cast<QWidget *>(rotationText[i]), static_cast<QWidget *>(rotationStepper[i])})
            attachCameraGeometryModificationNotification(control);
}

void GeometrySectionViewController::setup3DTextAndSliders(QLabel *label, QPushButton *reset,
                                                          std::array<CustomNSTextField *, 3> &fields,
                                                          std::array<QLXStepper *, 3> &steppers,
                                                          const std::shared_ptr<NumberFormatter> &formatter,
                                                          double minimum, double maximum)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::vector<QWidget *> limited;
    for (int i = 0; i < 3; ++i) {
        fields[i] = new CustomNSTextField;
        fields[i]->setMinimumWidth(minimumTextWidth());
        steppers[i] = new QLXStepper;
        if (QLXWindowTheme::disabled())
            new NormalStepperCell(steppers[i]);
        else
            new BlackStepperCell(steppers[i]);
        if (i > 0)
            layout->addSpacing(4);
        layout->addWidget(fields[i], 1);
        layout->addWidget(steppers[i]);
        limited.push_back(fields[i]);
        limited.push_back(steppers[i]);
    }
    formatter->setMinimum(minimum);
    formatter->setMaximum(maximum);
    setupLimits(minimum, maximum, 1, limited);
    addRow(label, {row}, reset);
}

std::vector<QLineEdit *> GeometrySectionViewController::textFieldsToFixHeightOf() const
{
    return {positionText[0], positionText[1], positionText[2], rotationText[0], rotationText[1], rotationText[2]};
}

std::vector<QLabel *> GeometrySectionViewController::labels() const
{
    return {scaleLabel, positionLabel, rotationLabel, opacityLabel, flipLabel};
}

std::vector<QPushButton *> GeometrySectionViewController::resetButtons() const
{
    return {scaleResetButton, positionResetButton, rotationResetButton, opacityResetButton, flipResetButton};
}

std::vector<QWidget *> GeometrySectionViewController::viewsForVerticalSpacing() const
{
    return {scaleSlider, positionStepper[0], rotationStepper[0], opacitySlider, flipHorizontallyCheckbox};
}

void GeometrySectionViewController::bindSectionsToSelectedObjects()
{
    plat::PropertyBindingOptions scaleOptions;
    scaleOptions.sliderScale = kScaleSliderSteps;
    const ControllerPtr controller = bindSlider(scaleSlider, nullptr, QStringLiteral("nonLinearUniformScale"),
                                                QStringLiteral("uniformScale"), scaleOptions, scaleResetButton);
    if (!controller)
        return;
    plat::PropertyBinding::bind(scaleAmountLabel, QStringLiteral("text"), controller,
                                arrayControllerPathForName(QStringLiteral("uniformScale")),
                                formatterOptions(m_percentFormatter, true));
    plat::PropertyBindingOptions opacityOptions;
    opacityOptions.sliderScale = 100;
    bindSlider(opacitySlider, nullptr, QStringLiteral("opacity"), QStringLiteral("opacity"), opacityOptions,
               opacityResetButton);
    plat::PropertyBinding::bind(opacityAmountLabel, QStringLiteral("text"), controller,
                                arrayControllerPathForName(QStringLiteral("opacity")),
                                formatterOptions(m_percentFormatter, true));

    bindVector(QStringLiteral("translation"), positionText, positionStepper, m_positionFormatter, positionResetButton);
    bindVector(QStringLiteral("draggerRotation"), rotationText, rotationStepper, m_rotationFormatter,
               rotationResetButton);

    const ControllerPtr flips = bindAndRecordPropertyName(QStringLiteral("checked"), flipHorizontallyCheckbox,
                                                          QStringLiteral("flipHorizontally"));
    bindAndRecordPropertyName(QStringLiteral("checked"), flipVerticallyCheckbox, QStringLiteral("flipVertically"));
    for (QCheckBox *box : {flipHorizontallyCheckbox, flipVerticallyCheckbox})
        if (auto *tracking = dynamic_cast<ZephroCustomUndoTracking *>(QLXControlCell::cellOf(box)))
            tracking->setCustomUndoTrackingTarget(parentBindingController(), box->objectName());
    registerResetButtonSendsSelector(
        flipResetButton, QStringLiteral("resetFlipHorizontallyAndVertically"),
        [](BasicSegment &segment) {
            segment.resetFlipHorizontallyAndVertically();
            return true;
        },
        flips);
    updateConstraintsCalledFromSectionView();
}

void GeometrySectionViewController::bindVector(const QString &property, std::array<CustomNSTextField *, 3> &fields,
                                               std::array<QLXStepper *, 3> &steppers,
                                               const std::shared_ptr<NumberFormatter> &formatter, QPushButton *reset)
{
    std::vector<std::pair<QString, TextAndStepper>> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back({kSuffixes[i], {fields[i], steppers[i]}});
    bindTextAndSteppers(rows, property, formatterOptions(formatter, false), reset);
}

void GeometrySectionViewController::updateConstraintsCalledFromSectionView()
{
    XIBSectionController::updateConstraintsCalledFromSectionView();
    const auto panel = xibPropertiesPanelController();
    const bool flippable = panel && panel->selectedSegmentsCanBeFlipped();
    for (QWidget *control : {static_cast<QWidget *>(flipHorizontallyCheckbox),
                             static_cast<QWidget *>(flipVerticallyCheckbox), static_cast<QWidget *>(flipResetButton)})
        if (control)
            control->setEnabled(flippable);
}

void GeometrySectionViewController::attachCameraGeometryModificationNotification(QWidget *control)
{
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    auto notify = [weakSelf] {
        if (const auto self = std::static_pointer_cast<GeometrySectionViewController>(weakSelf.lock()))
            self->modifiedStuffs();
    };
    if (auto *slider = qobject_cast<QSlider *>(control))
        QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, notify);
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        QObject::connect(field, &QLineEdit::returnPressed, field, notify);
    else if (auto *stepper = qobject_cast<QLXStepper *>(control))
        QObject::connect(stepper, &QLXStepper::stepped, stepper, notify);
}

void GeometrySectionViewController::modifiedStuffs()
{
    const auto panel = parentBindingController();
    if (!panel)
        return;
    QVariantList segments;
    for (const plat::ObservablePtr &object : panel->getSelectedObjects())
        if (const auto segment = std::dynamic_pointer_cast<BasicSegment>(object))
            segments << plat::variantFromObject(segment);
    plat::NotificationCenter::defaultCenter().post(QLXProjectTranslationChangedByUser, {},
                                                   {{QStringLiteral("segments"), segments}});
}
