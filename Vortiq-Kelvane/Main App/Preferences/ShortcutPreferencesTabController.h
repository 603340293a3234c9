#pragma once
// The shortcut page of the preferences window: one recorder per global
// shortcut (ten, each bound to its setting), the switch of all global
// shortcuts, and the buttons that reset the shortcuts and the hint popovers.
//
// A shortcut is refused when another of the ten controls holds it ("Shortcut
// already in use."), when a menu item of the application uses it (not the
// item that shows the same global shortcut), or when another program holds
// it on the X server. While a control records, the application's global hot
// keys are paused, so typing a shortcut runs no command. A shortcut the
// global hot keys could not take (another program held it at launch) is
// marked beside its control.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Preferences/PreferencesTabs.h"
#include "Utilities/Views/ShortcutRecorderControl.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <vector>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

class QAction;

class VORTIQKELVANEAPP_EXPORT ShortcutPreferencesTabController : public BasePreferencesTabController,
                                                                 public ShortcutRecorderControlDelegate,
                                                                 public ShortcutValidatorDelegate
{
public:
    static const QString kShortcutInUseReason; // "Shortcut already in use."
    static const QString kUnavailableMark; // the text beside a shortcut another program holds

    struct Hooks
    {
        // The application's menu items to check, and the one that shows a
        // given global shortcut (skipped when that shortcut is recorded).
        std::function<QList<QAction *>()> menuItems;
        std::function<QAction *(const QString &shortcutKey)> menuItemForShortcut;
        // The shortcut keys whose hot key another program holds.
        std::function<QSet<QString>()> unavailableShortcutKeys;
    };

    explicit ShortcutPreferencesTabController(Hooks hooks = {});
    ~ShortcutPreferencesTabController() override;

    QString sceneClassName() const override;
    void loadView() override;
    void viewWillAppear() override;
    void setupConstraints() override;

    void applyShortcutsEnabled();
    void enabledValueChanged();
    void resetPopovers();
    void resetShortcuts();

    // The ten controls in table order, and the one bound to a key.
    std::vector<ShortcutRecorderControl *> shortcutControls() const;
    ShortcutRecorderControl *controlForKey(const QString &shortcutKey) const;
    QLabel *unavailableMarkForKey(const QString &shortcutKey) const;
    QCheckBox *globalShortcutsEnabled() const { return m_enabled.data(); }
    QPushButton *resetShortcutsButton() const { return m_resetShortcuts.data(); }
    QPushButton *resetPopoversButton() const { return m_resetPopovers.data(); }
    const ShortcutValidator &shortcutValidator() const { return m_validator; }

    // ShortcutRecorderControlDelegate
    bool shortcutRecorderShouldBeginRecording(ShortcutRecorderControl *control) override;
    void shortcutRecorderDidEndRecording(ShortcutRecorderControl *control) override;
    bool shouldUnconditionallyAllowModifierFlags(ShortcutRecorderControl *control, quint64 flags,
                                                 quint16 keyCode) override;
    bool canRecordShortcut(ShortcutRecorderControl *control, const QVariantMap &shortcut, QString *reason) override;

    // ShortcutValidatorDelegate
    bool isKeyCodeAndFlagsTaken(quint16 keyCode, quint64 flags, QString *reason) override;
    bool shortcutValidatorShouldCheckMenu() override { return true; }
    bool shortcutValidatorShouldCheckSystemShortcuts() override { return true; }
    QList<QAction *> shortcutValidatorMenuItems() override;
    bool shortcutValidatorShouldSkipMenuItem(QAction *item) override;

private:
    struct Row
    {
        QString key;
        QPointer<QLabel> label;
        QPointer<ShortcutRecorderControl> control;
        QPointer<QLabel> unavailable;
    };

    void showUnavailableShortcuts();
    ShortcutRecorderControl *recordingControl() const;

    Hooks m_hooks;
    ShortcutValidator m_validator;
    std::vector<Row> m_rows;
    QPointer<QLabel> m_instructions;
    QPointer<QCheckBox> m_enabled;
    QPointer<QPushButton> m_resetShortcuts;
    QPointer<QPushButton> m_resetPopovers;
    QPointer<ShortcutRecorderControl> m_pausedFor;
    plat::ObservationToken m_availabilityToken;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
