#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/BoundProperty.h"
#include "QLXSharedEditing/Source/Properties2/EffectRampKeyPath.h"
#include "QLXSharedEditing/Source/Properties2/PropertiesPanelUndoManager.h"

#include "QLXSharedModern/BlackWindow/BlackWindow.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Demangle.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// "translation.x" -> ("translation", 0); none for other key paths.
std::optional<std::pair<QString, int>> vectorComponentOf(const QString &keyPath)
{
    static const QString suffixes[] = {QStringLiteral(".x"), QStringLiteral(".y"), QStringLiteral(".z")};
    for (int i = 0; i < 3; ++i)
        if (keyPath.size() > 2 && keyPath.endsWith(suffixes[i]))
            return std::make_pair(keyPath.left(keyPath.size() - 2), i);
    return std::nullopt;
}

} // namespace

PanelDelayedCall::~PanelDelayedCall() = default;

namespace {

// The delayed call on the main event loop.
class TimerDelayedCall : public PanelDelayedCall
{
public:
    TimerDelayedCall()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (std::function<void()> call = std::exchange(m_call, {}))
                call();
        });
    }
    void start(double seconds, std::function<void()> call) override
    {
        m_call = std::move(call);
        m_timer.start(int(seconds * 1000.0));
    }
    void cancel() override
    {
        m_timer.stop();
        m_call = {};
    }
    bool isPending() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_call;
};

const char *const kTextEditOpenProperty = "vk.textEditOpen";

} // namespace

BoundPropertiesPanelViewController::BoundPropertiesPanelViewController()
    : m_view(new QWidget)
    , m_delayedCallFactory([] { return std::make_unique<TimerDelayedCall>(); })
{}

BoundPropertiesPanelViewController::~BoundPropertiesPanelViewController()
{
    m_pendingColourEdits.clear();
    removeObserversOnObjects();
    delete m_view.data();
}

// --- Selection --------------------------------------------------------------------

void BoundPropertiesPanelViewController::setSelectedObjects(const ObjectList &objects)
{
    if (objects == m_representedObjects)
        return;
    // A colour burst still waiting is a step of the old selection.
    completePendingColourEdits();
    installSelection(objects);
}

void BoundPropertiesPanelViewController::installSelection(const ObjectList &objects)
{
    m_settingSelectedObjects = true;
    m_representedObjects = objects;
    resetBoundProperties();
    std::map<QString, ObjectList> byClass;
    for (const plat::ObservablePtr &object : m_representedObjects)
        for (const QString &className : classNamesForObject(object))
            byClass[className].push_back(object);
    for (const auto &[className, members] : byClass) {
        const ControllerPtr controller = arrayControllerForClass(className, true);
        controller->setContent(members);
        controller->setSelectedObjects(members);
    }
    recreateSections();
    copyUndoManagerToWindow();
    if (!m_representedObjects.empty())
        bindSectionsToSelectedObjects();
    m_settingSelectedObjects = false;
}

void BoundPropertiesPanelViewController::setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager)
{
    m_undoManager = undoManager;
    copyUndoManagerToWindow();
}

void BoundPropertiesPanelViewController::copyUndoManagerToWindow()
{
    if (!m_view)
        return;
    if (auto *window = dynamic_cast<PropertiesPanelUndoManager *>(m_view->window()))
        window->setProjectUndoManager(m_undoManager);
}

void BoundPropertiesPanelViewController::recreateSections() {}

void BoundPropertiesPanelViewController::bindSectionsToSelectedObjects() {}

QString BoundPropertiesPanelViewController::classToStopAtDuringArrayControllerConstruction() const { return {}; }

// --- Array controllers and bindings ---------------------------------------------

QStringList BoundPropertiesPanelViewController::classNamesForObject(const plat::ObservablePtr &object) const
{
    if (!object)
        return {};
    QStringList chain;
    if (const auto *segment = dynamic_cast<const BasicSegment *>(object.get()))
        chain = segment->segmentClassHierarchy();
    else
        chain << plat::demangledName(typeid(*object).name());
    const QString stop = classToStopAtDuringArrayControllerConstruction();
    if (!stop.isEmpty()) {
        const qsizetype at = chain.indexOf(stop);
        if (at >= 0)
            chain = chain.mid(0, at);
    }
    return chain;
}

