#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/XIBDisclosableSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelWindowController.h"
#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/EtchedTextInnerBox.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// A section with one labelled spin box for a key path and a reset button
// for another, counting the panel's events.
class CountingSection : public XIBSectionController
{
public:
    CountingSection(QString heading, QString label)
        : m_heading(std::move(heading))
        , m_labelText(std::move(label))
    {}
    QString sectionHeading() const override { return m_heading; }
    void loadViewSetupUIControls() override
    {
        label = new QLabel(m_labelText);
        spin = new QDoubleSpinBox;
        reset = createResetButton();
        reset->setObjectName(m_heading);
        reset->setVisible(true);
        reset->setEnabled(true);
        well = new CustomUndoColorWell;
        addRow(label, {spin, well}, reset);
        setupLeftRightAlignmentAndStackingOfResetButtons(true);
        setupColourWellActions({well});
    }
    std::vector<QLabel *> labels() const override { return {label}; }
    std::vector<QPushButton *> resetButtons() const override { return {reset}; }
    void sectionIsBeingRemoved() override { ++removed; }
    void sectionIsBeingShownAgain() override { ++shownAgain; }
    void bindSectionsToSelectedObjects() override
    {
        ++bound;
        const auto controller = bindAndRecordPropertyName("value", spin, "opacity");
        registerResetButtonResetsPropertyNamed(reset, "scale", controller);
        bindAndRecordPropertyName("color", well, "strokeColour");
    }

    QLabel *label = nullptr;
    QDoubleSpinBox *spin = nullptr;
    QPushButton *reset = nullptr;
    CustomUndoColorWell *well = nullptr;
    int removed = 0;
    int shownAgain = 0;
    int bound = 0;

private:
    QString m_heading;
    QString m_labelText;
};

// Geometry for every segment; Shapes and Background for shapes, Text and
// Background for texts; classes compared exactly, creation order kept.
class SectionChooser : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        std::vector<SectionFactory> factories;
        for (const char *name : {"Geometry", "Text", "Background", "Shapes"})
            factories.push_back([this, name] {
                auto section = std::make_shared<CountingSection>(name, QStringLiteral("A rather long label"));
                made[name] = section;
                return section;
            });
        factories.push_back([] { return nullptr; }); // yields nothing: skipped
        return factories;
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        QSet<QString> wanted;
        if (!panel.getSelectedObjects().empty())
            wanted << "Geometry";
        if (panel.haveObjectsOfClass("ShapeSegment"))
            wanted << "Shapes"
                   << "Background";
        if (panel.haveObjectsOfClass("TextSegment"))
            wanted << "Text"
                   << "Background";
        std::vector<std::shared_ptr<XIBSectionController>> active;
        for (const auto &section : panel.originalUnwrappedSections())
            if (wanted.contains(section->sectionHeading()))
                active.push_back(section);
        return active;
    }
    std::map<QString, std::shared_ptr<CountingSection>> made;
};

class XIBPropertiesPanelTest : public ::testing::Test
{
protected:
    XIBPropertiesPanelTest()
    {
        project->setUndoManager(undo);
        panel->setUndoManager(undo);
    }

    QStringList shownHeadings() const
    {
        QStringList headings;
        QLayout *stack = panel->stackView()->layout();
        for (int i = 0; i < stack->count(); ++i)
            if (QWidget *w = stack->itemAt(i)->widget())
                for (const auto &wrapper : panel->wrappedSections())
                    if (wrapper->view() == w)
                        headings << wrapper->heading();
        return headings;
    }

    std::shared_ptr<Project> project = Project::project();
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
    std::shared_ptr<XIBPropertiesPanelViewController> panel = std::make_shared<XIBPropertiesPanelViewController>();
    std::shared_ptr<SectionChooser> chooser = std::make_shared<SectionChooser>();
};

} // namespace

