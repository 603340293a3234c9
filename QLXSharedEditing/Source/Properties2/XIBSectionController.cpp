#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBDisclosableSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackResetCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackStepperCell.h"
#include "QLXSharedModern/BlackWindow/NormalButtonCell.h"
#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"
#include "QLXSharedModern/BlackWindow/NormalStepperCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"
#include "QLXSharedModern/BlackWindow/QLXControlCell.h"
#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QEvent>
#include <QtGui/QDoubleValidator>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

// --- StandardSectionView --------------------------------------------------------------

StandardSectionView::StandardSectionView(QWidget *parent)
    : QWidget(parent)
{}

bool StandardSectionView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && m_controller)
        m_controller->updateConstraintsCalledFromSectionView();
    return handled;
}

// --- XIBSectionController -----------------------------------------------------------------

XIBSectionController::XIBSectionController() = default;

XIBSectionController::~XIBSectionController()
{
    // A section not placed in a wrapper still owns its view.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QLabel *XIBSectionController::labelViewForResetButton(QPushButton *button) const
{
    const std::vector<QPushButton *> buttons = resetButtons();
    const std::vector<QLabel *> sectionLabels = labels();
    if (buttons.size() != sectionLabels.size())
        return nullptr;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == button)
            return sectionLabels[i];
    return nullptr;
}

QString XIBSectionController::targetClass() const { return QStringLiteral("BasicSegment"); }

int XIBSectionController::minimumTextWidth() const { return QLXWindowTheme::disabled() ? 50 : 30; }

void XIBSectionController::loadView()
{
    if (m_view)
        return;
    m_view = new StandardSectionView;
    m_view->setController(this);
    m_grid = new QGridLayout(m_view);
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(verticalSpacing());
    loadViewSetupUIControls();
    fixSizesOfVariousFields(textFieldsToFixHeightOf());
}

QWidget *XIBSectionController::view()
{
    loadView();
    return m_view;
}

void XIBSectionController::fixSizesOfVariousFields(const std::vector<QLineEdit *> &fields)
{
    const std::shared_ptr<BoundPropertiesPanelViewController> panel = parentBindingController();
    for (QLineEdit *field : fields) {
        if (!field)
            continue;
        if (panel)
            panel->watchTextField(field);
        // A field whose height the section did not set is 20 high.
        if (!field->isReadOnly() && field->minimumHeight() == 0 && field->maximumHeight() == QWIDGETSIZE_MAX)
            field->setFixedHeight(20);
    }
}

std::shared_ptr<BoundPropertiesPanelViewController> XIBSectionController::parentBindingController() const
{
    const auto wrapper = parentWrapper();
    return wrapper ? std::static_pointer_cast<BoundPropertiesPanelViewController>(wrapper->parentPanel()) : nullptr;
}

std::shared_ptr<XIBPropertiesPanelViewController> XIBSectionController::xibPropertiesPanelController() const
{
    return std::dynamic_pointer_cast<XIBPropertiesPanelViewController>(parentBindingController());
}

// --- Layout ------------------------------------------------------------------------------

void XIBSectionController::setupSliderRow(QLabel *label, QAbstractSlider *slider, QWidget *feedbackLabel,
                                          QPushButton *resetButton)
{
    slider->setTracking(true);
    slider->setMinimumWidth(80);
    addRow(label, {slider, feedbackLabel}, resetButton);
}

void XIBSectionController::setupSliderRow(QLabel *label, QAbstractSlider *slider, QWidget *feedbackLabel,
                                          QPushButton *resetButton, const std::shared_ptr<NumberFormatter> &formatter)
{
    setFeedbackFormatter(feedbackLabel, formatter);
    setupSliderRow(label, slider, feedbackLabel, resetButton);
}

void XIBSectionController::setFeedbackFormatter(QWidget *feedbackLabel,
                                                const std::shared_ptr<NumberFormatter> &formatter)
{
    if (feedbackLabel && formatter)
        m_feedbackFormatters[feedbackLabel] = formatter;
}

void XIBSectionController::addRow(QLabel *label, const std::vector<QWidget *> &controls, QPushButton *resetButton)
{
    loadView();
    const int row = m_nextRow++;
    if (label)
        m_grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    int column = 1;
    for (QWidget *control : controls)
        if (control)
            m_grid->addWidget(control, row, column++);
    if (resetButton)
        m_grid->addWidget(resetButton, row, 4, Qt::AlignRight | Qt::AlignVCenter);
    m_grid->setColumnStretch(1, 1);
}

