#pragma once
// The software-update page of the preferences window: automatic checks, beta
// versions, sending the system profile, a check now, and when the last check
// was made with what it found.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Preferences/PreferencesTabs.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

class QLXUpdateControllerClassic;

class VORTIQKELVANEAPP_EXPORT SoftwareUpdatePreferencesTabController : public BasePreferencesTabController
{
public:
    // `updateController`: the application's (QLXUpdateController's shared
    // one) when null; it must outlive the page.
    explicit SoftwareUpdatePreferencesTabController(QLXUpdateControllerClassic *updateController = nullptr);
    ~SoftwareUpdatePreferencesTabController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewWillAppear() override;
    void setupConstraints() override;

    QLXUpdateControllerClassic *updateController() const { return m_updateController; }
    QCheckBox *checkboxCheckForUpdates() const { return m_checkForUpdates.data(); }
    QPushButton *buttonCheckNow() const { return m_checkNow.data(); }
    QCheckBox *checkboxCheckForBeta() const { return m_checkForBeta.data(); }
    QCheckBox *checkboxIncludeProfile() const { return m_includeProfile.data(); }
    QLabel *labelLastCheck() const { return m_lastCheck.data(); }
    QLabel *labelLastCheckMessage() const { return m_lastCheckMessage.data(); }

private:
    void refresh();

    QLXUpdateControllerClassic *m_updateController;
    QPointer<QCheckBox> m_checkForUpdates;
    QPointer<QPushButton> m_checkNow;
    QPointer<QCheckBox> m_checkForBeta;
    QPointer<QCheckBox> m_includeProfile;
    QPointer<QLabel> m_lastCheck;
    QPointer<QLabel> m_lastCheckMessage;
    plat::ObservationToken m_finishedToken;
};
