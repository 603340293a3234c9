// The lock and hidden buttons flipping their represented objects, and the
// colours they draw with.
#include "QLXShared/Source/Custom Views/QLXHiddenButton.h"
#include "QLXShared/Source/Custom Views/QLXHiddenButtonRequired.h"
#include "QLXShared/Source/Custom Views/QLXLockButton.h"

#include "tests/QLXShared/Custom Views/WidgetTestSupport.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

namespace {

class Lockable : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked WRITE setLocked)

public:
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }

private:
    bool m_locked = false;
};

class ReadOnlyLock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool locked READ locked)

public:
    bool locked() const { return true; }
};

class Hideable : public QObject, public QLXHiddenButtonRequired
{
    Q_OBJECT

public:
    void setHiddenAsNumber(bool hidden) override { m_hidden = hidden; }
    bool hiddenAsNumber() const override { return m_hidden; }

private:
    bool m_hidden = false;
};

// Answers the hidden state without adopting the protocol.
class HiddenLookalike : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hiddenAsNumber READ hiddenAsNumber WRITE setHiddenAsNumber)

public:
    bool hiddenAsNumber() const { return m_hidden; }
    void setHiddenAsNumber(bool hidden) { m_hidden = hidden; }

private:
    bool m_hidden = false;
};

void click(QWidget *button, QPointF at = {8, 8})
{
    widgettest::press(button, at);
    widgettest::release(button, at);
}

QColor grey(float white) { return QColor::fromRgbF(white, white, white, 1.0f); }

} // namespace

TEST(QLXLockButton, ClickFlipsTheObjectNotTheButton)
{
    QLXLockButton button;
    button.resize(16, 16);
    Lockable object;
    button.setRepresentedObject(&object);
    click(&button);
    EXPECT_TRUE(object.locked());
    EXPECT_FALSE(button.locked());
    click(&button);
    EXPECT_FALSE(object.locked());

    // Released outside: nothing flips, the highlight goes.
    widgettest::press(&button, {8, 8});
    EXPECT_TRUE(button.isHighlighted());
    widgettest::release(&button, {40, 40});
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_FALSE(object.locked());
}

TEST(QLXLockButton, UnsuitableOrMissingObjectsChangeNothing)
{
    QLXLockButton button;
    button.resize(16, 16);
    widgettest::press(&button, {8, 8});
    EXPECT_FALSE(button.isHighlighted());
    widgettest::release(&button, {8, 8});

    ReadOnlyLock readOnly;
    button.setRepresentedObject(&readOnly);
    click(&button);
    EXPECT_TRUE(readOnly.locked());

    {
        Lockable gone;
        button.setRepresentedObject(&gone);
    }
    EXPECT_EQ(button.representedObject(), nullptr);
    click(&button);
}

TEST(QLXLockButton, ColoursFollowTheState)
{
    QLXLockButton button;
    EXPECT_EQ(button.buttonColor(), grey(0.6f));
    EXPECT_EQ(button.glyphColor(), grey(0.15f));
    button.setHighlighted(true);
    EXPECT_EQ(button.buttonColor(), grey(0.4f));
    button.setLocked(true);
    button.setEnabled(false);
    EXPECT_EQ(button.buttonColor(), grey(0.7f));
    EXPECT_EQ(button.glyphColor(), QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.55f));
    EXPECT_EQ(button.exposedBindings(), QStringList({"locked", "representedObject", "enabled"}));
    EXPECT_EQ(button.valueClassForBinding("locked"), QMetaType::fromType<bool>());
}

TEST(QLXLockButton, LockedPadlockIsDrawnRed)
{
    VK_REQUIRE_DISPLAY();
    QLXLockButton button;
    button.resize(16, 16);
    button.setLocked(true);
    const QImage image = button.grab().toImage();
    // The padlock's body, (5.5 ... 10.5, 5 ... 8) from the bottom-left.
    const QColor body = image.pixelColor(8, 16 - 7);
    EXPECT_GT(body.red(), body.green() + 40);
    const QColor rim = image.pixelColor(8, 2);
    EXPECT_LT(std::abs(rim.red() - rim.green()), 10);
}

TEST(QLXHiddenButton, ClickFlipsObjectsThatAdoptTheProtocolOnly)
{
    QLXHiddenButton button;
    button.resize(16, 16);
    Hideable object;
    button.setRepresentedObject(&object);
    click(&button);
    EXPECT_TRUE(object.hiddenAsNumber());
    EXPECT_FALSE(button.mediaHidden());

    HiddenLookalike lookalike;
    button.setRepresentedObject(&lookalike);
    click(&button);
    EXPECT_FALSE(lookalike.hiddenAsNumber());
    EXPECT_EQ(button.exposedBindings(), QStringList({"mediaHidden", "representedObject", "enabled"}));
    button.setMediaHidden(true);
    EXPECT_EQ(button.glyphColor(), QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.55f));
}

#include "ToggleButtonsTest.moc"