// The delegate arrives after the panel was made: its sections still come.
TEST_F(XIBPropertiesPanelTest, SectionSetsFollowTheSelection)
{
    EXPECT_TRUE(panel->isShowingNothingSelected());
    panel->setPanelDelegate(chooser);
    ASSERT_EQ(panel->originalUnwrappedSections().size(), 4u);
    auto text = std::make_shared<TextSegment>();
    auto otherText = std::make_shared<TextSegment>();
    auto shape = std::make_shared<ShapeSegment>();

    panel->setSelectedObjects({text});
    EXPECT_EQ(shownHeadings(), (QStringList {"Geometry", "Text", "Background"}));
    EXPECT_TRUE(panel->allSegmentsAreCamera()); // no screencast selected
    EXPECT_FALSE(panel->anyAVSegmentHasAudio()); // no asset selected
    EXPECT_FALSE(panel->isShowingNothingSelected());
    const auto &geometry = chooser->made["Geometry"];
    EXPECT_EQ(geometry->bound, 1);
    const int removedBefore = geometry->removed;
    const int shownBefore = geometry->shownAgain;
    // Every label of the shown sections has one width.
    EXPECT_EQ(geometry->label->width(), chooser->made["Text"]->label->width());
    EXPECT_GT(geometry->label->minimumWidth(), 0);

    // The same set again: nothing is removed or added, all shown again.
    panel->setSelectedObjects({otherText});
    EXPECT_EQ(geometry->removed, removedBefore);
    EXPECT_EQ(geometry->shownAgain, shownBefore + 1);
    EXPECT_EQ(geometry->bound, 2);

    panel->setSelectedObjects({shape});
    EXPECT_EQ(shownHeadings(), (QStringList {"Geometry", "Background", "Shapes"}));
    EXPECT_EQ(geometry->removed, removedBefore + 1);
    EXPECT_EQ(chooser->made["Text"]->removed, removedBefore + 1);

    panel->setSelectedObjects({});
    EXPECT_TRUE(shownHeadings().isEmpty());
    ASSERT_TRUE(panel->isShowingNothingSelected());
    EXPECT_EQ(panel->etchedText()->textToShowWhenEmpty(), QStringLiteral("Nothing Selected"));
    panel->setCustomNothingSelectedLabel(QStringLiteral("Pick a clip"));
    EXPECT_EQ(panel->etchedText()->textToShowWhenEmpty(), QStringLiteral("Pick a clip"));
}