void XIBSectionController::setupLeftRightAlignmentAndStackingOfResetButtons(bool stack)
{
    const std::vector<QPushButton *> buttons = resetButtons();
    if (buttons.empty())
        return;
    const int width = resetButtonWidth();
    for (QPushButton *button : buttons) {
        button->setFixedSize(width, width);
        new BlackResetCell(button);
        button->setText({});
        if (button->objectName().isEmpty())
            button->setObjectName(QString::number(quintptr(button), 16));
        button->setObjectName(QStringLiteral("noHUD.resetButton-") + button->objectName());
        const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
        QObject::connect(button, &QAbstractButton::clicked, button, [weakSelf, button] {
            if (const auto self = weakSelf.lock())
                self->resetPropertyToDefault(button);
        });
    }
    if (stack && m_grid)
        m_grid->setContentsMargins(m_grid->contentsMargins().left(), 10, m_grid->contentsMargins().right(), 20);
}

void XIBSectionController::setSizeOfColorWell(QWidget *well) { well->setFixedSize(40, 24); }

void XIBSectionController::setSpecificLabelWidthConstraint(int width)
{
    for (QLabel *label : labels())
        if (label)
            label->setFixedWidth(width);
}

QPushButton *XIBSectionController::createResetButton()
{
    auto *button = new QPushButton;
    button->setVisible(false);
    button->setEnabled(false);
    return button;
}

QPushButton *XIBSectionController::createResetButtonPlaceholder()
{
    auto *button = new QPushButton;
    button->setVisible(false);
    return button;
}

QLabel *XIBSectionController::createLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QSlider *XIBSectionController::createSlider()
{
    auto *slider = new QSlider(Qt::Horizontal);
    new NormalSliderCell(slider);
    return slider;
}

QCheckBox *XIBSectionController::createCheckbox(const QString &title)
{
    auto *box = new QCheckBox(title);
    new NormalButtonCell(box);
    return box;
}

QLXStepper *XIBSectionController::createStepper()
{
    auto *stepper = new QLXStepper;
    if (QLXWindowTheme::disabled())
        new NormalStepperCell(stepper);
    else
        new BlackStepperCell(stepper);
    return stepper;
}

QPushButton *XIBSectionController::createNamedResetButton(const QString &name)
{
    QPushButton *button = createResetButton();
    button->setObjectName(name);
    button->setVisible(true);
    button->setEnabled(true);
    return button;
}

// --- Binding -----------------------------------------------------------------------------

QString XIBSectionController::arrayControllerPathForName(const QString &keyPath)
{
    return BoundPropertiesPanelViewController::arrayControllerPathForName(keyPath);
}

plat::PropertyBindingOptions XIBSectionController::formatterOptions(const std::shared_ptr<NumberFormatter> &formatter,
                                                                    bool continuous)
{
    plat::PropertyBindingOptions options;
    options.continuouslyUpdatesValue = continuous;
    if (!formatter)
        return options;
    options.toView = [formatter](const QVariant &value) -> QVariant {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? formatter->stringForObjectValue(number) : QString();
    };
    options.fromView = [formatter](const QVariant &shown) -> std::optional<QVariant> {
        if (const std::optional<double> number = formatter->getObjectValue(shown.toString()))
            return QVariant(*number);
        return std::nullopt;
    };
    return options;
}

bool XIBSectionController::setCustomUndoTrackingTargetOfCell(QWidget *control, const QString &keyPath) const
{
    ZephroCustomUndoTracking *tracking = dynamic_cast<ZephroCustomUndoTracking *>(control);
    if (!tracking)
        tracking = dynamic_cast<ZephroCustomUndoTracking *>(QLXControlCell::cellOf(control));
    if (!tracking)
        return false;
    tracking->setCustomUndoTrackingTarget(parentBindingController(), keyPath);
    return true;
}

XIBSectionController::ControllerPtr XIBSectionController::appropriateArrayControllerForPropertyTargetClass(
    const QString &className) const
{
    const auto panel = parentBindingController();
    return panel ? panel->appropriateArrayControllerForPropertyTargetClass(className) : nullptr;
}

XIBSectionController::ControllerPtr XIBSectionController::bindAndRecordPropertyName(
    const QString &bindingName, QWidget *view, const QString &keyPath, plat::PropertyBindingOptions options)
{
    if (view)
        view->setObjectName(keyPath);
    const auto panel = parentBindingController();
    return panel ? panel->bindAndRecordPropertyName(bindingName, view, keyPath, targetClass(), options) : nullptr;
}

