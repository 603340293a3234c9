#pragma once
// A round toggle with a padlock that locks and unlocks its represented
// object: a click sets the object's "locked" property to the opposite of
// its value. The object must have a readable and writable bool property
// "locked" (Qt's meta-object system); otherwise the click is only logged.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Custom Views/QLXRoundToggleButton.h"

class QLXSHARED_EXPORT QLXLockButton : public QLXRoundToggleButton
{
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked WRITE setLocked)

public:
    explicit QLXLockButton(QWidget *parent = nullptr);
    ~QLXLockButton() override;

    bool locked() const { return m_locked; }
    // Does not redraw.
    void setLocked(bool locked) { m_locked = locked; }

    // "locked", "representedObject", "enabled".
    QStringList exposedBindings() const override;

protected:
    bool isInActiveState() const override { return m_locked; }
    void drawGlyph(QPainter &painter) override;
    void toggleRepresentedObject(QObject *object) override;

private:
    bool m_locked = false;
};
