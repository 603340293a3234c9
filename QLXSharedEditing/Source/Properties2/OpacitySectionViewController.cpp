#include "QLXSharedEditing/Source/Properties2/OpacitySectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/EffectRampKeyPath.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"

#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

// Puts both durations of a segment outside a project back, registering the
// opposite (the project's visual-state undo does this for placed segments).
void registerDurationsUndo(const std::shared_ptr<plat::UndoManager> &undo, const plat::ObservablePtr &object,
                           const QString &inKey, const QString &outKey)
{
    const QVariant in = object->valueForKey(inKey);
    const QVariant out = object->valueForKey(outKey);
    const std::weak_ptr<plat::UndoManager> weakUndo = undo;
    undo->registerUndo(object.get(), [weakUndo, object, inKey, outKey, in, out] {
        if (const auto manager = weakUndo.lock())
            registerDurationsUndo(manager, object, inKey, outKey);
        object->setValueForKey(in, inKey);
        object->setValueForKey(out, outKey);
    });
}

} // namespace

OpacitySectionViewController::OpacitySectionViewController(bool withEnableCheckbox)
    : m_withEnableCheckbox(withEnableCheckbox)
{}

OpacitySectionViewController::~OpacitySectionViewController() = default;

int OpacitySectionViewController::textWidth() const { return QLXWindowTheme::disabled() ? 60 : 40; }

void OpacitySectionViewController::loadViewSetupUIControls()
{
    XIBSectionController::loadViewSetupUIControls();
    m_percentFormatter = ZephroGeometryUtils::getPercentageFormatterWithMultiplier(100);
    if (m_withEnableCheckbox) {
        enabledOrDisabledCheckbox = createCheckbox(QStringLiteral("Enabled"));
        enabledOrDisabledCheckbox->setFixedHeight(16);
        resetPlaceholder = createResetButtonPlaceholder();
        addRow(nullptr, {}, resetPlaceholder);
        grid()->addWidget(enabledOrDisabledCheckbox, grid()->rowCount() - 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
    }
    setupSliders();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
}

void OpacitySectionViewController::setupSliders()
{
    auto row = [this](QLabel *&label, const char *title, QLineEdit *&one, QLXStepper *&stepperOne, QLabel *&to,
                      QLineEdit *&two, QLXStepper *&stepperTwo, QLabel *&over, QSlider *&slider, QLineEdit *&amount,
                      QPushButton *&reset, const QString &resetName) {
        label = createLabel(QString::fromUtf8(title));
        one = new CustomNSTextField;
        two = new CustomNSTextField;
        stepperOne = createStepper();
        stepperTwo = createStepper();
        to = new QLabel(QStringLiteral("to"));
        over = new QLabel(QStringLiteral("over"));
        slider = createSlider();
        amount = new QLineEdit;
        reset = createNamedResetButton(resetName);
        setupFromToGrouping(label, one, stepperOne, to, two, stepperTwo, over, slider, amount, reset);
    };
    row(inFromLabel, "In from:", inFromTextOne, inFromTextOneStepper, inFromToLabel, inFromTextTwo,
        inFromTextTwoStepper, inFromOverLabel, inSlider, inAmount, inResetButton, QStringLiteral("rampIn"));
    row(outFromLabel, "Out from:", outFromTextOne, outFromTextOneStepper, outFromToLabel, outFromTextTwo,
        outFromTextTwoStepper, outFromOverLabel, outSlider, outAmount, outResetButton, QStringLiteral("rampOut"));
}

void OpacitySectionViewController::alignStepper(QLXStepper *stepper, QLineEdit *text)
{
    if (QWidget *row = text->parentWidget())
        if (auto *line = qobject_cast<QHBoxLayout *>(row->layout()))
            line->insertWidget(line->indexOf(text) + 1, stepper, 0, Qt::AlignVCenter);
}

void OpacitySectionViewController::setupFromToGrouping(QLabel *label, QLineEdit *textOne, QLXStepper *stepperOne,
                                                       QLabel *toLabel, QLineEdit *textTwo, QLXStepper *stepperTwo,
                                                       QLabel *overLabel, QSlider *slider, QLineEdit *amountLabel,
                                                       QPushButton *resetButton)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QLineEdit *text : {textOne, textTwo}) {
        text->setFixedWidth(textWidth());
        setupLimits(0, maximumRampValue(), 0, {text});
    }
    for (QLXStepper *stepper : {stepperOne, stepperTwo}) {
        stepper->setMinValue(0);
        stepper->setMaxValue(maximumRampValue());
        stepper->setIncrement(kStepperIncrement);
        stepper->setValueWraps(false);
    }
    layout->addWidget(textOne);
    alignStepper(stepperOne, textOne);
    layout->addWidget(toLabel);
    layout->addWidget(textTwo);
    alignStepper(stepperTwo, textTwo);
    layout->addWidget(overLabel);
    slider->setMinimumWidth(40);
    slider->setRange(0, 15 * kDurationSliderSteps);
    slider->setTracking(true);
    layout->addWidget(slider, 1);
    amountLabel->setFixedWidth(textWidth());
    layout->addWidget(amountLabel);
    setFeedbackFormatter(amountLabel, ZephroGeometryUtils::getTimeInSecondsFormatter());
    addRow(label, {line}, resetButton);
}

std::vector<QLineEdit *> OpacitySectionViewController::textFieldsToFixHeightOf() const
{
    return {inFromTextOne, inFromTextTwo, outFromTextOne, outFromTextTwo};
}