XIBSectionController::ControllerPtr XIBSectionController::bindSlider(QAbstractSlider *slider, QWidget *feedbackLabel,
                                                                     const QString &propertyName,
                                                                     const QString &feedbackPropertyName,
                                                                     plat::PropertyBindingOptions options,
                                                                     QPushButton *resetButton)
{
    const ControllerPtr controller = bindAndRecordPropertyName(QStringLiteral("value"), slider, propertyName, options);
    if (!controller)
        return nullptr;
    if (feedbackLabel) {
        const auto formatter = m_feedbackFormatters.find(feedbackLabel);
        const std::shared_ptr<NumberFormatter> shownThrough = formatter == m_feedbackFormatters.end()
                                                                  ? nullptr
                                                                  : formatter->second;
        if (auto *field = qobject_cast<QLineEdit *>(feedbackLabel)) {
            // A typed value is one edit, written when the field is left.
            field->setObjectName(feedbackPropertyName);
            if (const auto panel = parentBindingController(); panel && !field->property("vk.watched").toBool()) {
                panel->watchTextField(field);
                field->setProperty("vk.watched", true);
            }
            plat::PropertyBinding::bind(field, QStringLiteral("text"), controller,
                                        arrayControllerPathForName(feedbackPropertyName),
                                        formatterOptions(shownThrough, false));
        } else {
            plat::PropertyBinding::bind(
                feedbackLabel, QStringLiteral("text"), controller, arrayControllerPathForName(feedbackPropertyName),
                shownThrough ? formatterOptions(shownThrough, true) : plat::PropertyBindingOptions {});
        }
    }
    if (auto *tracking = dynamic_cast<ZephroCustomUndoTracking *>(QLXControlCell::cellOf(slider)))
        tracking->setCustomUndoTrackingTarget(parentBindingController(), propertyName);
    if (resetButton)
        registerResetButtonResetsPropertyNamed(resetButton, feedbackPropertyName, controller);
    return controller;
}

XIBSectionController::ControllerPtr XIBSectionController::bindTextAndSteppers(
    const std::vector<std::pair<QString, TextAndStepper>> &fields, const QString &propertyName,
    plat::PropertyBindingOptions options, QPushButton *resetButton)
{
    ControllerPtr controller;
    for (const auto &[suffix, pair] : fields) {
        const QString keyPath = propertyName + suffix;
        auto [field, stepper] = pair;
        if (auto *tracking = dynamic_cast<ZephroCustomUndoTracking *>(QLXControlCell::cellOf(stepper))) {
            tracking->setCustomUndoTrackingTarget(parentBindingController(), keyPath);
        } else {
            QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagWarning, kQLXLogAsync,
                         "WARNING: You've a stepper setup setup in a vector that doesn't implement "
                         "ZephroCustomUndoTracking. So no undo support for you. Name: %@",
                         keyPath);
        }
        controller = bindAndRecordPropertyName(QStringLiteral("text"), field, keyPath, options);
        if (stepper)
            bindAndRecordPropertyName(qobject_cast<QLXStepper *>(stepper) ? QStringLiteral("doubleValue")
                                                                          : QStringLiteral("value"),
                                      stepper, keyPath);
    }
    if (resetButton && controller)
        registerResetButtonResetsPropertyNamed(resetButton, propertyName, controller);
    return controller;
}

void XIBSectionController::setupColourWellActions(const std::vector<CustomUndoColorWell *> &wells)
{
    const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
    for (CustomUndoColorWell *well : wells) {
        if (!well)
            continue;
        QObject::connect(well, &CustomUndoColorWell::colorChangedFrom, well,
                         [weakSelf, well](const QColor &oldColour, const QColor &newColour) {
                             const auto self = weakSelf.lock();
                             const auto panel = self ? self->parentBindingController() : nullptr;
                             if (!panel)
                                 return;
                             const auto undo = panel->undoManager();
                             if (undo && (undo->isUndoing() || undo->isRedoing())) {
                                 QLXLogInArea(kLoggingQLXUndo, kQLXLogFlagVerbose, kQLXLogAsync,
                                              "Skipping recording new undo for %@, it's performing undo/redo already",
                                              well->objectName());
                                 return;
                             }
                             panel->colourWellWithIdentifierChangedValue(well->objectName(), oldColour, newColour);
                         });
    }
}

// --- Limits ------------------------------------------------------------------------------

void XIBSectionController::setupLimits(double minimum, double maximum, double increment,
                                       const std::vector<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(control)) {
            spin->setRange(minimum, maximum);
            if (increment != 0)
                spin->setSingleStep(increment);
            spin->setWrapping(increment != 0);
        } else if (auto *intSpin = qobject_cast<QSpinBox *>(control)) {
            intSpin->setRange(int(minimum), int(maximum));
            if (increment != 0)
                intSpin->setSingleStep(int(increment));
            intSpin->setWrapping(increment != 0);
        } else if (auto *stepper = qobject_cast<QLXStepper *>(control)) {
            stepper->setMinValue(minimum);
            stepper->setMaxValue(maximum);
            if (increment != 0)
                stepper->setIncrement(increment);
            stepper->setValueWraps(increment != 0);
        } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
            if (auto *validator = qobject_cast<QDoubleValidator *>(const_cast<QValidator *>(field->validator())))
                validator->setRange(minimum, maximum, validator->decimals());
        }
    }
}