// One click of a vector's reset over two segments: one "Reset" step that
// puts every component of both back.
TEST_F(XIBPropertiesPanelTest, VectorResetOverTwoSegmentsIsOneStep)
{
    panel->setPanelDelegate(chooser);
    auto a = makeFixtureSegment({"A", 0, 0, 4});
    auto b = makeFixtureSegment({"B", 1, 0, 4});
    project->addSegment(a);
    project->addSegment(b);
    a->setScale(QLXVector3::vectorWithX(2, 1, 2));
    b->setScale(QLXVector3::vectorWithX(3, 1, 3));
    panel->setSelectedObjects({a, b});
    XIBPropertiesPanelWindowController window;
    window.setViewController(panel);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    QPushButton *reset = chooser->made["Geometry"]->reset;
    EXPECT_TRUE(reset->objectName().startsWith(QStringLiteral("noHUD.resetButton-")));
    EXPECT_EQ(reset->size(), QSize(18, 18));
    ASSERT_FALSE(undo->canUndo());

    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(a->scale()->x(), 1.0);
    EXPECT_DOUBLE_EQ(b->scale()->z(), 1.0);
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    undo->undo();
    EXPECT_DOUBLE_EQ(a->scale()->x(), 2.0);
    EXPECT_DOUBLE_EQ(a->scale()->z(), 2.0);
    EXPECT_DOUBLE_EQ(b->scale()->x(), 3.0);
    EXPECT_FALSE(undo->canUndo());
    // Undoing the reset never touched the defaults a new segment gets.
    EXPECT_DOUBLE_EQ(QLXVector3::identity()->x(), 1.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(a->scale()->x(), 1.0);
    EXPECT_DOUBLE_EQ(b->scale()->x(), 1.0);
    undo->undo();
    EXPECT_DOUBLE_EQ(b->scale()->z(), 3.0);
}

TEST_F(XIBPropertiesPanelTest, WindowGrowsToFitAndCollapsingHidesASection)
{
    panel->setPanelDelegate(chooser);
    XIBPropertiesPanelWindowController window;
    window.setViewController(panel);
    window.window()->setGeometry(100, 300, 300, 40);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    const int bottom = window.window()->geometry().bottom();
    panel->setSelectedObjects({std::make_shared<TextSegment>()});
    const int fitting = panel->stackView()->sizeHint().height();
    ASSERT_GT(fitting, 40);
    EXPECT_EQ(window.window()->height(), fitting);
    EXPECT_EQ(window.window()->geometry().bottom(), bottom);
    EXPECT_EQ(window.window()->width(), 300) << "rows that fit leave the width";
    // A row wider than the window widens it at the next selection, keeping
    // the scroll bar's room.
    chooser->made["Text"]->label->setFixedWidth(500);
    // The new width climbs the layouts by posted requests; on a busy machine
    // a fixed short wait can end before they reach the stack.
    ASSERT_TRUE(vktest::waitUntil([&] { return panel->stackView()->minimumSizeHint().width() >= 500; }, 5000));
    panel->setSelectedObjects({std::make_shared<TextSegment>()});
    EXPECT_TRUE(vktest::waitUntil([&] { return window.window()->width() > 500; }, 2000))
        << "width " << window.window()->width();
    EXPECT_TRUE(vktest::waitUntil(
        [&] { return panel->scrollView()->viewport()->width() >= panel->stackView()->minimumSizeHint().width(); },
        2000));
    const int wide = window.window()->width();
    // Fewer sections never shrink it.
    panel->setSelectedObjects({});
    EXPECT_EQ(window.window()->height(), fitting);
    EXPECT_EQ(window.window()->width(), wide);

    panel->setSelectedObjects({std::make_shared<TextSegment>()});
    const auto wrapper = panel->findWrapperFor(chooser->made["Text"]);
    ASSERT_TRUE(wrapper);
    QWidget *section = chooser->made["Text"]->view();
    const int full = section->height();
    ASSERT_GT(full, 0);
    QTest::mouseClick(wrapper->disclosureButton(), Qt::LeftButton);
    ASSERT_TRUE(vktest::waitUntil([&] { return wrapper->collapsed(); }));
    QTest::qWait(50);
    EXPECT_EQ(section->height(), 0);
    QTest::mouseClick(wrapper->disclosureButton(), Qt::LeftButton);
    ASSERT_TRUE(vktest::waitUntil([&] { return !wrapper->collapsed(); }));
    QTest::qWait(50);
    EXPECT_EQ(section->height(), full);
}

TEST(XIBSectionLimits, SpinBoxesTakeRangeStepAndWrapping)
{
    QDoubleSpinBox spin;
    spin.setSingleStep(2);
    XIBSectionController::setupLimits(-10, 10, 0, {&spin});
    EXPECT_EQ(spin.minimum(), -10);
    EXPECT_EQ(spin.maximum(), 10);
    EXPECT_EQ(spin.singleStep(), 2);
    EXPECT_FALSE(spin.wrapping());
    XIBSectionController::setupLimits(0, 360, 15, {&spin});
    EXPECT_EQ(spin.singleStep(), 15);
    EXPECT_TRUE(spin.wrapping());
}

// A colour picked in a section's well reaches the segment and is one step
// once the burst has settled; undo shows the old colour and records nothing.
TEST_F(XIBPropertiesPanelTest, ColourWellEditsAreOneStep)
{
    panel->setPanelDelegate(chooser);
    auto shape = std::make_shared<ShapeSegment>();
    shape->setStrokeColour(Qt::black);
    panel->setSelectedObjects({shape});
    CustomUndoColorWell *well = chooser->made["Geometry"]->well;
    EXPECT_EQ(well->color(), QColor(Qt::black));
    well->setColorValue(Qt::red);
    well->setColorValue(Qt::blue);
    EXPECT_EQ(shape->strokeColour(), QColor(Qt::blue));
    ASSERT_TRUE(vktest::waitUntil([&] { return undo->canUndo(); }));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit"));
    undo->undo();
    EXPECT_EQ(shape->strokeColour(), QColor(Qt::black));
    EXPECT_EQ(well->color(), QColor(Qt::black));
    vktest::spinEventLoop(400);
    EXPECT_FALSE(panel->hasOpenEdit());
    EXPECT_FALSE(undo->canUndo());
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(well->color(), QColor(Qt::blue));
}