BoundPropertiesPanelViewController::ControllerPtr BoundPropertiesPanelViewController::arrayControllerForClass(
    const QString &className, bool create)
{
    if (auto it = m_acDict.find(className); it != m_acDict.end())
        return it->second;
    if (!create)
        return nullptr;
    auto controller = std::make_shared<plat::ArrayController>(className);
    controller->setSelectsInsertedObjects(true);
    controller->setKeyPathAccess(vectorComponentAccess());
    m_acDict.emplace(className, controller);
    return controller;
}

QString BoundPropertiesPanelViewController::arrayControllerPathForName(const QString &keyPath)
{
    return QStringLiteral("selection.") + keyPath;
}

std::shared_ptr<BoundProperty> BoundPropertiesPanelViewController::boundProperty(const QString &keyPath, bool create)
{
    if (auto it = m_propertiesBoundToTargetObjects.find(keyPath); it != m_propertiesBoundToTargetObjects.end())
        return it->second;
    if (!create)
        return nullptr;
    auto property = std::make_shared<BoundProperty>(keyPath);
    m_propertiesBoundToTargetObjects.emplace(keyPath, property);
    return property;
}

BoundPropertiesPanelViewController::ControllerPtr BoundPropertiesPanelViewController::bindAndRecordPropertyName(
    const QString &bindingName, QWidget *view, const QString &keyPath, const QString &targetClass,
    plat::PropertyBindingOptions options)
{
    const ControllerPtr controller = appropriateArrayControllerForPropertyTargetClass(targetClass);
    if (!controller)
        return nullptr;
    if (!bindingName.isEmpty() && view)
        plat::PropertyBinding::bind(view, bindingName, controller, arrayControllerPathForName(keyPath), options);
    const std::shared_ptr<BoundProperty> property = boundProperty(keyPath, true);
    property->addTargetModelObjects(controller->content());
    property->recordingBindingOn(view, bindingName);
    return controller;
}

void BoundPropertiesPanelViewController::resetBoundProperties()
{
    removeArrayControllerObservers();
    m_acDict.clear();
    m_propertiesBoundToTargetObjects.clear();
}

void BoundPropertiesPanelViewController::removeArrayControllerObservers()
{
    removeObserversOnObjects();
    for (const auto &[className, controller] : m_acDict)
        controller->removeAllArrangedObjects();
}

void BoundPropertiesPanelViewController::removeObserversOnObjects()
{
    if (m_propertiesBoundToTargetObjects.empty())
        return;
    QStringList keyPaths;
    for (const auto &[keyPath, property] : m_propertiesBoundToTargetObjects)
        keyPaths << keyPath;
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync,
                 "Removing observers on %d properties, %@", int(keyPaths.size()), keyPaths);
    const auto properties = std::exchange(m_propertiesBoundToTargetObjects, {});
    for (const auto &[keyPath, property] : properties)
        property->unbind();
}

// --- Continuous edits --------------------------------------------------------------

void BoundPropertiesPanelViewController::groupBasedUndoEventStarted(const QString &keyPath)
{
    // A colour burst waiting for its delay is its own step, before this one.
    completePendingColourEdits();
    saveUndoState(keyPath);
}

void BoundPropertiesPanelViewController::saveUndoState(const QString &keyPath)
{
    m_savedUndoState.reset();
    const std::shared_ptr<BoundProperty> property = boundProperty(keyPath, false);
    if (!property || property->targetModelObjects().empty())
        return;
    std::vector<SavedValue> saved;
    const QStringList together = keyPathsChangedWith(keyPath);
    for (const plat::ObservablePtr &object : property->targetModelObjects()) {
        QVariantMap others;
        for (const QString &other : together)
            others.insert(other, detachedValue(valueAt(*object, other)));
        saved.push_back({object, valueAt(*object, keyPath), others});
    }
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync, "Saved undo state for %@", keyPath);
    m_savedUndoState = std::move(saved);
}

