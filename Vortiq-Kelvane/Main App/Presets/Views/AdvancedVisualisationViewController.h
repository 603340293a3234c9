#pragma once
// The advanced Visuals tab: the visualisation settings on the left and, on
// the right, the place the live preview docks into so a setting's effect
// shows at once. The preview's controller decides where the preview lives;
// the tab widens its right part (at least 320 points) while it is docked and
// collapses it, shrinking the window to fit, when it is detached.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"
#include "Presets/Views/PresetViewServices.h"

#include <QtCore/QPointer>

class VisualisationSettingsViewController;

class VORTIQKELVANEAPP_EXPORT AdvancedVisualisationViewController : public PresetViewController
{
public:
    static constexpr int kDockedMinimumWidth = 320;
    static constexpr int kLayoutMinimumHeight = 180;

    AdvancedVisualisationViewController();
    ~AdvancedVisualisationViewController() override;

    QString sceneClassName() const override;
    const std::shared_ptr<VisualisationSettingsViewController> &settingsViewController() const { return m_settings; }
    QWidget *layoutContainer() const { return m_layoutContainer; }
    QWidget *layoutView() const { return m_layoutView; }
    bool showsDockedPreview() const { return m_docked; }

    void setRepresentedObject(const QVariant &object) override;
    void loadView() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

    void previewWillJoinView();
    void previewDidLeaveView();
    void updateConstraintsForPreviewDetachment(bool docked, bool resizeWindow);

private:
    std::shared_ptr<VisualisationSettingsViewController> m_settings;
    std::shared_ptr<PreviewViewHost> m_host;
    QPointer<QWidget> m_layoutContainer;
    QPointer<QWidget> m_containerView;
    QPointer<QWidget> m_layoutView;
    bool m_docked = false;
};
