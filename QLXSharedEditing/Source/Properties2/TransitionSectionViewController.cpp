#include "QLXSharedEditing/Source/Properties2/TransitionSectionViewController.h"

#include "QLXSharedEditing/Source/Geometry/NumberFormatter.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/PositionEditorView.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/BlackWindow/Cells/BlackPopupCell.h"
#include "QLXSharedModern/BlackWindow/Cells/BlackSliderCell.h"
#include "QLXSharedModern/BlackWindow/NormalPopupCell.h"
#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bindings/PropertyBinding.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <algorithm>

namespace {

QString transitionSectionText(const char *text) { return QCoreApplication::translate("TransitionSection", text); }

QVariantList sortedByKey(QVariantList entries, const QString &key)
{
    std::stable_sort(entries.begin(), entries.end(), [&key](const QVariant &a, const QVariant &b) {
        return QString::localeAwareCompare(a.toMap().value(key).toString(), b.toMap().value(key).toString()) < 0;
    });
    return entries;
}

// The dark pop-up cell while themes are on, the plain one otherwise; both
// report a choice as one continuous edit.
void transitionSectionPopupCell(QComboBox *popup)
{
    if (QLXWindowTheme::disabled())
        new NormalPopupCell(popup);
    else
        new BlackPopupCell(popup);
}

} // namespace

TransitionSectionViewController::TransitionSectionViewController() = default;

TransitionSectionViewController::~TransitionSectionViewController() = default;

QString TransitionSectionViewController::sectionHeading() const { return transitionSectionText("Transition"); }

QString TransitionSectionViewController::targetClass() const { return QStringLiteral("TransitionSegment"); }

QString TransitionSectionViewController::kvoPathFor(const QString &name)
{
    return QStringLiteral("transitionProperties_%1").arg(name);
}

QVariantList TransitionSectionViewController::animationTypes()
{
    return sortedByKey(TransitionFactory::transitionTypes(), QStringLiteral("readableName"));
}

QVariantList TransitionSectionViewController::animationCurveTypes()
{
    return sortedByKey(TransitionFactory::qlxAnimationCurveTypes(), QStringLiteral("value"));
}

QLabel *TransitionSectionViewController::createNewLabel(const QString &text) const
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

void TransitionSectionViewController::loadViewSetupUIControls()
{
    typeLabel = createNewLabel(transitionSectionText("Type:"));
    animationCurveLabel = createNewLabel(transitionSectionText("Curve:"));
    typePopup = new QComboBox();
    animationCurvePopup = new QComboBox();
    for (const QVariant &entry : animationTypes())
        typePopup->addItem(entry.toMap().value(QStringLiteral("readableName")).toString(),
                           entry.toMap().value(QStringLiteral("typeName")));
    for (const QVariant &entry : animationCurveTypes())
        animationCurvePopup->addItem(entry.toMap().value(QStringLiteral("value")).toString(),
                                     entry.toMap().value(QStringLiteral("object")));
    transitionSectionPopupCell(typePopup);
    transitionSectionPopupCell(animationCurvePopup);
    typeResetButton = createResetButton();
    animationCurveResetButton = createResetButton();
    typeResetButton->setObjectName(QStringLiteral("transitionType"));
    animationCurveResetButton->setObjectName(QStringLiteral("transitionCurve"));
    for (QPushButton *reset : {typeResetButton, animationCurveResetButton}) {
        reset->setVisible(true);
        reset->setEnabled(true);
    }
    addRow(typeLabel, {typePopup}, typeResetButton);
    addRow(animationCurveLabel, {animationCurvePopup}, animationCurveResetButton);
    decideIfWeNeedToShowMultipleSelectionWarning();
    createAdditionalControlsForProperties();
    setupLeftRightAlignmentAndStackingOfResetButtons(true);
    m_haveSetupAlready = true;
}

QSet<QString> TransitionSectionViewController::transitionTypesSelected() const
{
    QSet<QString> kinds;
    const auto panel = parentBindingController();
    if (!panel)
        return kinds;
    for (const auto &object : panel->getSelectedObjects())
        if (const auto transition = std::dynamic_pointer_cast<TransitionSegment>(object))
            kinds.insert(transition->transitionType());
    return kinds;
}