void BoundPropertiesPanelViewController::groupBasedUndoEventCompleted(const QString &keyPath)
{
    groupBasedUndoEventCompletedForKeypath(keyPath, std::nullopt);
}

const BoundPropertiesPanelViewController::SavedValue *BoundPropertiesPanelViewController::savedValueOf(
    const plat::ObservablePtr &object) const
{
    if (!m_savedUndoState)
        return nullptr;
    for (const SavedValue &saved : *m_savedUndoState)
        if (saved.object == object)
            return &saved;
    return nullptr;
}

void BoundPropertiesPanelViewController::addKeyPathsChangedTogether(const QStringList &keyPaths)
{
    for (const QStringList &known : m_keyPathsChangedTogether)
        if (known == keyPaths)
            return;
    m_keyPathsChangedTogether.push_back(keyPaths);
}

QStringList BoundPropertiesPanelViewController::keyPathsChangedWith(const QString &keyPath) const
{
    QStringList others;
    for (const QStringList &group : m_keyPathsChangedTogether)
        if (group.contains(keyPath))
            for (const QString &other : group)
                if (other != keyPath && !others.contains(other))
                    others << other;
    return others;
}

void BoundPropertiesPanelViewController::groupBasedUndoEventCompletedForKeypath(const QString &keyPath,
                                                                                const std::optional<QVariant> &newValue)
{
    if (!m_savedUndoState || !m_undoManager) {
        m_savedUndoState.reset();
        return;
    }
    m_undoManager->beginUndoGrouping();
    std::optional<QVariant> current = newValue;
    if (const std::shared_ptr<BoundProperty> property = boundProperty(keyPath, false)) {
        for (const plat::ObservablePtr &object : property->targetModelObjects()) {
            if (!current)
                current = valueAt(*object, keyPath);
            const SavedValue *saved = savedValueOf(object);
            if (!saved)
                continue;
            QVariantMap oldValues;
            if (saved->value.isValid() && saved->value != *current)
                oldValues.insert(keyPath, saved->value);
            for (auto it = saved->changedTogether.cbegin(); it != saved->changedTogether.cend(); ++it)
                if (it.value().isValid() && it.value() != valueAt(*object, it.key()))
                    oldValues.insert(it.key(), it.value());
            if (!oldValues.isEmpty())
                registerUndoOfOldValues(object, oldValues);
        }
    }
    m_undoManager->setActionName(QStringLiteral("Edit"));
    m_undoManager->endUndoGrouping();
    m_savedUndoState.reset();
}

void BoundPropertiesPanelViewController::registerUndoOfOldValues(const plat::ObservablePtr &object,
                                                                 const QVariantMap &oldValues)
{
    const auto segment = std::dynamic_pointer_cast<BasicSegment>(object);
    const std::shared_ptr<Project> project = segment ? segment->project() : nullptr;
    // The project restores whole values of the segment's own keys; a ramp
    // field lives in an effect, which the panel restores itself.
    QVariantMap projectValues;
    for (auto it = oldValues.cbegin(); it != oldValues.cend(); ++it) {
        const QString &keyPath = it.key();
        const QVariant &oldValue = it.value();
        if (project && !EffectRampKeyPath::handles(keyPath)) {
            // A vector component goes back as the segment's vector with that
            // component as it was.
            if (const auto component = vectorComponentOf(keyPath)) {
                if (const auto vector = plat::objectFromVariant<QLXVector3>(
                        segment->valueForKeyPath(component->first))) {
                    double xyz[] = {vector->x(), vector->y(), vector->z()};
                    xyz[component->second] = oldValue.toDouble();
                    projectValues.insert(component->first,
                                         plat::variantFromObject(QLXVector3::vectorWithX(xyz[0], xyz[1], xyz[2])));
                    continue;
                }
            }
            projectValues.insert(keyPath, oldValue);
        } else {
            const std::weak_ptr<BoundPropertiesPanelViewController> weakSelf = weak_from_this();
            m_undoManager->registerUndo(this, [weakSelf, object, keyPath, oldValue] {
                if (const auto self = weakSelf.lock())
                    self->setValueAndRegisterAnotherUndoOn(object, keyPath, oldValue);
            });
        }
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Registered undo of %@ to old value of %@", keyPath, oldValue);
    }
    if (!projectValues.isEmpty())
        project->registerUndoForVisualStateOfSegment(segment, projectValues);
}