std::vector<QLabel *> OpacitySectionViewController::labels() const { return {inFromLabel, outFromLabel}; }

std::vector<QPushButton *> OpacitySectionViewController::resetButtons() const
{
    if (resetPlaceholder)
        return {resetPlaceholder, inResetButton, outResetButton};
    return {inResetButton, outResetButton};
}

std::vector<QWidget *> OpacitySectionViewController::viewsForVerticalSpacing() const
{
    if (enabledOrDisabledCheckbox)
        return {enabledOrDisabledCheckbox, inFromTextOne, outFromTextOne};
    return {inFromTextOne, outFromTextOne};
}

QLabel *OpacitySectionViewController::labelViewForResetButton(QPushButton *button) const
{
    if (button == resetPlaceholder)
        return nullptr;
    if (button == inResetButton)
        return inFromLabel;
    if (button == outResetButton)
        return outFromLabel;
    return XIBSectionController::labelViewForResetButton(button);
}

void OpacitySectionViewController::bindSectionsToSelectedObjects() { bindRampRows(); }

void OpacitySectionViewController::bindRampRows()
{
    const QString effect = nameOfEffectToBindTo();
    const QString ramp = effect + QStringLiteral(".ramp");
    const plat::PropertyBindingOptions percent = formatterOptions(m_percentFormatter, false);
    ControllerPtr controller;
    for (const auto &[suffix, field, stepper] :
         {std::tuple {QStringLiteral(".inStartValue"), inFromTextOne, inFromTextOneStepper},
          std::tuple {QStringLiteral(".inEndValue"), inFromTextTwo, inFromTextTwoStepper},
          std::tuple {QStringLiteral(".outStartValue"), outFromTextOne, outFromTextOneStepper},
          std::tuple {QStringLiteral(".outEndValue"), outFromTextTwo, outFromTextTwoStepper}}) {
        const ControllerPtr bound = bindTextAndSteppers({{suffix, {field, stepper}}}, ramp, percent, nullptr);
        if (!controller)
            controller = bound;
        stepper->setIncrement(kStepperIncrement);
    }

    // A duration changes the other one too: one step restores both.
    const QString inKey = effect + QStringLiteral("InDuration");
    const QString outKey = effect + QStringLiteral("OutDuration");
    if (const auto panel = parentBindingController())
        panel->addKeyPathsChangedTogether({inKey, outKey});
    plat::PropertyBindingOptions maximum;
    maximum.toView = [](const QVariant &seconds) {
        return QVariant(int(std::lround(seconds.toDouble() * kDurationSliderSteps)));
    };
    plat::PropertyBindingOptions durations;
    durations.sliderScale = kDurationSliderSteps;
    for (const auto &[slider, amount, key] :
         {std::tuple {inSlider, inAmount, inKey}, std::tuple {outSlider, outAmount, outKey}}) {
        // The limit first: the slider keeps its value inside it.
        if (const ControllerPtr limits = appropriateArrayControllerForPropertyTargetClass(targetClass()))
            plat::PropertyBinding::bind(slider, QStringLiteral("maximum"), limits,
                                        arrayControllerPathForName(QStringLiteral("durationInSecondsForProperties")),
                                        maximum);
        bindSlider(slider, amount, key, key, durations, nullptr);
    }

    if (enabledOrDisabledCheckbox) {
        const QString enabledKey = ramp + QStringLiteral(".enabled");
        bindAndRecordPropertyName(QStringLiteral("checked"), enabledOrDisabledCheckbox, enabledKey);
        setCustomUndoTrackingTargetOfCell(enabledOrDisabledCheckbox, enabledKey);
    }
    if (controller)
        addResetHandlers(controller);
}

void OpacitySectionViewController::addResetHandlers(const ControllerPtr &controller)
{
    registerRampReset(inResetButton, QStringLiteral("resetOpacityRampIn"), true, controller);
    registerRampReset(outResetButton, QStringLiteral("resetOpacityRampOut"), false, controller);
}

void OpacitySectionViewController::registerRampReset(QPushButton *button, const QString &operationName, bool in,
                                                     const ControllerPtr &controller)
{
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    const QString effect = nameOfEffectToBindTo();
    auto reset = [weakSelf, effect, in](BasicSegment &segment) {
        const auto self = weakSelf.lock();
        const auto panel = self ? self->parentBindingController() : nullptr;
        const QString ramp = effect + QStringLiteral(".ramp");
        plat::ErrorPtr error;
        if (!panel || !EffectRampKeyPath::value(segment, ramp + QStringLiteral(".enabled"), &error).isValid())
            return false;
        const plat::ObservablePtr object = segment.shared_from_this();
        // The durations go back as a pair, the values one by one.
        const QString inKey = effect + QStringLiteral("InDuration");
        const QString outKey = effect + QStringLiteral("OutDuration");
        if (const auto project = segment.project())
            project->registerUndoForVisualStateOfSegment(std::static_pointer_cast<BasicSegment>(object),
                                                         segment.importantValuesForKeys({inKey, outKey}));
        else if (const auto undo = panel->undoManager())
            registerDurationsUndo(undo, object, inKey, outKey);
        const QString prefix = ramp + (in ? QStringLiteral(".in") : QStringLiteral(".out"));
        for (const QString &field : {QStringLiteral("StartValue"), QStringLiteral("EndValue")})
            panel->setValueAndRegisterAnotherUndoOn(object, prefix + field, 1.0);
        segment.setValueForKeyPath(1.0, in ? inKey : outKey);
        return true;
    };
    registerResetButtonSendsSelector(button, operationName, reset, controller);
}
