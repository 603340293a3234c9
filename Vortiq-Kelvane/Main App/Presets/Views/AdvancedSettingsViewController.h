#pragma once
// The advanced mode's settings: the preset's six tabs (Video, Audio, Timer,
// Visuals, Output, Sharing) on the application's own tab bar. The main
// window hands the selected preset in; the tab controller passes it on to
// every tab. Each tab's settings come from its own storyboard
// ("AdvancedVideoSettings" … "AdvancedSharingSettings"), registered on first
// use.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"
#include "Utilities/Tabs/SaneTabViewController.h"

class VORTIQKELVANEAPP_EXPORT AdvancedSettingsViewController : public SaneTabViewController
{
public:
    AdvancedSettingsViewController();
    ~AdvancedSettingsViewController() override;

    QString sceneClassName() const override;
    // The represented preset.
    plat::Observable *representedObservable() const override;

    // The six tab items, new each call (their controllers made at once).
    static std::vector<SaneTabViewItemPtr> makeTabViewItems();
    // The tab images by name ("TabIconVideo" …), drawn 64 points square.
    static QImage tabImageNamed(const QString &name);

    // The tabs' controllers, in tab order.
    std::vector<std::shared_ptr<PresetViewController>> tabs() const;
    // The tab controller of a class (null when that tab does not exist).
    template <class T> std::shared_ptr<T> tab() const
    {
        for (const auto &controller : tabs())
            if (auto found = std::dynamic_pointer_cast<T>(controller))
                return found;
        return nullptr;
    }
    void selectTab(int index)
    {
        if (index >= 0)
            selectTabByIndex(quint64(index));
    }
};

// The settings shown for a mode of the main window: the simple view (0) or
// the advanced tabs (1).
VORTIQKELVANEAPP_EXPORT std::shared_ptr<ViewController> makePresetSettingsForMode(unsigned mode);
