#include "QLXSharedEditing/Source/Properties2/BackgroundSectionViewController.h"

#include "QLXSharedEditing/Source/Model/Segment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/SelectedObjectPopUpButton.h"

#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

// Fades a control to the alpha (a quarter of a second), keeping the target.
void backgroundSectionAnimateAlpha(QWidget *control, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(control->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(control);
        effect->setOpacity(1.0);
        control->setGraphicsEffect(effect);
    }
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(250);
    animation->setEndValue(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

BackgroundSectionViewController::BackgroundSectionViewController() = default;

BackgroundSectionViewController::~BackgroundSectionViewController() = default;

QVariantList BackgroundSectionViewController::colourTypes()
{
    QVariantList entries;
    int mode = 0;
    for (const char *title : {"None", "Solid", "Gradient"})
        entries << QVariantMap {{QStringLiteral("value"), QString::fromUtf8(title)},
                                {QStringLiteral("object"), mode++}};
    return entries;
}

void BackgroundSectionViewController::loadViewSetupUIControls()
{
    XIBSectionController::loadViewSetupUIControls();
    if (StandardSectionView *view = backgroundSelectionView())
        view->setController(this);
    typeResetPlaceholder = createResetButtonPlaceholder();
    typeLabel = createLabel(QStringLiteral("Type:"));
    colourLabel = createLabel(QStringLiteral("Colour:"));
    colorResetButton = createNamedResetButton(QStringLiteral("backgroundColour"));
    setupControls();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
    setupColourWellActions({firstColourWell, secondColourWell});
}

StandardSectionView *BackgroundSectionViewController::backgroundSelectionView()
{
    return dynamic_cast<StandardSectionView *>(view());
}

void BackgroundSectionViewController::setupControls()
{
    typePopup = new SelectedObjectPopUpButton;
    new NormalPopupCell(typePopup);
    typePopup->setEntries(colourTypes());
    addRow(typeLabel, {typePopup}, typeResetPlaceholder);
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    QObject::connect(typePopup, &QComboBox::activated, typePopup, [weakSelf] {
        if (const auto self = std::static_pointer_cast<BackgroundSectionViewController>(weakSelf.lock()))
            self->newGradientChoice();
    });
    // The model's type shown by the pop-up (after undo, a new selection).
    QObject::connect(typePopup, &SelectedObjectPopUpButton::selectedObjectChanged, typePopup, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->updateConstraintsCalledFromSectionView();
    });

    firstColourWell = new CustomUndoColorWell;
    secondColourWell = new CustomUndoColorWell;
    setSizeOfColorWell(firstColourWell);
    setSizeOfColorWell(secondColourWell);
    slider = createSlider();
    setupSliderLimits(slider, 0, kStopSliderSteps);
    slider->setMinimumWidth(80);
    slider->setTracking(true);
    addRow(colourLabel, {firstColourWell, slider, secondColourWell}, colorResetButton);
    // Their bindings enable them whenever they show a new value: the fill
    // type decides again.
    auto decideAgain = [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->updateConstraintsCalledFromSectionView();
    };
    QObject::connect(slider, &QSlider::valueChanged, slider, decideAgain);
    QObject::connect(secondColourWell, &CustomUndoColorWell::colorChanged, secondColourWell, decideAgain);
}

std::vector<QLabel *> BackgroundSectionViewController::labels() const { return {typeLabel, colourLabel}; }

std::vector<QPushButton *> BackgroundSectionViewController::resetButtons() const
{
    return {typeResetPlaceholder, colorResetButton};
}

std::vector<QWidget *> BackgroundSectionViewController::viewsForVerticalSpacing() const
{
    return {typePopup, firstColourWell};
}

void BackgroundSectionViewController::bindSectionsToSelectedObjects()
{
    bindAndRecordPropertyName(QStringLiteral("selectedObject"), typePopup, kSegmentBackgroundMode);
    setCustomUndoTrackingTargetOfCell(typePopup, kSegmentBackgroundMode);
    plat::PropertyBindingOptions stopOptions;
    stopOptions.sliderScale = kStopSliderSteps;
    bindSlider(slider, nullptr, kSegmentBackgroundColourStop, {}, stopOptions, nullptr);
    bindAndRecordPropertyName(QStringLiteral("color"), firstColourWell, kSegmentBackgroundTop);
    const ControllerPtr colours = bindAndRecordPropertyName(QStringLiteral("color"), secondColourWell,
                                                            kSegmentBackgroundBottom);
    registerResetButtonSendsSelector(
        colorResetButton, QStringLiteral("resetBackgroundColour"),
        [](BasicSegment &segment) {
            auto *shape = dynamic_cast<ShapeSegment *>(&segment);
            if (!shape)
                return false;
            shape->resetBackgroundColour();
            return true;
        },
        colours);
    updateConstraintsCalledFromSectionView();
}

void BackgroundSectionViewController::newGradientChoice()
{
    if (QWidget *sectionView = view())
        sectionView->updateGeometry();
    updateConstraintsCalledFromSectionView();
}

void BackgroundSectionViewController::updateConstraintsCalledFromSectionView()
{
    XIBSectionController::updateConstraintsCalledFromSectionView();
    const ControllerPtr controller = appropriateArrayControllerForPropertyTargetClass(QStringLiteral("ShapeSegment"));
    if (!controller || !slider || !secondColourWell)
        return;
    const QVariant mode = controller->value(kSegmentBackgroundMode);
    bool show = true;
    if (!plat::ArrayController::markerKind(mode)) {
        bool number = false;
        const int value = mode.toInt(&number);
        show = !number || (value != 0 && value != 1);
    }
    for (QWidget *control : {static_cast<QWidget *>(slider), static_cast<QWidget *>(secondColourWell)})
        control->setEnabled(show);
    if (m_gradientShown == show)
        return;
    m_gradientShown = show;
    for (QWidget *control : {static_cast<QWidget *>(slider), static_cast<QWidget *>(secondColourWell)})
        backgroundSectionAnimateAlpha(control, show ? 1.0 : 0.0);
}