void TransitionSectionViewController::decideIfWeNeedToShowMultipleSelectionWarning()
{
    const QSet<QString> kinds = transitionTypesSelected();
    // Known before a rebuild, which lays out rows or the warning by it.
    m_haveMultipleTransitionTypes = kinds.size() > 1;
    if (!m_haveConstructedForTypes || *m_haveConstructedForTypes != kinds) {
        m_haveConstructedForTypes = kinds;
        SetOfControls::removeAllFromSuperview(m_additionalControls);
        m_additionalControls.clear();
        createAdditionalLabelsAndResetsButtonsForProperties();
        if (m_haveSetupAlready)
            reconstructTransitionControlsView();
    }
    if (m_haveMultipleTransitionTypes && !warningLabel) {
        warningLabel = createNewLabel(transitionSectionText("Multiple transition types selected"));
        warningLabel->setAlignment(Qt::AlignCenter);
        warningLabelPlaceholder = new QLabel();
        warningLabelPlaceholder->setVisible(false);
        warningResetButtonPlaceholder = createResetButtonPlaceholder();
        warningResetButtonPlaceholder->setObjectName(QStringLiteral("warningButton"));
        // 10 points below the curve row (the rows' spacing is 8).
        warningLabel->setContentsMargins(0, 10 - verticalSpacing(), 0, 0);
        addRow(warningLabelPlaceholder, {warningLabel}, warningResetButtonPlaceholder);
    } else if (!m_haveMultipleTransitionTypes) {
        delete warningResetButtonPlaceholder.data();
        delete warningLabel.data();
        delete warningLabelPlaceholder.data();
    }
}

void TransitionSectionViewController::iteratePropertyDefinitions(const PropertyDefinitionBlock &block) const
{
    const QSet<QString> kinds = transitionTypesSelected();
    if (kinds.size() != 1)
        return;
    plat::ErrorPtr error;
    const std::optional<QVariantList> definitions = TransitionFactory::propertyDefinitionFor(*kinds.begin(), &error);
    if (!definitions) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error getting the property definitions. %@",
               error ? error->localizedDescription() : QString());
        return;
    }
    for (const QVariant &entry : *definitions) {
        const QVariantMap definition = entry.toMap();
        if (!block(definition, definition.value(QStringLiteral("propertyName")).toString(),
                   definition.value(QStringLiteral("type")).toString()))
            return;
    }
}

void TransitionSectionViewController::createAdditionalLabelsAndResetsButtonsForProperties()
{
    iteratePropertyDefinitions([this](const QVariantMap &definition, const QString &name, const QString &type) {
        const auto row = SetOfControls::controlSetForPropertyName(m_additionalControls, name);
        row->setPropertyDescription(definition);
        if (type == QLatin1String("color") || type == QLatin1String("choice") || type == QLatin1String("slider")
            || type == QLatin1String("position"))
            createStandardPropertyLabelAndResetButton(*row);
        return true;
    });
}

void TransitionSectionViewController::createStandardPropertyLabelAndResetButton(ControlsForAProperty &row)
{
    row.setLabel(createNewLabel(QStringLiteral("%1:").arg(row.readableLabel())));
    if (row.propertyType() == QLatin1String("slider"))
        row.secondaryControls().append(new QLabel());
    // Made hidden and disabled; the parameter rows offer no reset.
    row.setResetButton(createResetButton());
}

QWidget *TransitionSectionViewController::createColourControl(const QString &name)
{
    auto *well = new CustomUndoColorWell();
    well->setObjectName(name);
    return well;
}

QWidget *TransitionSectionViewController::createDiscreteChoiceControl(ControlsForAProperty &row)
{
    auto *popup = new QComboBox();
    popup->setObjectName(row.propertyName());
    for (const QVariant &entry : row.contentArrayController())
        popup->addItem(entry.toMap().value(QStringLiteral("value")).toString(),
                       entry.toMap().value(QStringLiteral("object")));
    transitionSectionPopupCell(popup);
    return popup;
}

QWidget *TransitionSectionViewController::createSliderControl(ControlsForAProperty &row)
{
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(row.propertyName());
    if (QLXWindowTheme::disabled())
        new NormalSliderCell(slider);
    else
        new BlackSliderCell(slider);
    bool ok = false;
    if (const double minimum = row.valueForProperty(QStringLiteral("min")).toDouble(&ok); ok)
        slider->setMinimum(int(std::lround(minimum)));
    if (const double maximum = row.valueForProperty(QStringLiteral("max")).toDouble(&ok); ok)
        slider->setMaximum(int(std::lround(maximum)));
    if (const double value = row.valueForProperty(QStringLiteral("default")).toDouble(&ok); ok)
        slider->setValue(int(std::lround(value)));
    return slider;
}