QVariant BoundPropertiesPanelViewController::valueAt(const plat::Observable &object, const QString &keyPath)
{
    static const plat::ArrayController::KeyPathAccess access = vectorComponentAccess();
    if (access.handles(keyPath))
        return access.get(object, keyPath, nullptr);
    return object.valueForKeyPath(keyPath);
}

QVariant BoundPropertiesPanelViewController::detachedValue(const QVariant &value)
{
    if (const auto vector = plat::objectFromVariant<QLXVector3>(value))
        return plat::variantFromObject(QLXVector3::vectorWithX(vector->x(), vector->y(), vector->z()));
    return value;
}

void BoundPropertiesPanelViewController::setValueAndRegisterAnotherUndoOn(const plat::ObservablePtr &object,
                                                                          const QString &keyPath, const QVariant &value)
{
    if (!object || !m_undoManager)
        return;
    const QVariant current = detachedValue(valueAt(*object, keyPath));
    const std::weak_ptr<BoundPropertiesPanelViewController> weakSelf = weak_from_this();
    m_undoManager->registerUndo(this, [weakSelf, object, keyPath, current] {
        if (const auto self = weakSelf.lock())
            self->setValueAndRegisterAnotherUndoOn(object, keyPath, current);
    });
    static const plat::ArrayController::KeyPathAccess access = vectorComponentAccess();
    if (access.handles(keyPath))
        access.set(*object, value, keyPath, nullptr);
    else
        object->setValueForKeyPath(value, keyPath);
    QLXLogInArea(kLoggingPropertiesObservation, kQLXLogFlagInfo, kQLXLogAsync,
                 "Setting undo action for %@, revert back to old value: %@, on %p", keyPath, current,
                 m_undoManager.get());
}

// --- Colour wells ---------------------------------------------------------------------

void BoundPropertiesPanelViewController::colourWellWithIdentifierChangedValue(const QString &identifier,
                                                                              const QColor &oldColour,
                                                                              const QColor &newColour)
{
    if (m_settingSelectedObjects || identifier.isEmpty() || !newColour.isValid())
        return;
    if (!m_savedUndoState) {
        saveUndoState(identifier);
        // The well may have written the new colour already: what the objects
        // had before is then the old colour.
        if (m_savedUndoState)
            for (SavedValue &saved : *m_savedUndoState)
                if (saved.value.value<QColor>() == newColour && oldColour.isValid())
                    saved.value = oldColour;
    }
    std::unique_ptr<PanelDelayedCall> &call = m_pendingColourEdits[identifier];
    if (!call)
        call = m_delayedCallFactory();
    call->cancel();
    const std::weak_ptr<BoundPropertiesPanelViewController> weakSelf = weak_from_this();
    call->start(kColourEditCompletionDelaySeconds, [weakSelf, identifier] {
        if (const auto self = weakSelf.lock())
            self->groupBasedUndoEventCompleted(identifier);
    });
}

void BoundPropertiesPanelViewController::completePendingColourEdits()
{
    for (auto &[identifier, call] : m_pendingColourEdits) {
        if (!call || !call->isPending())
            continue;
        call->cancel();
        groupBasedUndoEventCompleted(identifier);
    }
}

// --- Text fields ---------------------------------------------------------------------

