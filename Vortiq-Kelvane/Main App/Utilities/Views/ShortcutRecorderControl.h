#pragma once
// A control that records one keyboard shortcut, and the validator that says
// whether a shortcut may be taken.
//
// ShortcutRecorderControl shows its shortcut ("Shift+Super+1"). A click
// starts recording (when the delegate agrees); the next key pressed with its
// modifiers becomes the shortcut when the validator allows it, Escape or a
// click elsewhere ends recording without a change, Backspace or Delete
// clears the shortcut. Keys are read by their position (the X key code
// through KeyCodeTable), as the global hot keys grab them. A shortcut is the
// dictionary the settings keep: "keyCode" (plat::VirtualKey) and
// "modifierFlags" (plat::ModifierFlags, device-independent bits only).
//
// Modifier rule: a shortcut needs at least one of Command, Option and
// Control, or is a function key (F1-F20) or a key of the numeric pad;
// Shift alone is not enough. The delegate may allow other combinations
// (shouldUnconditionallyAllowModifierFlags).
//
// A refused shortcut is not recorded: the control keeps its value and shows
// the reason (failureReason(), also the tool tip).
//
// bindToSetting() ties the value to a key of a settings store both ways:
// a recorded shortcut is written there, and a change of the setting made
// elsewhere shows at once.
//
// ShortcutValidator answers whether a key code and flags are taken: first
// its delegate, then (when the delegate asks for it) the application's menu
// items, then (likewise) the system: a trial grab of the combination on the
// X server, which another program's grab refuses.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <functional>

class QAction;
namespace plat {
class UserDefaults;
}

class VORTIQKELVANEAPP_EXPORT ShortcutValidatorDelegate
{
public:
    virtual ~ShortcutValidatorDelegate();
    // True, with the reason, when the application itself holds the shortcut.
    virtual bool isKeyCodeAndFlagsTaken(quint16 keyCode, quint64 flags, QString *reason) = 0;
    virtual bool shortcutValidatorShouldCheckMenu() { return false; }
    virtual bool shortcutValidatorShouldCheckSystemShortcuts() { return false; }
    // The menu items to check; those for which `skip` answers true are not.
    virtual QList<QAction *> shortcutValidatorMenuItems() { return {}; }
    virtual bool shortcutValidatorShouldSkipMenuItem(QAction *) { return false; }
};

class VORTIQKELVANEAPP_EXPORT ShortcutValidator
{
public:
    static const QString kMenuReasonFormat; // "Shortcut is used by the menu item “%1”."
    static const QString kSystemReason; // "Shortcut is used by another program."

    explicit ShortcutValidator(ShortcutValidatorDelegate *delegate);

    bool isKeyCodeAndFlagsTaken(quint16 keyCode, quint64 flags, QString *reason = nullptr) const;
    // The checks on their own.
    bool isKeyCodeAndFlagsTakenInMenu(quint16 keyCode, quint64 flags, QString *reason) const;
    static bool isKeyCodeAndFlagsTakenInSystem(quint16 keyCode, quint64 flags, QString *reason);

private:
    ShortcutValidatorDelegate *m_delegate;
};

class ShortcutRecorderControl;

class VORTIQKELVANEAPP_EXPORT ShortcutRecorderControlDelegate
{
public:
    virtual ~ShortcutRecorderControlDelegate();
    virtual bool shortcutRecorderShouldBeginRecording(ShortcutRecorderControl *) { return true; }
    virtual void shortcutRecorderDidEndRecording(ShortcutRecorderControl *) {}
    virtual bool shouldUnconditionallyAllowModifierFlags(ShortcutRecorderControl *, quint64, quint16) { return false; }
    // False refuses the shortcut; *reason then says why.
    virtual bool canRecordShortcut(ShortcutRecorderControl *, const QVariantMap &, QString *) { return true; }
};

class VORTIQKELVANEAPP_EXPORT ShortcutRecorderControl : public QWidget
{
public:
    static const QString kRecordingPlaceholder; // "Type shortcut"

    explicit ShortcutRecorderControl(QWidget *parent = nullptr);
    ~ShortcutRecorderControl() override;

    void setDelegate(ShortcutRecorderControlDelegate *delegate) { m_delegate = delegate; }

    // Empty when no shortcut is set.
    const QVariantMap &objectValue() const { return m_value; }
    void setObjectValue(const QVariantMap &value);
    // The shortcut as shown ("" when none).
    QString shortcutText() const;

    void bindToSetting(plat::UserDefaults &store, const QString &key);
    const QString &boundKey() const { return m_boundKey; }

    bool isRecording() const { return m_recording; }
    void beginRecording();
    void endRecording();
    const QString &failureReason() const { return m_failureReason; }

    // Whether the combination passes the modifier rule.
    static bool modifiersAreAcceptable(quint16 keyCode, quint64 flags);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void record(quint16 keyCode, quint64 flags);
    void refuse(const QString &reason);

    ShortcutRecorderControlDelegate *m_delegate = nullptr;
    QVariantMap m_value;
    bool m_recording = false;
    QString m_failureReason;
    plat::UserDefaults *m_store = nullptr;
    QString m_boundKey;
    plat::ObservationToken m_binding;
};