QWidget *TransitionSectionViewController::createPositionEditorView(ControlsForAProperty &row)
{
    auto *editor = new PositionEditorView();
    editor->setObjectName(row.propertyName());
    editor->setFixedSize(140, int(std::lround(140 * 0.5625)));
    editor->setScale(1.0);
    return editor;
}

void TransitionSectionViewController::createAdditionalControlsForProperties()
{
    if (m_haveMultipleTransitionTypes)
        return;
    ++m_rowBuilds;
    iteratePropertyDefinitions([this](const QVariantMap &, const QString &name, const QString &type) {
        const auto row = SetOfControls::controlSetForPropertyName(m_additionalControls, name);
        QWidget *control = nullptr;
        if (type == QLatin1String("color"))
            control = createColourControl(name);
        else if (type == QLatin1String("choice"))
            control = createDiscreteChoiceControl(*row);
        else if (type == QLatin1String("slider"))
            control = createSliderControl(*row);
        else if (type == QLatin1String("position"))
            control = createPositionEditorView(*row);
        row->setControl(control);
        if (!control)
            return true;
        auto *label = qobject_cast<QLabel *>(row->label());
        auto *reset = qobject_cast<QPushButton *>(row->resetButton());
        if (type == QLatin1String("slider")) {
            auto *value = row->secondaryControls().isEmpty() ? nullptr : row->secondaryControls().front().data();
            setupSliderRow(label, qobject_cast<QSlider *>(control), value, reset);
        } else {
            addRow(label, {control}, reset);
        }
        if (reset)
            reset->setVisible(false);
        return true;
    });
    std::vector<CustomUndoColorWell *> wells;
    for (CustomUndoColorWell *well : SetOfControls::allControlsOfClass<CustomUndoColorWell>(m_additionalControls)) {
        setSizeOfColorWell(well);
        wells.push_back(well);
    }
    if (!wells.empty())
        setupColourWellActions(wells);
}

void TransitionSectionViewController::reconstructTransitionControlsView()
{
    createAdditionalControlsForProperties();
    bindSectionsToSelectedObjects();
}

std::vector<QLabel *> TransitionSectionViewController::labels() const
{
    std::vector<QLabel *> list {typeLabel, animationCurveLabel};
    if (m_haveMultipleTransitionTypes) {
        list.push_back(warningLabelPlaceholder);
    } else {
        for (QWidget *label : SetOfControls::labels(m_additionalControls))
            if (auto *typed = qobject_cast<QLabel *>(label))
                list.push_back(typed);
    }
    return list;
}

std::vector<QPushButton *> TransitionSectionViewController::resetButtons() const
{
    std::vector<QPushButton *> list {typeResetButton, animationCurveResetButton};
    if (m_haveMultipleTransitionTypes) {
        list.push_back(warningResetButtonPlaceholder);
    } else {
        for (QWidget *reset : SetOfControls::resetButtons(m_additionalControls))
            if (auto *typed = qobject_cast<QPushButton *>(reset))
                list.push_back(typed);
    }
    return list;
}

std::vector<QWidget *> TransitionSectionViewController::viewsForVerticalSpacing() const
{
    std::vector<QWidget *> list {typePopup, animationCurvePopup};
    if (m_haveMultipleTransitionTypes)
        list.push_back(warningLabel);
    else
        for (QWidget *control : SetOfControls::controls(m_additionalControls))
            list.push_back(control);
    return list;
}

void TransitionSectionViewController::sectionIsBeingRemoved()
{
    m_kindObservation.cancel();
    XIBSectionController::sectionIsBeingRemoved();
}

void TransitionSectionViewController::sectionIsBeingShownAgain()
{
    decideIfWeNeedToShowMultipleSelectionWarning();
    XIBSectionController::sectionIsBeingShownAgain();
}

