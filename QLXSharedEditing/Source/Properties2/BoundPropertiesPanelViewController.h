#pragma once
// The base of the property inspector. Holds the selected model objects,
// sorts them into one array controller per class of their class chains,
// binds inspector controls to "selection.<key path>" of the right
// controller, remembers every binding so all go when the selection changes,
// and makes every continuous edit (a slider drag, a stepper press, a burst
// of colour changes, one text-field edit) exactly one undo step named
// "Edit" on the project's undo manager. Segments register their undo
// through their project's visual-state undo; other objects through a
// self-inverting action.
//
// Sections are added by the subclass through the hooks; this class draws
// nothing.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/ZephroCustomUndoTracking.h"

#include "Platform/Bindings/ArrayController.h"
#include "Platform/Bindings/PropertyBinding.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BoundProperty;
class QLineEdit;

namespace plat {
class UndoManager;
}

// A call made once after a delay, restarted by each start(): the colour
// bursts' completion. Tests hand in one on a manual clock.
class QLXSHAREDEDITING_EXPORT PanelDelayedCall
{
public:
    virtual ~PanelDelayedCall();
    virtual void start(double seconds, std::function<void()> call) = 0;
    virtual void cancel() = 0;
    virtual bool isPending() const = 0;
};

class QLXSHAREDEDITING_EXPORT BoundPropertiesPanelViewController
    : public ZephroCustomUndoTrackingTarget,
      public std::enable_shared_from_this<BoundPropertiesPanelViewController>
{
public:
    using ObjectList = std::vector<plat::ObservablePtr>;
    using ControllerPtr = std::shared_ptr<plat::ArrayController>;
    using DelayedCallFactory = std::function<std::unique_ptr<PanelDelayedCall>()>;

    static constexpr double kColourEditCompletionDelaySeconds = 0.25;

    BoundPropertiesPanelViewController();
    ~BoundPropertiesPanelViewController() override;

    // The panel's view; made with the controller.
    QWidget *view() const { return m_view; }

    // --- Selection and undo manager -------------------------------------
    // Nothing happens for the same objects in the same order.
    void setSelectedObjects(const ObjectList &objects);
    const ObjectList &getSelectedObjects() const { return m_representedObjects; }
    bool settingSelectedObjects() const { return m_settingSelectedObjects; }
    void setUndoManager(const std::shared_ptr<plat::UndoManager> &undoManager);
    std::shared_ptr<plat::UndoManager> undoManager() const { return m_undoManager; }
    void copyUndoManagerToWindow();

    // --- Hooks -----------------------------------------------------------------
    virtual void recreateSections();
    virtual void bindSectionsToSelectedObjects();
    virtual bool shouldShowSections() const { return !m_representedObjects.empty(); }
    // "" by default: every class of an object's chain gets a controller.
    virtual QString classToStopAtDuringArrayControllerConstruction() const;

    // --- Array controllers and bindings ---------------------------------------
    // The object's class chain, most derived first, up to but not including
    // the stop class: a segment's registered kinds, else the object's own
    // class name.
    virtual QStringList classNamesForObject(const plat::ObservablePtr &object) const;
    ControllerPtr arrayControllerForClass(const QString &className, bool create);
    ControllerPtr appropriateArrayControllerForPropertyTargetClass(const QString &className)
    {
        return arrayControllerForClass(className, false);
    }
    static QString arrayControllerPathForName(const QString &keyPath);
    std::shared_ptr<BoundProperty> boundProperty(const QString &keyPath, bool create);
    // Binds the view's property to the key path of the target class's
    // selection and records it; null (nothing bound) when no selected object
    // is of that class. A null view or empty binding name only records the
    // key path's objects.
    ControllerPtr bindAndRecordPropertyName(const QString &bindingName, QWidget *view, const QString &keyPath,
                                            const QString &targetClass, plat::PropertyBindingOptions options = {});
    void resetBoundProperties();
    void removeArrayControllerObservers();
    void removeObserversOnObjects();
    std::map<QString, ControllerPtr> arrayControllers() const { return m_acDict; }

    // --- Continuous edits ---------------------------------------------------------
    void groupBasedUndoEventStarted(const QString &keyPath) override;
    void groupBasedUndoEventCompleted(const QString &keyPath) override;
    // Completes with an explicit new value (nullopt: read from the objects).
    void groupBasedUndoEventCompletedForKeypath(const QString &keyPath, const std::optional<QVariant> &newValue);
    // Puts the value on the object and registers the opposite, so undo and
    // redo keep each other going.
    void setValueAndRegisterAnotherUndoOn(const plat::ObservablePtr &object, const QString &keyPath,
                                          const QVariant &value);
    bool hasOpenEdit() const { return m_savedUndoState.has_value(); }
    // The value to keep in an undo step: vectors copied, other values as
    // they are.
    static QVariant detachedValue(const QVariant &value);
    // The value at a key path, vector components ("translation.x") included.
    static QVariant valueAt(const plat::Observable &object, const QString &keyPath);
    // Reads and writes "<vector key>.x", ".y", ".z" of vector values and the
    // fields of an effect's ramp ("opacityEffect.ramp.inStartValue", see
    // EffectRampKeyPath); every array controller of the panel uses it.
    static plat::ArrayController::KeyPathAccess vectorComponentAccess();

    // Key paths whose writes change each other (a longer fade-in shortens
    // the fade-out): an edit of one of them keeps the values of all of them,
    // and its undo step restores every one that changed.
    void addKeyPathsChangedTogether(const QStringList &keyPaths);
    QStringList keyPathsChangedWith(const QString &keyPath) const;

    // Every change of a colour well; changes less than 0.25 s apart are one
    // edit, completed 0.25 s after the last.
    void colourWellWithIdentifierChangedValue(const QString &identifier, const QColor &oldColour,
                                              const QColor &newColour);
    // Completes the colour edits still waiting for their delay.
    void completePendingColourEdits();
    void setDelayedCallFactory(DelayedCallFactory factory) { m_delayedCallFactory = std::move(factory); }

    // Text fields: the edit of the field's key path (its object name without
    // a leading "noHUD.") starts with the first typing and ends when the
    // field is left or Return is pressed.
    void watchTextField(QLineEdit *field);
    bool controlTextShouldBeginEditing(QLineEdit *field);
    bool controlTextShouldEndEditing(QLineEdit *field);

protected:
    void installSelection(const ObjectList &objects);

private:
    struct SavedValue
    {
        plat::ObservablePtr object;
        QVariant value;
        QVariantMap changedTogether; // the values of keyPathsChangedWith()
    };
    void saveUndoState(const QString &keyPath);
    // Old values by key path, restored as one.
    void registerUndoOfOldValues(const plat::ObservablePtr &object, const QVariantMap &oldValues);
    const SavedValue *savedValueOf(const plat::ObservablePtr &object) const;

    QPointer<QWidget> m_view;
    ObjectList m_representedObjects;
    std::map<QString, ControllerPtr> m_acDict;
    std::map<QString, std::shared_ptr<BoundProperty>> m_propertiesBoundToTargetObjects;
    std::optional<std::vector<SavedValue>> m_savedUndoState;
    bool m_settingSelectedObjects = false;
    std::shared_ptr<plat::UndoManager> m_undoManager;
    DelayedCallFactory m_delayedCallFactory;
    std::map<QString, std::unique_ptr<PanelDelayedCall>> m_pendingColourEdits;
    std::vector<QStringList> m_keyPathsChangedTogether;
};
