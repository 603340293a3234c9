// The area-selection control panel: whole-number sizes, presets, validation
// of typed sizes, the texts and flags of each mode, keys in the size fields,
// the no-selection warning and the magnifier's timer.
#include "QLXSharedModern/Selection/SelectAreaControlViewController.h"

#include "tests/support/VkTest.h"

#include <QtCore/QLocale>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ControlPanelRecordingDelegate : public SelectAreaControlViewDelegate
{
public:
    void selectedSizeChanged(QSizeF size) override { sizes.push_back(size); }
    void sizePresetSelected(unsigned preset) override { presets.push_back(preset); }
    std::vector<QSizeF> sizes;
    std::vector<unsigned> presets;
};

// The overlay standing in for the window: records the keys it is handed.
class ControlPanelOverlay : public QWidget
{
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

class SelectAreaControlPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_controller = std::make_unique<SelectAreaControlViewController>(&m_overlay);
        m_controller->setDelegate(&m_delegate);
    }
    void TearDown() override
    {
        if (m_controller)
            m_controller->setDelegate(nullptr);
        QLocale::setDefault(QLocale::system());
    }

    void pressKey(QWidget *target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    ControlPanelOverlay m_overlay;
    ControlPanelRecordingDelegate m_delegate;
    std::unique_ptr<SelectAreaControlViewController> m_controller;
};

} // namespace

TEST_F(SelectAreaControlPanelTest, TypedSizesAreValidated)
{
    m_controller->setSelectedSize(QSizeF(640, 480));
    struct Case
    {
        QVariant proposed;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("20000"), 10000},
        {QStringLiteral("0"), 1},
        {QStringLiteral("abc"), 640},
        {QStringLiteral(""), 640},
        {QStringLiteral("1,280"), 1280},
        {QStringLiteral("99.9"), 99},
        {QVariant(5), 640},
        {QVariant(), 640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proposed.toString().toStdString());
        QVariant value = c.proposed;
        EXPECT_TRUE(m_controller->validateWidth(&value));
        EXPECT_EQ(value.toInt(), c.expected);
    }
    QVariant height(QStringLiteral("-5"));
    m_controller->validateHeight(&height);
    EXPECT_EQ(height.toInt(), 1);
}

TEST_F(SelectAreaControlPanelTest, SizesPresetsAndTheDelegate)
{
    m_controller->setSelectedSize(QSizeF(1920.6, 1080.9));
    EXPECT_EQ(m_controller->width(), 1920);
    EXPECT_EQ(m_controller->height(), 1080);
    EXPECT_TRUE(m_delegate.sizes.empty()); // not shown yet
    const QSizeF screen = m_controller->panelScreenSize();
    EXPECT_EQ(m_controller->selectedSizePreset(), 1u);
    m_controller->setSelectedSize(screen);
    EXPECT_EQ(m_controller->selectedSizePreset(), 0u); // the screen's own size wins over 1920x1080
    m_controller->setSelectedSize(QSizeF(960, 540));
    EXPECT_EQ(m_controller->selectedSizePreset(), screen == QSizeF(960, 540) ? 0u : 3u);
    m_controller->setSelectedSize(QSizeF(961, 540));
    EXPECT_EQ(m_controller->selectedSizePreset(), 4u);
    EXPECT_EQ(m_controller->sizePresets().size(), 5);

    m_controller->viewWillAppear();
    m_controller->setWidth(800);
    m_controller->setHeight(600);
    ASSERT_EQ(m_delegate.sizes.size(), 2u);
    EXPECT_EQ(m_delegate.sizes.back(), QSizeF(800, 600));
    m_controller->setSelectedSizePreset(4); // "Custom" sends nothing
    m_controller->setSelectedSizePreset(2);
    EXPECT_EQ(m_delegate.presets, (std::vector<unsigned> {2}));

    EXPECT_TRUE(m_controller->noSelection() == false);
    m_controller->setSelectedSize(QSizeF(0, 300));
    EXPECT_TRUE(m_controller->noSelection());
    m_controller->setSelectedSize(QSizeF(1, 1));
    EXPECT_FALSE(m_controller->noSelection());
    m_controller->viewDidDisappear();
    const std::size_t heard = m_delegate.sizes.size();
    m_controller->setWidth(10);
    EXPECT_EQ(m_delegate.sizes.size(), heard);
}

