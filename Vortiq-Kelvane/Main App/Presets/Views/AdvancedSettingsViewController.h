#pragma once
// The advanced mode's settings: the preset's tabs (Video, Audio, Timer,
// Visuals, Output, Sharing, those that exist) in one tab container. The
// main window hands the selected preset in; the container passes it on to
// every tab.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include <QtCore/QPointer>
#include <QtWidgets/QTabWidget>

class VORTIQKELVANEAPP_EXPORT AdvancedSettingsViewController : public PresetViewController
{
public:
    AdvancedSettingsViewController();
    ~AdvancedSettingsViewController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void setRepresentedObject(const QVariant &object) override;

    QTabWidget *tabView() const { return m_tabs; }
    const std::vector<std::shared_ptr<PresetViewController>> &tabs() const { return m_tabControllers; }
    // The tab controller of a class (null when that tab does not exist).
    template <class T> std::shared_ptr<T> tab() const
    {
        for (const auto &controller : m_tabControllers)
            if (auto found = std::dynamic_pointer_cast<T>(controller))
                return found;
        return nullptr;
    }
    void selectTab(int index);

private:
    void addTab(const std::shared_ptr<PresetViewController> &controller, const QString &title, const QString &tip);

    QPointer<QTabWidget> m_tabs;
    std::vector<std::shared_ptr<PresetViewController>> m_tabControllers;
};

// The settings shown for a mode of the main window: the simple view (0) or
// the advanced tabs (1).
VORTIQKELVANEAPP_EXPORT std::shared_ptr<ViewController> makePresetSettingsForMode(unsigned mode);
