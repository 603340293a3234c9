// The preferences window's tab view (reopening the last page, opening a page
// by name), the fitting of its pages, the warnings page and the Logging tab,
// shown on the test display.
#include "Preferences/LoggingPreferencesTabController.h"
#include "Preferences/PreferencesTabs.h"
#include "Preferences/VortiqKelvanePreferences.h"

#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Logging.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/LoggingKeys.h"
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "tests/support/VkTest.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

namespace {

// A page of a given width, holding a text field that takes the focus.
class FixedWidthPage : public BasePreferencesTabController
{
public:
    FixedWidthPage(int width, bool pinned)
        : m_width(width)
        , m_pinned(pinned)
    {}
    bool pinToSuperviewEdges() const override { return m_pinned; }
    void loadView() override
    {
        auto *page = new QWidget;
        page->setMinimumWidth(m_width);
        if (!m_pinned)
            page->setMaximumWidth(m_width);
        page->setMinimumHeight(100);
        field = new QLineEdit(page);
        setView(page);
    }
    void viewWillAppear() override
    {
        BasePreferencesTabController::viewWillAppear();
        ++appearances;
        // Something of the page asks for the focus while it is being shown.
        field->setFocus();
    }
    QLineEdit *field = nullptr;
    int appearances = 0;

private:
    int m_width;
    bool m_pinned;
};

struct Window
{
    std::shared_ptr<FixedWidthPage> narrow = std::make_shared<FixedWidthPage>(300, false);
    std::shared_ptr<FixedWidthPage> wide = std::make_shared<FixedWidthPage>(300, true);
    std::shared_ptr<WarningsPreferencesTabController> warnings;
    std::shared_ptr<PreferencesTabViewController> tabs;

