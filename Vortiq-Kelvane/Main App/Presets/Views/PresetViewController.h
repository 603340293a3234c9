#pragma once
// The base of every view that edits one preset. The main window hands it the
// selected preset as its represented object (again at each new selection);
// the view never picks a preset itself. Controls bind through
// presetController() with "selection.<property>" key paths and write
// straight into the preset the preset manager owns, so an edit is live at
// once everywhere.
//
// preset() answers the represented object when it is a preset, else null.
// Observers of "preset" are told whenever the represented object is
// replaced.
//
// Life cycle: viewWillAppear() when the view is about to be shown,
// viewDidAppear() once it is, viewWillDisappear() when it is hidden.
// On appearing, when no control of the window has the focus, the first
// control of the view takes it.
//
// Warnings: a view lists in animationKeyPaths() the key paths that decide
// its warnings. While shown it observes them and asks for a constraints
// pass on each change (on the main queue); its updateViewConstraints()
// then opens or closes each warning with setWarningShown(): the warning
// fades to opacity 1 or 0 while its room opens (the standard spacing
// towards its neighbour) or closes (it slides away by its own height, and
// then leaves the layout with the spacing towards it).
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetObjectController.h"

#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "Platform/Foundation/Observable.h"

#include <QtCore/QPointer>

#include <map>
#include <memory>

class Preset;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

class VORTIQKELVANEAPP_EXPORT PresetViewController : public BaseViewController, public plat::Observable
{
public:
    // Duration of a warning's fade and slide.
    static constexpr int kWarningAnimationMs = 250;

    PresetViewController();
    ~PresetViewController() override;

    QString sceneClassName() const override;

    std::shared_ptr<Preset> preset() const { return m_preset; }
    PresetObjectController &presetController() { return m_presetController; }

    void setRepresentedObject(const QVariant &object) override;
    void viewDidLoad() override;

    void viewWillAppear() override;
    void viewDidAppear() override;
    virtual void viewWillDisappear();
    bool isShown() const { return m_shown; }

    // The key paths ("selection.<key>") that decide the view's warnings.
    virtual QStringList animationKeyPaths() const { return {}; }

    // Opens (opacity 1, standard spacing towards the neighbour) or closes
    // (opacity 0, moved away by its own height) a warning; animated when
    // the view is shown.
    void setWarningShown(QWidget *warning, bool shown);
    // The opacity a warning is heading for (1 open, 0 closed).
    static double warningTargetOpacity(const QWidget *warning);
    // The room a warning takes in its layout while open or closed.
    static bool warningIsOpen(const QWidget *warning);

    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override;

protected:
    const plat::PropertyTable *propertyTable() const override;
    // Hides a warning at once (opacity 0, no room).
    static void closeWarningNow(QWidget *warning);
    // Takes a closed warning out of its layout.
    static void closeWarningRoom(QWidget *warning);

private:
    void startWarningObservation();
    void stopWarningObservation();

    std::shared_ptr<Preset> m_preset;
    PresetObjectController m_presetController;
    std::vector<int> m_warningObservations;
    bool m_shown = false;
    std::shared_ptr<bool> m_alive;
};