void XIBSectionController::setupSliderLimits(QAbstractSlider *slider, int minimum, int maximum)
{
    slider->setRange(minimum, maximum);
}

// --- Reset -------------------------------------------------------------------------------

void XIBSectionController::registerResetButtonResetsPropertyNamed(QAbstractButton *button, const QString &keyPath,
                                                                  const ControllerPtr &controller)
{
    if (!button || keyPath.isEmpty() || !controller)
        return;
    m_resetMapping[button] = ResetEntry {controller, keyPath, {}, {}};
}

void XIBSectionController::registerResetButtonSendsSelector(QAbstractButton *button, const QString &selectorName,
                                                            ResetSelector selector, const ControllerPtr &controller)
{
    if (!button || selectorName.isEmpty() || !selector || !controller)
        return;
    m_resetMapping[button] = ResetEntry {controller, {}, selectorName, std::move(selector)};
}

void XIBSectionController::resetPropertyToDefault(QAbstractButton *sender)
{
    const auto it = m_resetMapping.find(sender);
    if (it == m_resetMapping.end())
        return;
    const ResetEntry entry = it->second;
    const ControllerPtr controller = entry.controller.lock();
    if (!controller || (entry.property.isEmpty() && !entry.selector))
        return;
    const std::vector<plat::ObservablePtr> content = controller->content();
    // One click is one step, whether or not a group per event is open: the
    // group goes on the undo manager of the first segment's project, which
    // is the one of every segment the inspector shows.
    // A reset sent to the segments as an operation is one step too, however
    // many segments register their own undo inside it.
    std::shared_ptr<plat::UndoManager> groupUndo;
    for (const plat::ObservablePtr &object : content)
        if (const auto segment = std::dynamic_pointer_cast<BasicSegment>(object); segment && segment->project()) {
            groupUndo = segment->project()->undoManager();
            break;
        }
    if (!groupUndo)
        if (const auto panel = parentBindingController())
            groupUndo = panel->undoManager();
    if (groupUndo)
        groupUndo->beginUndoGrouping();
    for (const plat::ObservablePtr &object : content) {
        const auto segment = std::dynamic_pointer_cast<BasicSegment>(object);
        if (!segment)
            continue;
        if (entry.selector) {
            try {
                entry.selector(*segment);
            } catch (const std::exception &exception) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't send selector %@ to the selectd objects, %@",
                       entry.selectorName, QString::fromUtf8(exception.what()));
            }
            continue;
        }
        resetSegmentProperty(segment, entry.property);
    }
    if (groupUndo) {
        if (entry.selector)
            groupUndo->setActionName(QStringLiteral("Reset"));
        groupUndo->endUndoGrouping();
    }
}

void XIBSectionController::resetSegmentProperty(const std::shared_ptr<BasicSegment> &segment, const QString &keyPath)
{
    const auto panel = parentBindingController();
    // A segment outside a project (not yet placed) undoes on the panel's
    // undo manager.
    const std::shared_ptr<Project> project = segment->project();
    const std::shared_ptr<plat::UndoManager> undo = project ? project->undoManager()
                                                    : panel ? panel->undoManager()
                                                            : nullptr;
    if (!panel || !undo)
        return;
    const QVariant current = segment->valueForKeyPath(keyPath);
    const plat::ObservablePtr object = segment;
    const std::weak_ptr<BoundPropertiesPanelViewController> weakPanel = panel;
    auto registerRestore = [&](const QString &path, const QVariant &old) {
        undo->registerUndo(panel.get(), [weakPanel, object, path, old] {
            if (const auto p = weakPanel.lock())
                p->setValueAndRegisterAnotherUndoOn(object, path, old);
        });
    };
    // A vector goes back component by component; each component write puts
    // a new vector on the segment, so no step shares the one it holds.
    if (const auto vector = plat::objectFromVariant<QLXVector3>(current)) {
        registerRestore(keyPath + QStringLiteral(".x"), vector->x());
        registerRestore(keyPath + QStringLiteral(".y"), vector->y());
        registerRestore(keyPath + QStringLiteral(".z"), vector->z());
    } else {
        registerRestore(keyPath, current);
    }
    undo->setActionName(QStringLiteral("Reset"));
    segment->setDefaultForKey(keyPath);
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Set %@ to default on %@", keyPath, segment->uid());
}