    explicit Window(plat::UserDefaults &store)
        : warnings(std::make_shared<WarningsPreferencesTabController>(&store))
        , tabs(std::make_shared<PreferencesTabViewController>(
              std::vector<PreferencesTabViewController::TabViewItem> {
                  {"narrow", "Narrow", narrow}, {"wide", "Wide", wide}, {"warnings", "Warnings", warnings}},
              &store))
    {
        tabs->view()->resize(PreferencesTabViewController::kTabViewWidth, 400);
        tabs->view()->show();
        vktest::spinEventLoop(50);
    }
    void select(int index)
    {
        QTabBar *bar = tabs->tabView()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        vktest::spinEventLoop(50);
    }
};

TEST(PreferencesTabsTest, ReopensTheLastPageAndIgnoresNamesOfNoPage)
{
    plat::UserDefaults store(QStringLiteral("preferences-tabs-test"), plat::UserDefaults::Storage::InMemory);
    {
        Window window(store);
        EXPECT_EQ(window.tabs->tabView()->width(), PreferencesTabViewController::kTabViewWidth);
        EXPECT_EQ(window.tabs->selectedTabIdentifier(), "narrow") << "a fresh store opens the first page";
        EXPECT_FALSE(store.objectForKey(kLastSelectedPreferencesTab).isValid());
        window.select(2);
        EXPECT_EQ(window.tabs->selectedTabIdentifier(), "warnings");
        EXPECT_EQ(store.stringForKey(kLastSelectedPreferencesTab), "warnings");
        window.tabs->switchToTabWithIdentifier(QStringLiteral("shortcuts"));
        EXPECT_EQ(window.tabs->selectedTabIdentifier(), "warnings");
        window.tabs->switchToTabWithIdentifier(QStringLiteral("wide"));
        EXPECT_EQ(window.tabs->selectedTabIdentifier(), "wide");
        EXPECT_EQ(store.stringForKey(kLastSelectedPreferencesTab), "wide");
    }
    {
        Window window(store);
        EXPECT_EQ(window.tabs->selectedTabIdentifier(), "wide") << "the next opening shows the last page";
    }
    store.setObject(QStringLiteral("a page of an older version"), kLastSelectedPreferencesTab);
    Window window(store);
    EXPECT_EQ(window.tabs->selectedTabIdentifier(), "narrow");
}

TEST(PreferencesTabsTest, PagesAreFittedAfreshOnEveryAppearanceAndTakeNoFocus)
{
    plat::UserDefaults store(QStringLiteral("preferences-tabs-test"), plat::UserDefaults::Storage::InMemory);
    Window window(store);
    FixedWidthPage &narrow = *window.narrow;
    ASSERT_EQ(narrow.appearances, 1);
    QWidget *container = narrow.view()->parentWidget();
    ASSERT_TRUE(container);
    const std::size_t firstSet = narrow.stupidConstraints().size();
    ASSERT_GT(firstSet, 0u);
    const std::size_t heldFirst = LayoutAdditions::constraints(container).value_or(LayoutConstraintList {}).size();

    window.select(1);
    window.select(0);
    ASSERT_EQ(narrow.appearances, 2);
    EXPECT_EQ(narrow.stupidConstraints().size(), firstSet);
    EXPECT_EQ(LayoutAdditions::constraints(container).value_or(LayoutConstraintList {}).size(), heldFirst)
        << "the first appearance's constraints were removed before new ones were made";

    LayoutAdditions::layoutSubtreeIfNeeded(container);
    vktest::spinEventLoop(50);
    // The narrow page is centred with room on both sides; the pinned one fills.
    const QRect narrowFrame = narrow.view()->geometry();
    EXPECT_EQ(narrowFrame.width(), 300);
    EXPECT_NEAR(narrowFrame.left(), container->width() - narrowFrame.right() - 1, 1);
    EXPECT_GT(narrowFrame.left(), 0);
    EXPECT_NE(narrow.view()->window()->focusWidget(), narrow.field)
        << "no field of an appearing page holds the keyboard focus";

    window.select(1);
    QWidget *wideContainer = window.wide->view()->parentWidget();
    LayoutAdditions::layoutSubtreeIfNeeded(wideContainer);
    vktest::spinEventLoop(50);
    EXPECT_EQ(window.wide->view()->geometry(), wideContainer->rect());
    EXPECT_NE(window.wide->view()->window()->focusWidget(), window.wide->field);
}

TEST(PreferencesTabsTest, WarningBoxesShowAndSwitchTheInverseOfTheirSilencingSetting)
{
    plat::UserDefaults store(QStringLiteral("preferences-tabs-test"), plat::UserDefaults::Storage::InMemory);
    store.setBool(true, kDontShowRecordingWhileEncodingWarning);
    Window window(store);
    window.select(2);
    WarningsPreferencesTabController &page = *window.warnings;
    EXPECT_TRUE(page.showAccessibilityWarningCheckbox()->isChecked());
    EXPECT_FALSE(page.showRecordingWhileEncodingWarningCheckbox()->isChecked());
    EXPECT_TRUE(page.showAbortOrRetakeRecordingCheckbox()->isChecked());

    QTest::mouseClick(page.showRecordingWhileEncodingWarningCheckbox(), Qt::LeftButton);
    EXPECT_FALSE(store.boolForKey(kDontShowRecordingWhileEncodingWarning)) << "the warning is back on";
    QTest::mouseClick(page.showAbortOrRetakeRecordingCheckbox(), Qt::LeftButton);
    EXPECT_TRUE(store.boolForKey(kDontShowAbortOrRetakeRecordingWarning));

    // Silenced from its alert while the page was away: shown when it returns.
    window.select(0);
    store.setBool(true, kDontShowAccessibilityWarning);
    window.select(2);
    EXPECT_FALSE(page.showAccessibilityWarningCheckbox()->isChecked());
}

class LoggingTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = QLXDefaultsFactory::shared();
        coordinatesKey = Logging::defaultLogger()->defaultsKeyForLoggingInteger(kLoggingCoordinates);
        wasOn = store->boolForKey(coordinatesKey);
        loggingWasOn = store->boolForKey(kQLXLoggingEnabled);
        store->setObject(false, coordinatesKey);
    }
    void TearDown() override
    {
        store->setObject(wasOn, coordinatesKey);
        store->setObject(loggingWasOn, kQLXLoggingEnabled);
    }
    int rowLabelled(const QString &label) const
    {
        const QVariantList rows = LoggingPreferencesTabController::tableContent();
        for (int row = 0; row < rows.size(); ++row)
            if (!LoggingPreferencesTabController::isGroupRow(rows[row])
                && rows[row].toMap().value("label").toString() == label)
                return row;
        return -1;
    }
    QLXDefaultsPtr store;
    QString coordinatesKey;
    bool wasOn = false;
    bool loggingWasOn = false;
};