void BoundPropertiesPanelViewController::watchTextField(QLineEdit *field)
{
    if (!field)
        return;
    const std::weak_ptr<BoundPropertiesPanelViewController> weakSelf = weak_from_this();
    QObject::connect(field, &QLineEdit::textEdited, field, [weakSelf, field] {
        if (const auto self = weakSelf.lock(); self && !field->property(kTextEditOpenProperty).toBool())
            self->controlTextShouldBeginEditing(field);
    });
    QObject::connect(field, &QLineEdit::editingFinished, field, [weakSelf, field] {
        if (const auto self = weakSelf.lock(); self && field->property(kTextEditOpenProperty).toBool())
            self->controlTextShouldEndEditing(field);
    });
}

bool BoundPropertiesPanelViewController::controlTextShouldBeginEditing(QLineEdit *field)
{
    const QString keyPath = BlackWindow::stripNOHUD(field->objectName());
    if (!keyPath.isEmpty()) {
        field->setProperty(kTextEditOpenProperty, true);
        groupBasedUndoEventStarted(keyPath);
    }
    return true;
}

bool BoundPropertiesPanelViewController::controlTextShouldEndEditing(QLineEdit *field)
{
    field->setProperty(kTextEditOpenProperty, false);
    const QString keyPath = BlackWindow::stripNOHUD(field->objectName());
    if (keyPath.isEmpty())
        return true;
    // The field's binding writes first, through its formatter and the
    // objects' checks; the step then holds what really changed, so a number
    // typed again or refused adds none.
    if (plat::PropertyBinding *binding = plat::PropertyBinding::bindingOf(field, QStringLiteral("text")))
        binding->commitEditing();
    groupBasedUndoEventCompletedForKeypath(keyPath, std::nullopt);
    return true;
}

// --- Vector components -------------------------------------------------------------------

plat::ArrayController::KeyPathAccess BoundPropertiesPanelViewController::vectorComponentAccess()
{
    plat::ArrayController::KeyPathAccess access;
    access.handles = [](const QString &keyPath) {
        return EffectRampKeyPath::handles(keyPath) || vectorComponentOf(keyPath).has_value();
    };
    access.observedKeyPath = [](const QString &keyPath) {
        if (EffectRampKeyPath::handles(keyPath))
            return EffectRampKeyPath::observedKeyPath(keyPath);
        return vectorComponentOf(keyPath)->first;
    };
    access.get = [](const plat::Observable &object, const QString &keyPath, plat::ErrorPtr *error) -> QVariant {
        if (EffectRampKeyPath::handles(keyPath))
            return EffectRampKeyPath::value(object, keyPath, error);
        const auto [key, component] = *vectorComponentOf(keyPath);
        const QVariant value = object.valueForKeyPath(key, error);
        const auto vector = plat::objectFromVariant<QLXVector3>(value);
        if (!vector) {
            // Not a vector after all: the object answers the whole path.
            return object.valueForKeyPath(keyPath, error);
        }
        const double components[] = {vector->x(), vector->y(), vector->z()};
        return components[component];
    };
    access.set = [](plat::Observable &object, const QVariant &value, const QString &keyPath,
                    plat::ErrorPtr *error) -> bool {
        if (EffectRampKeyPath::handles(keyPath))
            return EffectRampKeyPath::setValue(object, value, keyPath, error);
        const auto [key, component] = *vectorComponentOf(keyPath);
        const auto vector = plat::objectFromVariant<QLXVector3>(object.valueForKeyPath(key, error));
        if (!vector)
            return object.setValueForKeyPath(value, keyPath, error);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            if (error)
                *error = plat::Error::make(plat::kKeyValueCodingErrorDomain, plat::kKeyValueInvalidValueError,
                                           QStringLiteral("A number is needed here."));
            return false;
        }
        // A new vector: the one the segment held may be shared with an
        // undo step or a default.
        double components[] = {vector->x(), vector->y(), vector->z()};
        components[component] = number;
        QVariant replaced = plat::variantFromObject(
            QLXVector3::vectorWithX(components[0], components[1], components[2]));
        if (!object.validateValueForKeyPath(replaced, key, error))
            return false;
        return object.setValueForKeyPath(replaced, key, error);
    };
    return access;
}