void TransitionSectionViewController::bindPopup(QComboBox *popup, const QString &keyPath, const QVariantList &entries,
                                                const QString &objectKey, QPushButton *resetButton)
{
    // The pop-up's index stands for the stored value of its entry.
    QVariantList objects;
    for (const QVariant &entry : entries)
        objects.append(entry.toMap().value(objectKey));
    plat::PropertyBindingOptions options;
    options.toView = [objects](const QVariant &value) -> QVariant {
        for (qsizetype i = 0; i < objects.size(); ++i)
            if (objects.at(i).toString() == value.toString())
                return int(i);
        return -1;
    };
    options.fromView = [objects](const QVariant &shown) -> std::optional<QVariant> {
        const int index = shown.toInt();
        if (index < 0 || index >= objects.size())
            return std::nullopt;
        return objects.at(index);
    };
    const ControllerPtr controller = bindAndRecordPropertyName(QStringLiteral("currentIndex"), popup, keyPath, options);
    if (!controller)
        return;
    if (resetButton)
        registerResetButtonResetsPropertyNamed(resetButton, keyPath, controller);
    if (auto *tracking = dynamic_cast<ZephroCustomUndoTracking *>(QLXControlCell::cellOf(popup)))
        tracking->setCustomUndoTrackingTarget(parentBindingController(), keyPath);
}

void TransitionSectionViewController::bindSectionsToSelectedObjects()
{
    if (!typePopup)
        return;
    bindPopup(typePopup, TransitionSegment::kTransitionTypeKey, animationTypes(), QStringLiteral("typeName"),
              typeResetButton);
    m_kindObservation.cancel();
    if (const ControllerPtr controller = appropriateArrayControllerForPropertyTargetClass(targetClass())) {
        const std::weak_ptr<XIBSectionController> weakSelf = weak_from_this();
        // Decided on the next turn of the main loop: the change may come from
        // the kind pop-up's own binding, which a rebuild binds again.
        m_kindObservation = controller->observeSelection(TransitionSegment::kTransitionTypeKey, [weakSelf] {
            const auto self = std::static_pointer_cast<TransitionSectionViewController>(weakSelf.lock());
            if (!self || self->m_decisionPending || !self->typePopup)
                return;
            self->m_decisionPending = true;
            QMetaObject::invokeMethod(
                self->typePopup,
                [weakSelf] {
                    if (const auto later = std::static_pointer_cast<TransitionSectionViewController>(weakSelf.lock())) {
                        later->m_decisionPending = false;
                        later->decideIfWeNeedToShowMultipleSelectionWarning();
                    }
                },
                Qt::QueuedConnection);
        });
    }
    bindPopup(animationCurvePopup, TransitionSegment::kTransitionCurveKey, animationCurveTypes(),
              QStringLiteral("object"), animationCurveResetButton);

    for (const auto &row : m_additionalControls) {
        const QString path = kvoPathFor(row->propertyName());
        QWidget *control = row->control();
        const QString type = row->propertyType();
        if (!control)
            continue;
        if (type == QLatin1String("color")) {
            bindAndRecordPropertyName(QStringLiteral("color"), control, path);
        } else if (type == QLatin1String("position")) {
            bindAndRecordPropertyName(QStringLiteral("position"), control, path);
            if (auto *editor = qobject_cast<PositionEditorView *>(control))
                editor->setCustomUndoTrackingTarget(parentBindingController(), path);
        } else if (type == QLatin1String("choice")) {
            bindPopup(qobject_cast<QComboBox *>(control), path, row->contentArrayController(), QStringLiteral("object"),
                      qobject_cast<QPushButton *>(row->resetButton()));
        } else if (type == QLatin1String("slider")) {
            auto *slider = qobject_cast<QSlider *>(control);
            QWidget *value = row->secondaryControls().isEmpty() ? nullptr : row->secondaryControls().front().data();
            const ControllerPtr controller = bindSlider(slider, nullptr, path, path, {}, nullptr);
            if (controller && value) {
                auto formatter =
                    row->valueForProperty(QStringLiteral("formatter")).value<std::shared_ptr<NumberFormatter>>();
                if (!formatter)
                    formatter = ZephroGeometryUtils::getPointsFormatter();
                plat::PropertyBindingOptions shown;
                shown.toView = [formatter](const QVariant &number) -> QVariant {
                    bool ok = false;
                    const double v = number.toDouble(&ok);
                    return ok ? formatter->stringForObjectValue(v) : QString();
                };
                plat::PropertyBinding::bind(value, QStringLiteral("text"), controller, arrayControllerPathForName(path),
                                            shown);
            }
        }
    }
}