TEST_F(LoggingTabTest, FortySevenRowsUnderSixHeadingsEachAreaWithItsKey)
{
    const QVariantList rows = LoggingPreferencesTabController::tableContent();
    ASSERT_EQ(rows.size(), 47);
    QStringList headings;
    QSet<QString> keys;
    for (const QVariant &row : rows) {
        if (LoggingPreferencesTabController::isGroupRow(row)) {
            headings << row.toString();
            continue;
        }
        const QString key = row.toMap().value("key").toString();
        EXPECT_FALSE(key.isEmpty()) << qPrintable(row.toMap().value("label").toString());
        keys.insert(key);
    }
    EXPECT_EQ(headings, (QStringList {"Debugging", "Recording / AVF", "Rendering", "User Interface", "Open Scene Graph",
                                      "Sharing"}));
    EXPECT_EQ(keys.size(), 41) << "every area row has a key of its own";
    EXPECT_EQ(rows[44].toMap().value("key").toString(), coordinatesKey);
    EXPECT_EQ(rows[46].toMap().value("label").toString(), "Sharing / Uploading");
}

TEST_F(LoggingTabTest, ASwitchReachesLoggingAndHeadingsCannotBeSwitched)
{
    LoggingPreferencesTabController tab(store);
    QWidget *page = tab.view();
    page->resize(700, 600);
    page->show();
    vktest::spinEventLoop(50);

    QTableWidget *table = tab.tableView();
    ASSERT_EQ(table->rowCount(), 47);
    EXPECT_EQ(table->rowHeight(3), int(LoggingPreferencesTabController::kRowHeight));
    for (int heading : {0, 13, 19, 26, 37, 45})
        EXPECT_FALSE(tab.checkboxForRow(heading)) << "heading row " << heading;
    EXPECT_TRUE(tab.checkboxForRow(46));

    const int coordinates = rowLabelled(QStringLiteral("Coordinates"));
    ASSERT_EQ(coordinates, 44);
    QCheckBox *box = tab.checkboxForRow(coordinates);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked());
    ASSERT_TRUE(vktest::waitUntil([] { return !Logging::isCategoryEnabled(kLoggingCoordinates); }, 2000));
    table->scrollToItem(table->item(coordinates, 1));
    vktest::spinEventLoop(20);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(store->boolForKey(coordinatesKey));
    EXPECT_TRUE(vktest::waitUntil([] { return Logging::isCategoryEnabled(kLoggingCoordinates); }, 2000))
        << "the logging system follows the stored switch";

    // Heading rows and rows that are not there switch nothing.
    const QVariantMap settings = store->dictionaryRepresentation();
    tab.optionChanged(0, true);
    tab.optionChanged(47, true);
    EXPECT_EQ(store->dictionaryRepresentation(), settings);

    // Changed by other means while the tab is away: shown when it returns.
    page->hide();
    store->setObject(false, coordinatesKey);
    page->show();
    vktest::spinEventLoop(20);
    ASSERT_TRUE(tab.checkboxForRow(coordinates));
    EXPECT_FALSE(tab.checkboxForRow(coordinates)->isChecked());
}

TEST_F(LoggingTabTest, TheLoggingSwitchAndLevelAreStored)
{
    LoggingPreferencesTabController tab(store);
    tab.view()->show();
    vktest::spinEventLoop(20);
    const bool before = tab.checkboxEnableLogging()->isChecked();
    QTest::mouseClick(tab.checkboxEnableLogging(), Qt::LeftButton);
    EXPECT_EQ(store->boolForKey(kQLXLoggingEnabled), !before);
    const qint64 levelBefore = store->integerForKey(kQLXApplicationLoggingLevel);
    tab.sliderLevel()->setValue(levelBefore == 4 ? 3 : 4);
    EXPECT_EQ(store->integerForKey(kQLXApplicationLoggingLevel), tab.sliderLevel()->value());
    EXPECT_EQ(store->integerForKey(kQLXSharedLoggingLevel), tab.sliderLevel()->value());
    EXPECT_GE(tab.sliderLevel()->minimumWidth(), 180);
    tab.sliderLevel()->setValue(int(levelBefore));
}

} // namespace
