#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"
#include "QLXSharedEditing/Source/Properties2/UI/PositionEditorView.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/NotificationCenter.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

#include <cmath>

namespace {

class GeometryOnly : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        return {[this] { return geometry = std::make_shared<GeometrySectionViewController>(); }};
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        return {geometry};
    }
    std::shared_ptr<GeometrySectionViewController> geometry;
};

class GeometrySectionTest : public ::testing::Test
{
protected:
    GeometrySectionTest()
    {
        project->setUndoManager(undo);
        panel->setUndoManager(undo);
        panel->setPanelDelegate(chooser);
        for (const char *uid : {"A", "B"}) {
            auto segment = makeFixtureSegment({uid, 0, 0, 4});
            project->addSegment(segment);
            segments.push_back(segment);
        }
        segments[0]->setTranslation(QLXVector3::vectorWithX(10, 20, 0));
        segments[1]->setTranslation(QLXVector3::vectorWithX(30, 20, 0));
        panel->setSelectedObjects({segments[0], segments[1]});
        panel->view()->resize(420, 400);
        panel->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
        section = chooser->geometry;
    }

    void type(QLineEdit *field, const char *text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    int steps()
    {
        // Counted by undoing everything, then redone.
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
    std::shared_ptr<GeometryOnly> chooser = std::make_shared<GeometryOnly>();
    std::shared_ptr<XIBPropertiesPanelViewController> panel = std::make_shared<XIBPropertiesPanelViewController>();
    std::vector<std::shared_ptr<BasicSegment>> segments;
    std::shared_ptr<GeometrySectionViewController> section;
};

} // namespace

// X differs: the field shows the mixed state; a typed 100 reaches both as
// one step; a fraction is refused without a step.
TEST_F(GeometrySectionTest, TypedPositionOverDifferingValues)
{
    ASSERT_TRUE(section);
    CustomNSTextField *x = section->positionText[0];
    EXPECT_EQ(x->placeholderText(), QStringLiteral("Multiple Values"));
    EXPECT_EQ(section->positionText[1]->text(), QStringLiteral("20"));
    int notices = 0;
    const plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        QLXProjectTranslationChangedByUser, {}, [&](const plat::Notification &notification) {
            notices += notification.userInfo().value(QStringLiteral("segments")).toList().size() == 2;
        });

    type(x, "100");
    EXPECT_DOUBLE_EQ(segments[0]->translation()->x(), 100.0);
    EXPECT_DOUBLE_EQ(segments[1]->translation()->x(), 100.0);
    EXPECT_DOUBLE_EQ(segments[1]->translation()->y(), 20.0);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit"));

    type(x, "12.5");
    EXPECT_DOUBLE_EQ(segments[0]->translation()->x(), 100.0);
    EXPECT_EQ(x->text(), QStringLiteral("100"));
    EXPECT_EQ(steps(), 1);

    undo->undo();
    EXPECT_DOUBLE_EQ(segments[0]->translation()->x(), 10.0);
    EXPECT_DOUBLE_EQ(segments[1]->translation()->x(), 30.0);
}

TEST_F(GeometrySectionTest, RotationWrapsIntoAFullTurnAndSteppersWrap)
{
    struct Case
    {
        const char *typed;
        double stored;
    };
    for (const Case c : {Case {"370", 10}, Case {"-30", 330}, Case {"360", 360}}) {
        type(section->rotationText[2], c.typed);
        EXPECT_DOUBLE_EQ(segments[0]->draggerRotation()->z(), c.stored) << c.typed;
        EXPECT_DOUBLE_EQ(segments[1]->draggerRotation()->z(), c.stored) << c.typed;
    }
    // The Y position stepper at its top goes round to the bottom.
    type(section->positionText[1], "10000");
    QLXStepper *stepper = section->positionStepper[1];
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
    EXPECT_DOUBLE_EQ(segments[0]->translation()->y(), -10000.0);
    EXPECT_DOUBLE_EQ(segments[1]->translation()->y(), -10000.0);
}

// The far right of the scale slider is 1500 %; the reset brings 100 % back,
// with the knob near 0.187.
TEST_F(GeometrySectionTest, ScaleSliderEndsAndReset)
{
    QSlider *slider = section->scaleSlider;
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_NEAR(segments[0]->uniformScale(), 15.0, 1e-6);
    EXPECT_EQ(section->scaleAmountLabel->text().remove(QLocale().groupSeparator()), QStringLiteral("1500%"));

    QTest::mouseClick(section->scaleResetButton, Qt::LeftButton);
    EXPECT_NEAR(segments[0]->uniformScale(), 1.0, 1e-6);
    EXPECT_NEAR(segments[1]->uniformScale(), 1.0, 1e-6);
    EXPECT_EQ(section->scaleAmountLabel->text(), QStringLiteral("100%"));
    EXPECT_NEAR(slider->value() / double(GeometrySectionViewController::kScaleSliderSteps),
                1.0 - std::pow(14.0 / 15.0, 3.0), 0.001);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    undo->undo();
    EXPECT_NEAR(segments[0]->uniformScale(), 15.0, 1e-6);

    // Plain segments cannot be flipped.
    EXPECT_FALSE(section->flipHorizontallyCheckbox->isEnabled());
    EXPECT_FALSE(section->flipResetButton->isEnabled());
}

TEST(PositionEditorViewTest, DragMapsThePadOntoTheOffsetRange)
{
    PositionEditorView pad;
    pad.resize(100, 100);
    pad.setScale(50);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    struct Case
    {
        QPoint to;
        QSizeF offset;
    };
    for (const Case c : {Case {{150, -50}, {25, 25}}, Case {{-20, 130}, {-25, -25}}, Case {{50, 50}, {0, 0}}}) {
        QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(&pad, c.to, 5);
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, c.to, 5);
        EXPECT_NEAR(pad.position().width(), c.offset.width(), 0.01);
        EXPECT_NEAR(pad.position().height(), c.offset.height(), 0.01);
    }
    // A shadow offset of (0, -5) sits at the centre, 40 % up.
    pad.setPosition({0, -5});
    EXPECT_NEAR(pad.currentScaledToFramePoint().x(), 50.0, 0.01);
    EXPECT_NEAR(pad.currentScaledToFramePoint().y(), 60.0, 0.01);
}
