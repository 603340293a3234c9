// The advanced settings' own tab bar on the test X server: the six tabs, the
// remembered tab, clicks on the buttons (the selected one stays on and keeps
// its content), the title following the preset, the toolbar's colours in and
// out of the active window, and the preset list's cells (the default marker,
// selection look, disabling and renaming).
#include "App/Views/PresetTable.h"
#include "App/Views/PresetTableCellView.h"
#include "Presets/Preset.h"
#include "Presets/PresetManager.h"
#include "Presets/Views/AdvancedOutputViewController.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "Utilities/Tabs/SaneTabViewController.h"
#include "Utilities/Views/BasicPresetLabel.h"

#include "QLXSharedModern/UI/DisableableLabel.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct SaneTabBar : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay()) << "the tab bar is drawn on the test X server";
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(SaneTabViewController::kLastSelectedTabKey);
    }
    void TearDown() override
    {
        plat::UserDefaults::standardUserDefaults().removeObjectForKey(SaneTabViewController::kLastSelectedTabKey);
    }

    static std::shared_ptr<AdvancedSettingsViewController> shownTabs()
    {
        auto tabs = std::make_shared<AdvancedSettingsViewController>();
        tabs->view()->resize(900, 600);
        tabs->view()->show();
        return tabs;
    }
    static QStringList labels(const SaneTabViewController &tabs)
    {
        QStringList result;
        for (const auto &item : tabs.tabViewItems())
            result << item->label();
        return result;
    }
    static int buttonsOn(const SaneTabToolbarView &toolbar)
    {
        int on = 0;
        for (SaneTabToolbarButton *button : toolbar.buttons())
            on += button->state() ? 1 : 0;
        return on;
    }
};

int sanePixelGrey(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)); }

} // namespace

TEST_F(SaneTabBar, SixTabsWithTheirControllersAndTheFirstOpensWhenNothingIsRemembered)
{
    const auto tabs = shownTabs();
    EXPECT_EQ(labels(*tabs),
              (QStringList {QStringLiteral("Video"), QStringLiteral("Audio"), QStringLiteral("Timer"),
                            QStringLiteral("Visuals"), QStringLiteral("Output"), QStringLiteral("Sharing")}));
    EXPECT_EQ(tabs->tabViewItems()[2]->toolTip(),
              QStringLiteral("Configure when the recording should start and stop."));
    EXPECT_EQ(tabs->tabs().size(), 6u) << "every tab's storyboard made its controller";
    for (const auto &item : tabs->tabViewItems())
        EXPECT_EQ(item->controller()->parentViewController(), tabs) << item->label().toStdString();
    EXPECT_EQ(tabs->view()->objectName(), QStringLiteral("saneTabViewRootView"));
    EXPECT_EQ(tabs->toolbarView()->objectName(), QStringLiteral("saneTabToolbarView"));
    EXPECT_EQ(tabs->containerView()->objectName(), QStringLiteral("saneTabContainerView"));
    ASSERT_TRUE(tabs->selectedTabViewItem());
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), QStringLiteral("Video"));
    EXPECT_EQ(buttonsOn(*tabs->toolbarView()), 1);
    EXPECT_TRUE(tabs->tabViewItems()[0]->controller()->view()->isVisible());
    // Past the last tab: nothing.
    tabs->selectTabByIndex(6);
    tabs->selectTabByIndex(600);
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), QStringLiteral("Video"));
}

TEST_F(SaneTabBar, TheRememberedTabOpensAndAnUnknownLabelFallsBackToTheFirst)
{
    plat::UserDefaults &defaults = plat::UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("Output"), SaneTabViewController::kLastSelectedTabKey);
    {
        const auto tabs = shownTabs();
        EXPECT_EQ(tabs->selectedTabViewItem()->label(), QStringLiteral("Output"));
        EXPECT_TRUE(tabs->tab<AdvancedOutputViewController>()->view()->isVisible());
    }
    defaults.setObject(QStringLiteral("Ausgabe"), SaneTabViewController::kLastSelectedTabKey);
    const auto tabs = shownTabs();
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), QStringLiteral("Video"));
    EXPECT_EQ(defaults.stringForKey(SaneTabViewController::kLastSelectedTabKey), QStringLiteral("Video"));
}

