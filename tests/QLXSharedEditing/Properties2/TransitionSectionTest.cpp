#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/TransitionSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

namespace {

class TransitionOnly : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        return {[this] { return section = std::make_shared<TransitionSectionViewController>(); }};
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        return {section};
    }
    std::shared_ptr<TransitionSectionViewController> section;
};

plat::MediaTimeRange transitionSectionRange(qint64 startMs, qint64 endMs)
{
    return plat::MediaTimeRange(plat::MediaTime::make(startMs, 1000), plat::MediaTime::make(endMs - startMs, 1000));
}

class TransitionSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        project->setUndoManager(undo);
        panel->setUndoManager(undo);
        panel->setPanelDelegate(chooser);
        for (int i = 0; i < 2; ++i) {
            auto transition = TransitionSegment::transitionSegmentFrom(
                nullptr, nullptr, transitionSectionRange(4000 * i, 4000 * i + 1000));
            transition->setTransitionType(i == 0 ? QStringLiteral("push") : QStringLiteral("crossfade"));
            transitions.push_back(transition);
        }
        undo->removeAllActions();
        panel->setSelectedObjects({transitions[0]});
        panel->view()->resize(420, 400);
        panel->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
        section = chooser->section;
        ASSERT_TRUE(section);
        section->view();
    }

    QStringList rowNames() const
    {
        QStringList names;
        for (const auto &row : section->additionalControls())
            names << row->propertyName();
        return names;
    }
    int steps()
    {
        int count = 0;
        while (undo->canUndo()) {
            undo->undo();
            ++count;
        }
        for (int i = 0; i < count; ++i)
            undo->redo();
        return count;
    }

    std::shared_ptr<Project> project = Project::project();
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
    std::shared_ptr<TransitionOnly> chooser = std::make_shared<TransitionOnly>();
    std::shared_ptr<XIBPropertiesPanelViewController> panel = std::make_shared<XIBPropertiesPanelViewController>();
    std::vector<std::shared_ptr<TransitionSegment>> transitions;
    std::shared_ptr<TransitionSectionViewController> section;
};

// Opens the pop-up's list and clicks the entry, as a user does.
void chooseFromTransitionPopup(QComboBox *popup, int index)
{
    popup->showPopup();
    ASSERT_TRUE(vktest::waitUntil([&] { return popup->view()->isVisible(); }, 2000));
    const QRect entry = popup->view()->visualRect(popup->model()->index(index, 0));
    QTest::mouseClick(popup->view()->viewport(), Qt::LeftButton, {}, entry.center());
    ASSERT_TRUE(vktest::waitUntil([&] { return !popup->view()->isVisible(); }, 2000));
}

TEST_F(TransitionSectionTest, PushShowsItsDirectionChoicesAndAChoiceIsOneStep)
{
    ASSERT_EQ(rowNames(), QStringList {QStringLiteral("direction")});
    const auto row = section->additionalControls().front();
    EXPECT_EQ(qobject_cast<QLabel *>(row->label())->text(), QStringLiteral("Direction:"));
    auto *popup = qobject_cast<QComboBox *>(row->control());
    ASSERT_TRUE(popup);
    QStringList titles;
    for (int i = 0; i < popup->count(); ++i)
        titles << popup->itemText(i);
    EXPECT_EQ(titles, (QStringList {"Right", "Left", "Up", "Down"}));

    chooseFromTransitionPopup(popup, 2);
    EXPECT_EQ(transitions[0]->valueForKey(QStringLiteral("transitionProperties_direction")).toInt(), 2);
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_EQ(transitions[0]->valueForKey(QStringLiteral("transitionProperties_direction")).toInt(), 0);
}

TEST_F(TransitionSectionTest, ChangingTheKindRebuildsTheRowsAndIsOneStep)
{
    // The kind pop-up lists the kinds by readable name.
    QStringList kinds;
    for (int i = 0; i < section->typePopup->count(); ++i)
        kinds << section->typePopup->itemText(i);
    QStringList sorted = kinds;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(kinds, sorted);

    const int ripple = section->typePopup->findData(QStringLiteral("ripple"));
    ASSERT_GE(ripple, 0);
    chooseFromTransitionPopup(section->typePopup, ripple);
    EXPECT_EQ(transitions[0]->transitionType(), QStringLiteral("ripple"));
    ASSERT_TRUE(vktest::waitUntil([&] { return rowNames().size() == 3; }, 2000));
    EXPECT_EQ(rowNames(), (QStringList {"rippleWidth", "rippleScale", "rippleCenter"}));
    const auto *width = qobject_cast<QSlider *>(section->additionalControls().front()->control());
    ASSERT_TRUE(width);
    EXPECT_EQ(width->minimum(), 10);
    EXPECT_EQ(width->maximum(), 800);
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_EQ(transitions[0]->transitionType(), QStringLiteral("push"));
    ASSERT_TRUE(vktest::waitUntil([&] { return rowNames().size() == 1; }, 2000));
    EXPECT_EQ(rowNames(), QStringList {QStringLiteral("direction")});
}

TEST_F(TransitionSectionTest, TwoKindsShowTheWarningInsteadOfRows)
{
    panel->setSelectedObjects({transitions[0], transitions[1]});
    EXPECT_TRUE(section->haveMultipleTransitionTypes());
    ASSERT_TRUE(section->warningLabel);
    EXPECT_EQ(section->warningLabel->text(), QStringLiteral("Multiple transition types selected"));
    EXPECT_TRUE(rowNames().isEmpty());
    const int builds = section->rowBuilds();
    panel->setSelectedObjects({transitions[1]});
    EXPECT_FALSE(section->warningLabel);
    EXPECT_TRUE(rowNames().isEmpty()) << "a crossfade has no parameters";
    panel->setSelectedObjects({transitions[1]});
    EXPECT_EQ(section->rowBuilds(), builds + 1) << "the same kinds build nothing again";
}

} // namespace
