#pragma once
// The advanced Sharing tab: what happens after a recording with the shown
// preset (nothing, the editor, opening the movie with an application, or
// sharing it to a service), and buttons to the desktop's settings of
// online accounts and sharing extensions. The list of services is taken
// once, when the view loads.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Presets/Views/PresetViewController.h"

#include <QtCore/QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class VORTIQKELVANEAPP_EXPORT AdvancedSharingViewController : public PresetViewController
{
public:
    static constexpr int kExplanationWidth = 460;

    struct Controls
    {
        QPointer<QWidget> sharingSection;
        QPointer<QLabel> afterRecordingLabel, configureInternetAccountsLabel, configureShareMenuLabel;
        QPointer<QRadioButton> doNothingAfterRecordRadioButton, enterEditingModeAfterRecordRadioButton,
            openWithAppAfterRecordRadioButton, shareToServicesAfterRecordRadioButton;
        QPointer<QComboBox> selectEditingAppPopup, shareToServicesPopup;
        QPointer<QPushButton> configureInternetAccountsButton, configureShareMenuButton;
    };

    AdvancedSharingViewController();
    ~AdvancedSharingViewController() override;

    QString sceneClassName() const override;
    const Controls &controls() const { return m_controls; }
    // The titles of the services offered (taken when the view loaded).
    const QStringList &sharingServices() const { return m_services; }

    void openInternetAccounts();
    void openShareMenuExtensions();

    void loadView() override;
    void viewDidLoad() override;

private:
    Controls m_controls;
    QStringList m_services;
};