TEST_F(SelectAreaControlPanelTest, ModesSetTextsFlagsAndTheMagnifier)
{
    SelectAreaControlView *view = m_controller->selectAreaControlView();
    ASSERT_TRUE(view);
    m_controller->updateUIForSelectionMode(0);
    EXPECT_EQ(view->instructionsLabel->text(),
              QStringLiteral("Move your mouse over the screen you want to record then click or press ENTER."));
    EXPECT_EQ(view->shortcutKeysLabel2->text(), QStringLiteral("ESC"));
    EXPECT_TRUE(view->shortcutKeysLabel3->text().isEmpty());
    EXPECT_FALSE(m_controller->canEditWidthAndHeight());
    EXPECT_FALSE(m_controller->showZoomedInView());
    EXPECT_FALSE(m_controller->hasZoomedInViewTimer());

    m_controller->updateUIForSelectionMode(7); // anything else is area mode
    EXPECT_EQ(view->instructionsLabel->text(),
              QStringLiteral("Use the mouse to select, move, and resize the area of the screen you want to record."));
    EXPECT_EQ(view->shortcutKeysLabel1->text(), QStringLiteral("ENTER\nESC\n\nC"));
    EXPECT_TRUE(m_controller->canEditWidthAndHeight());
    EXPECT_TRUE(m_controller->showZoomedInView());
    EXPECT_TRUE(view->showZoomedInView());
    EXPECT_TRUE(m_controller->hasZoomedInViewTimer());
    m_controller->viewDidDisappear();
    EXPECT_FALSE(m_controller->hasZoomedInViewTimer());
    EXPECT_TRUE(m_controller->showZoomedInView()); // the flag stays
}

TEST_F(SelectAreaControlPanelTest, KeysInTheSizeFields)
{
    SelectAreaControlView *view = m_controller->selectAreaControlView();
    m_controller->setSelectedSize(QSizeF(640, 480));
    m_controller->viewWillAppear();
    m_controller->updateUIForSelectionMode(2);
    pressKey(view->heightTextField, Qt::Key_Up);
    EXPECT_EQ(m_controller->height(), 481);
    ASSERT_FALSE(m_delegate.sizes.empty());
    EXPECT_EQ(m_delegate.sizes.back(), QSizeF(640, 481));
    pressKey(view->widthTextField, Qt::Key_Down);
    EXPECT_EQ(m_controller->width(), 639);
    EXPECT_EQ(view->widthTextField->text(), QStringLiteral("639"));

    // In screen mode the keys go to the overlay instead.
    m_controller->updateUIForSelectionMode(0);
    pressKey(view->heightTextField, Qt::Key_Up);
    EXPECT_EQ(m_controller->height(), 481);
    EXPECT_EQ(m_overlay.keys, (std::vector<int> {Qt::Key_Up}));
}

TEST_F(SelectAreaControlPanelTest, WarningFlashesRedThenSettles)
{
    SelectAreaControlView *view = m_controller->selectAreaControlView();
    const QColor light = QColor::fromRgbF(1.0f, 0.4f, 0.4f, 1.0f);
    m_controller->highlightNoSelectionWarning();
    EXPECT_EQ(view->warningColor(), QColor(255, 0, 0));
    vktest::spinEventLoop(100);
    m_controller->highlightNoSelectionWarning();
    EXPECT_TRUE(vktest::waitUntil([&] { return view->warningColor() == light; }, 2000));
    vktest::spinEventLoop(300);
    EXPECT_EQ(view->warningColor(), light);
}