TEST_F(SaneTabBar, ClicksSwitchTabsAndTheSelectedButtonStaysOnWithoutReloading)
{
    const auto tabs = shownTabs();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs->view()));
    SaneTabToolbarView *toolbar = tabs->toolbarView();
    ASSERT_EQ(toolbar->buttons().size(), 6u);
    SaneTabToolbarButton *timer = toolbar->buttons()[2];
    EXPECT_FALSE(timer->acceptsFirstResponder());
    EXPECT_EQ(timer->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(timer, Qt::LeftButton);
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), QStringLiteral("Timer"));
    EXPECT_TRUE(timer->state());
    EXPECT_EQ(buttonsOn(*toolbar), 1);
    EXPECT_EQ(timer->icon().pixmap(timer->iconSize()).toImage().pixelColor(32 * 41 / 64, 20).blue(),
              timer->tabViewItem()->selectedImage().pixelColor(32 * 41 / 64, 20).blue());
    EXPECT_EQ(plat::UserDefaults::standardUserDefaults().stringForKey(SaneTabViewController::kLastSelectedTabKey),
              QStringLiteral("Timer"));
    EXPECT_TRUE(tabs->tabViewItems()[2]->controller()->view()->isVisible());
    EXPECT_FALSE(tabs->tabViewItems()[0]->controller()->view()->isVisible());

    // The selected button, clicked again: it toggles itself off, the bar
    // turns it back on, and the content is not put in again.
    const int switches = tabs->contentSwitchCount();
    QTest::mouseClick(timer, Qt::LeftButton);
    EXPECT_TRUE(timer->state());
    EXPECT_EQ(buttonsOn(*toolbar), 1);
    EXPECT_EQ(tabs->contentSwitchCount(), switches);

    tabs->selectTabByIndex(5);
    EXPECT_TRUE(toolbar->buttons()[5]->state());
    EXPECT_FALSE(timer->state());
}

TEST_F(SaneTabBar, ImagesAreTintedAndLargeOnesShrunk)
{
    QImage large(64, 64, QImage::Format_ARGB32_Premultiplied);
    large.fill(Qt::black);
    const auto item = SaneTabViewItem::tabViewItemWithLabel(QStringLiteral("Big"), large, QStringLiteral("NoSuchBoard"),
                                                            QString());
    EXPECT_EQ(item->image().size(), QSize(41, 41));
    EXPECT_FALSE(item->controller()) << "a storyboard nobody registered gives no controller";
    EXPECT_NEAR(item->image().pixelColor(20, 20).redF(), 0.27, 0.01);
    const QColor blue = item->selectedImage().pixelColor(20, 20);
    EXPECT_NEAR(blue.redF(), 0.09, 0.01);
    EXPECT_NEAR(blue.greenF(), 0.5, 0.01);
    EXPECT_NEAR(blue.blueF(), 0.98, 0.01);
    QImage small(32, 32, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    EXPECT_EQ(SaneTabViewItem(QStringLiteral("Small"), small, QString(), QString()).image().size(), QSize(32, 32));
}

TEST_F(SaneTabBar, TheTitleFollowsThePresetAndGreysWithoutOne)
{
    const auto tabs = shownTabs();
    DisableableLabel *title = tabs->toolbarView()->titleLabel();
    EXPECT_EQ(title->text(), QStringLiteral("No preset selected"));
    EXPECT_TRUE(title->storedTextColor().has_value()) << "drawn disabled";
    const PresetPtr preset = Preset::initWithName(QStringLiteral("Lecture"));
    tabs->setRepresentedObject(QVariant::fromValue(preset));
    EXPECT_EQ(title->text(), QStringLiteral("Lecture"));
    for (const auto &tab : tabs->tabs())
        EXPECT_EQ(tab->preset(), preset);
    preset->setName(QStringLiteral("Lecture 2"));
    EXPECT_TRUE(vktest::waitUntil([&] { return title->text() == QStringLiteral("Lecture 2"); }));
    tabs->setRepresentedObject(QVariant());
    EXPECT_EQ(title->text(), QStringLiteral("No preset selected"));
}

TEST_F(SaneTabBar, TheToolbarIsLighterOutsideTheActiveWindow)
{
    EXPECT_EQ(SaneTabToolbarView::backgroundColor(true), QColor::fromRgbF(0.88f, 0.88f, 0.88f));
    EXPECT_EQ(SaneTabToolbarView::bottomLineColor(false), QColor::fromRgbF(0.81f, 0.81f, 0.81f));
    const auto tabs = shownTabs();
    QWidget *window = tabs->view();
    window->activateWindow();
    ASSERT_TRUE(vktest::waitUntil([&] { return tabs->toolbarView()->isInMainWindow(); }));
    SaneTabToolbarView *toolbar = tabs->toolbarView();
    QImage drawn = toolbar->grab().toImage();
    EXPECT_NEAR(sanePixelGrey(drawn, 2, 2), 224, 2);
    EXPECT_NEAR(sanePixelGrey(drawn, 2, drawn.height() - 1), 176, 2);

    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(vktest::waitUntil([&] { return !toolbar->isInMainWindow(); }));
    drawn = toolbar->grab().toImage();
    EXPECT_NEAR(sanePixelGrey(drawn, 2, 2), 245, 2);
    EXPECT_NEAR(sanePixelGrey(drawn, 2, drawn.height() - 1), 207, 2);
}

TEST_F(SaneTabBar, ATabListChangedAfterLoadingRebuildsTheButtons)
{
    const auto tabs = shownTabs();
    std::vector<SaneTabViewItemPtr> three(tabs->tabViewItems().begin(), tabs->tabViewItems().begin() + 3);
    tabs->setTabViewItems(three);
    // A selection asked for during the rebuild waits for it.
    tabs->selectTabByIndex(2);
    EXPECT_TRUE(vktest::waitUntil([&] {
        return tabs->toolbarView()->setupComplete() && tabs->toolbarView()->buttons().size() == 3
               && tabs->toolbarView()->buttons()[2]->state();
    }));
    EXPECT_EQ(buttonsOn(*tabs->toolbarView()), 1);
}

// --- The preset list's cells ---------------------------------------------------------------

struct PresetCells : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(vktest::hasDisplay());
        PresetManager::resetSharedManagerForTesting();
    }
    void TearDown() override { PresetManager::resetSharedManagerForTesting(); }
};

