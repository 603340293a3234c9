#pragma once
// What the preset list of the main window shows: the manager's list as the
// arranged objects and its selected preset as the selection. The manager is
// the only source; the controller keeps nothing of its own.
//
// An empty selection from the table (a click below the last row) leaves the
// selected preset as it is: the next recording always has a preset.
//
// Owned by: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/PresetManager.h"

#include <QtCore/QList>

class VORTIQKELVANEAPP_EXPORT PresetsArrayController : public plat::Observable,
                                                       public PresetManagerDelegate,
                                                       public std::enable_shared_from_this<PresetsArrayController>
{
public:
    // Becomes the manager's delegate (the shared manager when none is given).
    static std::shared_ptr<PresetsArrayController> controllerForManager(PresetManager *manager = nullptr);

    PresetManager *presetManager() const { return m_manager; }
    std::vector<PresetPtr> arrangedObjects() const;
    PresetPtr selection() const;
    QList<qsizetype> selectionIndexes() const;
    // Always true; the first index is selected, an empty list changes nothing.
    bool setSelectionIndexes(const QList<qsizetype> &indexes);

    void presetManagerDidChangePresets(PresetManager &manager) override;
    void presetManagerDidChangeSelectedPreset(PresetManager &manager) override;

protected:
    const plat::PropertyTable *propertyTable() const override;

private:
    PresetManager *m_manager = nullptr;
};