TEST_F(PresetCells, TheDefaultMarkerFollowsTheDefaultAndTheSelection)
{
    PresetManager &manager = PresetManager::sharedManager();
    ASSERT_GE(manager.presets().size(), 2u);
    manager.setDefaultPreset(manager.presets()[1]);
    manager.setSelectedPreset(manager.presets()[0]);
    PresetTable table;
    table.resize(300, 400);
    table.show();
    table.reloadData();
    ASSERT_EQ(table.count(), int(manager.presets().size()));
    PresetTableCellView *first = table.cellForRow(0);
    PresetTableCellView *second = table.cellForRow(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->titleLabel()->text(), manager.presets()[0]->name());
    EXPECT_EQ(first->descriptionLabel()->text(), manager.presets()[0]->summary());
    EXPECT_FALSE(first->isDefaultLabel()->isVisible());
    EXPECT_TRUE(second->isDefaultLabel()->isVisible());
    EXPECT_FALSE(second->isDefaultLabel()->selected());
    const QColor unselected = second->isDefaultLabel()->fillColor();
    table.setCurrentRow(1);
    EXPECT_TRUE(second->isSelected());
    EXPECT_TRUE(second->isDefaultLabel()->selected());
    EXPECT_NE(second->isDefaultLabel()->fillColor(), unselected);
    EXPECT_FALSE(first->isSelected());
    // Made default later: the first row's marker shows.
    manager.setDefaultPreset(manager.presets()[0]);
    EXPECT_TRUE(vktest::waitUntil([&] { return first->isDefaultLabel()->isVisible(); }));
}

TEST_F(PresetCells, ADisabledListDisablesItsCellsAlsoAfterAReload)
{
    PresetTable table;
    table.resize(300, 400);
    table.show();
    table.reloadData();
    table.setEnabled(false);
    ASSERT_GT(table.count(), 0);
    EXPECT_FALSE(table.cellForRow(0)->titleLabel()->isEnabled());
    EXPECT_FALSE(table.cellForRow(0)->descriptionLabel()->isEnabled());
    PresetManager::sharedManager().addPreset(Preset::initWithName(QStringLiteral("Later")));
    table.reloadData();
    PresetTableCellView *last = table.cellForRow(table.count() - 1);
    EXPECT_EQ(last->titleLabel()->text(), QStringLiteral("Later"));
    EXPECT_FALSE(last->titleLabel()->isEnabled());
    table.setEnabled(true);
    EXPECT_TRUE(last->titleLabel()->isEnabled());
}

TEST_F(PresetCells, EditingTheNameRenamesOnReturnAndEscapeKeepsIt)
{
    PresetTable table;
    table.resize(300, 400);
    table.show();
    table.activateWindow();
    table.reloadData();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const PresetPtr preset = PresetManager::sharedManager().presets()[0];
    const QString before = preset->name();
    table.editName(0);
    PresetTableCellView *cell = table.cellForRow(0);
    ASSERT_TRUE(cell->isEditingName());
    EXPECT_EQ(cell->titleLabel()->selectedText(), before);
    QTest::keyClicks(cell->titleLabel(), QStringLiteral("Renamed"));
    QTest::keyClick(cell->titleLabel(), Qt::Key_Escape);
    EXPECT_FALSE(cell->isEditingName());
    EXPECT_EQ(preset->name(), before);
    table.editName(0);
    QTest::keyClicks(cell->titleLabel(), QStringLiteral("Renamed"));
    QTest::keyClick(cell->titleLabel(), Qt::Key_Return);
    EXPECT_EQ(preset->name(), QStringLiteral("Renamed"));
    EXPECT_FALSE(cell->isEditingName());
}
