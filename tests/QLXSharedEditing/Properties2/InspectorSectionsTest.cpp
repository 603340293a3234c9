// The inspector's style, fade, volume, key-press and click-animation
// sections over real segments of a project, driven by mouse and key events
// on the test X server: every edit reaches each selected segment of the
// section's class as one undo step; mixed values show as mixed.
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Properties2/AudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/BackgroundSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/BorderSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/GeometrySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/KeypressSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/LegacyAudio/LegacyAudioLevelSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/MouseAnimationSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/OpacitySectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ReflectionSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ShadowSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/ShapesSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomNSTextField.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/PositionEditorView.h"
#include "QLXSharedEditing/Source/Properties2/UI/SelectedObjectPopUpButton.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXSharedModern/BlackWindow/QLXStepper.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyleOptionSlider>

#include <functional>

namespace {

using SegmentPtr = std::shared_ptr<BasicSegment>;

// The colour bursts' delay on a clock the test moves.
class SectionsTestDelayedCall : public PanelDelayedCall
{
public:
    explicit SectionsTestDelayedCall(std::vector<SectionsTestDelayedCall *> *all)
        : m_all(all)
    {
        m_all->push_back(this);
    }
    ~SectionsTestDelayedCall() override { std::erase(*m_all, this); }
    void start(double, std::function<void()> call) override { m_call = std::move(call); }
    void cancel() override { m_call = {}; }
    bool isPending() const override { return bool(m_call); }
    void fire()
    {
        if (auto call = std::exchange(m_call, {}))
            call();
    }

private:
    std::vector<SectionsTestDelayedCall *> *m_all;
    std::function<void()> m_call;
};

// Shows exactly the sections it was given, for every selection.
class SectionsTestChooser : public XIBPropertiesPanelControllerDelegate
{
public:
    explicit SectionsTestChooser(std::vector<SectionFactory> factories)
        : m_factories(std::move(factories))
    {}
    std::vector<SectionFactory> sectionClassesToAdd() override { return m_factories; }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        return panel.originalUnwrappedSections();
    }

private:
    std::vector<SectionFactory> m_factories;
};

template <class T> XIBPropertiesPanelControllerDelegate::SectionFactory sectionsTestMake()
{
    return [] { return std::make_shared<T>(); };
}

SegmentPtr sectionsTestShape(int type, int seconds = 10)
{
    return ShapeSegment::shapeSegmentOfType(type, plat::MediaTime::zero(), plat::MediaTime::make(seconds, 1));
}

template <class T> SegmentPtr sectionsTestSegment(int seconds = 10)
{
    return BasicSegment::segmentWithTimeRange<T>(secondsRange(0, seconds));
}

class InspectorSectionsTest : public ::testing::Test
{
public:
    InspectorSectionsTest()
    {
        project->setUndoManager(undo);
        freshPanel();
    }
    // A new panel (its sections are made once, for its first delegate).
    void freshPanel()
    {
        panel = std::make_shared<XIBPropertiesPanelViewController>();
        panel->setUndoManager(undo);
        panel->setDelayedCallFactory([this] { return std::make_unique<SectionsTestDelayedCall>(&delayedCalls); });
    }
    ~InspectorSectionsTest() override
    {
        panel.reset();
        // Cases that switch window themes off leave them on for the next.
        if (QLXWindowTheme::disabled())
            QLXWindowTheme::enableThemesAgainForTesting();
    }

    // The panel showing the sections over the segments (added to the project).
    void show(std::vector<XIBPropertiesPanelControllerDelegate::SectionFactory> sections,
              const std::vector<SegmentPtr> &selection)
    {
        panel->setPanelDelegate(std::make_shared<SectionsTestChooser>(std::move(sections)));
        segments = selection;
        XIBPropertiesPanelViewController::ObjectList objects;
        for (const SegmentPtr &segment : segments) {
            if (!segment->project())
                project->addSegment(segment);
            objects.push_back(segment);
        }
        panel->setSelectedObjects(objects);
        panel->view()->resize(520, 700);
        panel->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
    }
    template <class T> std::shared_ptr<T> section()
    {
        for (const auto &candidate : panel->originalUnwrappedSections())
            if (auto typed = std::dynamic_pointer_cast<T>(candidate))
                return typed;
        return nullptr;
    }

    // A drag of the knob: pressed on it, moved to the position, let go.
    static void drag(QSlider *slider, int position)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        const QPoint knob =
            slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
        QTest::mousePress(slider, Qt::LeftButton, {}, knob);
        slider->setSliderPosition(position);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, knob);
    }
    static void choose(SelectedObjectPopUpButton *popup, int index)
    {
        popup->showPopup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->view()->window()));
        popup->view()->setCurrentIndex(popup->model()->index(index, 0));
        QTest::keyClick(popup->view(), Qt::Key_Return);
    }
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void fireColourDelays()
    {
        for (SectionsTestDelayedCall *call : std::vector<SectionsTestDelayedCall *>(delayedCalls))
            call->fire();
    }
    // Counted by undoing everything, then redone.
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
    std::shared_ptr<XIBPropertiesPanelViewController> panel;
    std::vector<SectionsTestDelayedCall *> delayedCalls;
    std::vector<SegmentPtr> segments;
};

} // namespace

// A knob drag over three segments of differing values: each gets the value,
// as one "Edit"; undo gives each its own value back; redo and undo again.
TEST_F(InspectorSectionsTest, SliderDragsAreOneStepOverEverySelectedSegment)
{
    struct Case
    {
        const char *name;
        XIBPropertiesPanelControllerDelegate::SectionFactory section;
        std::function<SegmentPtr()> make;
        std::function<QSlider *(InspectorSectionsTest &)> slider;
        std::function<QWidget *(InspectorSectionsTest &)> feedback;
        QString key;
        QVariant before[3];
        int position;
        double stored;
        QString shown;
    };
    const Case cases[] = {
        {"border radius",
         sectionsTestMake<BorderSectionViewController>(),
         [] { return sectionsTestSegment<BasicSegment>(); },
         [](auto &t) { return t.template section<BorderSectionViewController>()->radiusSlider; },
         [](auto &t) { return t.template section<BorderSectionViewController>()->radiusAmountLabel; },
         kSegmentCornerRadiusKey,
         {1, 2, 3},
         12,
         12,
         QStringLiteral("12px")},
        {"reflection amount",
         sectionsTestMake<ReflectionSectionViewController>(),
         [] { return sectionsTestSegment<BasicSegment>(); },
         [](auto &t) { return t.template section<ReflectionSectionViewController>()->reflectionSlider; },
         [](auto &t) { return t.template section<ReflectionSectionViewController>()->reflectionAmountLabel; },
         kSegmentReflectionAmount,
         {10.0f, 20.0f, 30.0f},
         55,
         55,
         QStringLiteral("55px")},
        {"line width",
         sectionsTestMake<ShapesSectionViewController>(),
         [] { return sectionsTestShape(2); },
         [](auto &t) { return t.template section<ShapesSectionViewController>()->lineWidthSlider; },
         [](auto &t) { return t.template section<ShapesSectionViewController>()->lineWidthAmount; },
         kShapeLineThickness,
         {5.0f, 6.0f, 7.0f},
         30,
         30,
         QStringLiteral("30px")},
        {"click duration",
         sectionsTestMake<MouseAnimationSectionViewController>(),
         [] { return sectionsTestSegment<ScreencastSegment>(); },
         [](auto &t) { return t.template section<MouseAnimationSectionViewController>()->durationSlider; },
         [](auto &t) { return t.template section<MouseAnimationSectionViewController>()->durationAmountLabel; },
         kSegmentMouseAnimationDuration,
         {1.0f, 2.0f, 3.0f},
         5,
         0.5,
         QStringLiteral("0.5s")},
        {"volume",
         sectionsTestMake<AudioLevelSectionViewController>(),
         [] { return sectionsTestSegment<AudioVisualSegment>(); },
         [](auto &t) { return t.template section<AudioLevelSectionViewController>()->row.volumeSlider; },
         [](auto &t) { return t.template section<AudioLevelSectionViewController>()->row.volumeAmount; },
         kAssetVolumeKey,
         {0.5f, 1.0f, 2.0f},
         250,
         2.5,
         QStringLiteral("250%")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        undo->removeAllActions();
        freshPanel();
        std::vector<SegmentPtr> three {c.make(), c.make(), c.make()};
        for (int i = 0; i < 3; ++i)
            three[i]->setValueForKey(c.before[i], c.key);
        show({c.section}, three);
        drag(c.slider(*this), c.position);
        for (const SegmentPtr &segment : three)
            EXPECT_NEAR(segment->valueForKey(c.key).toDouble(), c.stored, 1e-6);
        QWidget *feedback = c.feedback(*this);
        EXPECT_EQ(feedback->property("text").toString().remove(QChar(0xa0)).remove(' '), c.shown);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Edit"));
        undo->undo();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(three[i]->valueForKey(c.key).toDouble(), c.before[i].toDouble(), 1e-6);
        undo->redo();
        EXPECT_NEAR(three[2]->valueForKey(c.key).toDouble(), c.stored, 1e-6);
        undo->undo();
        EXPECT_NEAR(three[2]->valueForKey(c.key).toDouble(), c.before[2].toDouble(), 1e-6);
    }
}

// Pop-up choices, check box clicks and segmented clicks: one step each,
// stored on every selected segment of the section's class only.
TEST_F(InspectorSectionsTest, ChoicesStoreTheirNumberOnEverySegmentOfTheClass)
{
    const SegmentPtr circle = sectionsTestShape(3);
    const SegmentPtr rectangle = sectionsTestShape(2);
    const SegmentPtr screencast = sectionsTestSegment<ScreencastSegment>();
    const SegmentPtr otherScreencast = sectionsTestSegment<ScreencastSegment>();
    const SegmentPtr keys = sectionsTestSegment<KeypressSegment>();
    show({sectionsTestMake<ShapesSectionViewController>(), sectionsTestMake<MouseAnimationSectionViewController>(),
          sectionsTestMake<ReflectionSectionViewController>(), sectionsTestMake<KeypressSectionViewController>()},
         {circle, rectangle, screencast, otherScreencast, keys});
    const auto shapes = section<ShapesSectionViewController>();
    const auto clicks = section<MouseAnimationSectionViewController>();

    choose(shapes->joinStylePopup, 2); // "Bevel Line"
    EXPECT_EQ(circle->valueForKey(kShapeLineJoinStyle).toUInt(), 2u);
    EXPECT_EQ(rectangle->valueForKey(kShapeLineJoinStyle).toUInt(), 2u);
    EXPECT_EQ(keys->valueForKey(kShapeLineJoinStyle).toUInt(), 2u);
    EXPECT_EQ(steps(), 1);

    choose(clicks->stylePopup, 1); // "Solid"
    EXPECT_EQ(screencast->valueForKey(kSegmentMouseAnimationStyle).toInt(), 2);
    EXPECT_EQ(otherScreencast->valueForKey(kSegmentMouseAnimationStyle).toInt(), 2);
    EXPECT_EQ(steps(), 2);

    QCheckBox *reflection = section<ReflectionSectionViewController>()->enabledCheckbox;
    const bool wasReflecting = circle->valueForKey(kSegmentReflectionEnabled).toBool();
    QTest::mouseClick(reflection, Qt::LeftButton, {}, QPoint(6, reflection->height() / 2));
    for (const SegmentPtr &segment : segments)
        EXPECT_EQ(segment->valueForKey(kSegmentReflectionEnabled).toBool(), !wasReflecting);
    QCheckBox *duplicates = section<KeypressSectionViewController>()->enabledCheckbox;
    QTest::mouseClick(duplicates, Qt::LeftButton, {}, QPoint(6, duplicates->height() / 2));
    EXPECT_EQ(keys->valueForKey(kpOptionIgnoreDuplicates).toBool(), duplicates->isChecked());
    EXPECT_EQ(steps(), 4);

    // The line colour through the colour panel: a burst of changes is one
    // step on the shapes alone.
    const QColor screencastColour = screencast->valueForKey(kSegmentMouseAnimationColor).value<QColor>();
    shapes->lineColourWell->setColorValue(Qt::red);
    shapes->lineColourWell->setColorValue(Qt::blue);
    fireColourDelays();
    EXPECT_EQ(rectangle->valueForKey(kShapeForeground).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(circle->valueForKey(kShapeForeground).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(screencast->valueForKey(kSegmentMouseAnimationColor).value<QColor>(), screencastColour);
    EXPECT_EQ(steps(), 5);

    // The style resets bring each shape's own default back.
    QTest::mouseClick(shapes->capStyleResetButton, Qt::LeftButton);
    EXPECT_EQ(circle->valueForKey(kShapeLineCapStyle).toUInt(), 0u);
    EXPECT_EQ(rectangle->valueForKey(kShapeLineCapStyle).toUInt(), 2u);
    QTest::mouseClick(shapes->joinStyleResetButton, Qt::LeftButton);
    EXPECT_EQ(rectangle->valueForKey(kShapeLineJoinStyle).toUInt(), 0u);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    undo->undo();
    EXPECT_EQ(rectangle->valueForKey(kShapeLineJoinStyle).toUInt(), 2u);
}

// Two click colours: the well shows them as mixed; a colour chosen sets both;
// the colour-and-style reset brings the default colour back and keeps "Solid".
TEST_F(InspectorSectionsTest, MixedClickColoursAndTheColourReset)
{
    const auto first = std::static_pointer_cast<ScreencastSegment>(sectionsTestSegment<ScreencastSegment>());
    const auto second = std::static_pointer_cast<ScreencastSegment>(sectionsTestSegment<ScreencastSegment>());
    const QColor standard = first->mouseAnimationColor();
    first->setMouseAnimationColor(Qt::green);
    second->setMouseAnimationColor(Qt::yellow);
    first->setMouseAnimationStyle(2);
    second->setMouseAnimationStyle(2);
    show({sectionsTestMake<MouseAnimationSectionViewController>()}, {first, second});
    const auto clicks = section<MouseAnimationSectionViewController>();
    EXPECT_EQ(clicks->colourWell->property("plat.selectionMarker").toInt(), int(plat::SelectionMarker::Multiple));

    clicks->colourWell->setColorValue(Qt::magenta);
    fireColourDelays();
    EXPECT_EQ(first->mouseAnimationColor(), QColor(Qt::magenta));
    EXPECT_EQ(second->mouseAnimationColor(), QColor(Qt::magenta));
    EXPECT_FALSE(clicks->colourWell->property("plat.selectionMarker").isValid());

    QTest::mouseClick(clicks->colourAndStyleResetButton, Qt::LeftButton);
    EXPECT_EQ(first->mouseAnimationColor(), standard);
    EXPECT_EQ(second->mouseAnimationColor(), standard);
    EXPECT_EQ(first->mouseAnimationStyle(), 2);
    EXPECT_EQ(steps(), 2);
    undo->undo();
    EXPECT_EQ(first->mouseAnimationColor(), QColor(Qt::magenta));

    // Limits and formats of the sliders.
    EXPECT_EQ(clicks->durationSlider->minimum(), 1);
    EXPECT_EQ(clicks->durationSlider->maximum(), 50);
    EXPECT_EQ(clicks->scaleSlider->minimum(), 10);
    EXPECT_EQ(clicks->scaleSlider->maximum(), 200);
    first->setMouseAnimationScale(150);
    second->setMouseAnimationScale(150);
    EXPECT_EQ(clicks->scaleAmountLabel->text().remove(QChar(0xa0)).remove(' '), QStringLiteral("150%"));
}

// The fill type hides the gradient's stop and second colour unless it is a
// gradient or mixed; the colour reset is one step back to the defaults.
TEST_F(InspectorSectionsTest, BackgroundTypeShowsTheGradientControlsAndResetsAsOneStep)
{
    const auto first = std::static_pointer_cast<ShapeSegment>(sectionsTestShape(2));
    const auto second = std::static_pointer_cast<ShapeSegment>(sectionsTestShape(2));
    const QVariantMap defaults {{kSegmentBackgroundMode, first->backgroundMode()},
                                {kSegmentBackgroundColourStop, first->backgroundColourStop()}};
    first->setBackgroundMode(1);
    second->setBackgroundMode(2);
    show({sectionsTestMake<BackgroundSectionViewController>()}, {first, second});
    const auto background = section<BackgroundSectionViewController>();
    EXPECT_TRUE(background->slider->isEnabled());
    EXPECT_TRUE(background->secondColourWell->isEnabled());

    choose(background->typePopup, 1); // "Solid"
    EXPECT_EQ(first->backgroundMode(), 1);
    EXPECT_EQ(second->backgroundMode(), 1);
    EXPECT_FALSE(background->slider->isEnabled());
    EXPECT_FALSE(background->secondColourWell->isEnabled());
    EXPECT_FALSE(background->showsGradientControls());

    first->setBackgroundColourStop(0.9);
    second->setBackgroundColourStop(0.8);
    first->setBackgroundBottom(Qt::red);
    QTest::mouseClick(background->colorResetButton, Qt::LeftButton);
    for (const auto &shape : {first, second}) {
        EXPECT_EQ(shape->backgroundMode(), defaults.value(kSegmentBackgroundMode).toInt());
        EXPECT_NEAR(shape->backgroundColourStop(), defaults.value(kSegmentBackgroundColourStop).toDouble(), 1e-6);
    }
    EXPECT_TRUE(background->slider->isEnabled());
    EXPECT_TRUE(background->showsGradientControls());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    EXPECT_EQ(steps(), 2);
    undo->undo();
    EXPECT_EQ(first->backgroundMode(), 1);
    EXPECT_NEAR(first->backgroundColourStop(), 0.9, 1e-6);
    EXPECT_NEAR(second->backgroundColourStop(), 0.8, 1e-6);
    EXPECT_EQ(first->backgroundBottom(), QColor(Qt::red));
    EXPECT_FALSE(background->slider->isEnabled());
    // A mixed type shows them.
    second->setBackgroundMode(0);
    EXPECT_TRUE(background->slider->isEnabled());
}

// The shadow pad dragged to its right edge: 25 across on every segment, as
// one step.
TEST_F(InspectorSectionsTest, ShadowPadDragIsOneStep)
{
    const SegmentPtr a = sectionsTestSegment<BasicSegment>();
    const SegmentPtr b = sectionsTestSegment<BasicSegment>();
    a->setValueForKey(QSizeF(3, -5), kSegmentShadowOffsetKey);
    b->setValueForKey(QSizeF(-4, 2), kSegmentShadowOffsetKey);
    show({sectionsTestMake<ShadowSectionViewController>()}, {a, b});
    PositionEditorView *pad = section<ShadowSectionViewController>()->offsetControl;
    const QPoint centre(pad->width() / 2, pad->height() / 2);
    QTest::mousePress(pad, Qt::LeftButton, {}, centre);
    QTest::mouseMove(pad, QPoint(pad->width() + 30, pad->height() / 2));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(pad->width() + 30, pad->height() / 2));
    EXPECT_NEAR(a->valueForKey(kSegmentShadowOffsetKey).toSizeF().width(), 25.0, 0.01);
    EXPECT_NEAR(b->valueForKey(kSegmentShadowOffsetKey).toSizeF().width(), 25.0, 0.01);
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_EQ(a->valueForKey(kSegmentShadowOffsetKey).toSizeF(), QSizeF(3, -5));
    EXPECT_EQ(b->valueForKey(kSegmentShadowOffsetKey).toSizeF(), QSizeF(-4, 2));
}

// A 10 s segment fading in over 3 s and out over 4 s: the fade-in slider at
// 8 s shortens the fade-out to 2 s; one undo puts both back.
TEST_F(InspectorSectionsTest, FadeInShorteningTheFadeOutUndoesBoth)
{
    const SegmentPtr clip = sectionsTestSegment<BasicSegment>(10);
    const SegmentPtr longClip = sectionsTestSegment<BasicSegment>(40);
    clip->setOpacityEffectInDuration(3);
    clip->setOpacityEffectOutDuration(4);
    show({sectionsTestMake<OpacitySectionViewController>()}, {clip});
    auto fade = section<OpacitySectionViewController>();
    EXPECT_EQ(fade->inSlider->maximum(), 10 * OpacitySectionViewController::kDurationSliderSteps);

    drag(fade->inSlider, 8 * OpacitySectionViewController::kDurationSliderSteps);
    EXPECT_DOUBLE_EQ(clip->opacityEffectInDuration(), 8.0);
    EXPECT_DOUBLE_EQ(clip->opacityEffectOutDuration(), 2.0);
    EXPECT_EQ(fade->outSlider->value(), 2 * OpacitySectionViewController::kDurationSliderSteps);
    EXPECT_EQ(fade->outAmount->text(), QStringLiteral("2.0s"));
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_DOUBLE_EQ(clip->opacityEffectInDuration(), 3.0);
    EXPECT_DOUBLE_EQ(clip->opacityEffectOutDuration(), 4.0);
    undo->redo();
    EXPECT_DOUBLE_EQ(clip->opacityEffectInDuration(), 8.0);
    EXPECT_DOUBLE_EQ(clip->opacityEffectOutDuration(), 2.0);
    undo->undo();

    // Typed 50 % into the fade-in's start; one stepper click up is 51 %.
    type(fade->inFromTextOne, QStringLiteral("50%"));
    const QString start = QStringLiteral("opacityEffect.ramp.inStartValue");
    EXPECT_DOUBLE_EQ(clip->opacityEffect()->ramp()->inStartDoubleValue(), 0.5);
    QLXStepper *stepper = fade->inFromTextOneStepper;
    QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
    EXPECT_NEAR(clip->opacityEffect()->ramp()->inStartDoubleValue(), 0.51, 1e-9);
    EXPECT_EQ(fade->inFromTextOne->text().remove(QChar(0xa0)).remove(' '), QStringLiteral("51%"));
    EXPECT_EQ(steps(), 2);
    undo->undo();
    EXPECT_DOUBLE_EQ(clip->opacityEffect()->ramp()->inStartDoubleValue(), 0.5);
    undo->undo();
    EXPECT_DOUBLE_EQ(clip->opacityEffect()->ramp()->inStartDoubleValue(), 1.0);

    // The in reset: values back to 100 % and 1 s, as one step.
    type(fade->inFromTextTwo, QStringLiteral("20%"));
    QTest::mouseClick(fade->inResetButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(clip->opacityEffect()->ramp()->inEndDoubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(clip->opacityEffectInDuration(), 1.0);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    undo->undo();
    EXPECT_DOUBLE_EQ(clip->opacityEffect()->ramp()->inEndDoubleValue(), 0.2);
    EXPECT_DOUBLE_EQ(clip->opacityEffectInDuration(), 3.0);

    // A 40 s segment: the sliders end at 15 s.
    panel->setSelectedObjects({longClip});
    project->addSegment(longClip);
    panel->setSelectedObjects({longClip});
    EXPECT_EQ(fade->inSlider->maximum(), 15 * OpacitySectionViewController::kDurationSliderSteps);
    EXPECT_EQ(fade->textWidth(), QLXWindowTheme::disabled() ? 60 : 40);
    EXPECT_EQ(fade->inFromTextOne->width(), fade->textWidth());
    (void)start;
}

// The volume ramp section: showing a clip leaves it without a volume effect;
// the first edit makes it. Its slider reaches 1000 %, the plain one's 500 %.
TEST_F(InspectorSectionsTest, VolumeRampReadsWithoutMakingTheEffect)
{
    const auto clip = std::static_pointer_cast<AudioVisualSegment>(sectionsTestSegment<AudioVisualSegment>());
    clip->removeEffectWithName(kEffectNameVolume);
    ASSERT_FALSE(clip->effectHavingName(kEffectNameVolume));
    show({sectionsTestMake<LegacyAudioLevelSectionViewController>(),
          sectionsTestMake<AudioLevelSectionViewController>()},
         {clip});
    const auto ramp = section<LegacyAudioLevelSectionViewController>();
    EXPECT_FALSE(clip->effectHavingName(kEffectNameVolume));
    EXPECT_EQ(ramp->inFromTextOne->text().remove(QChar(0xa0)).remove(' '), QStringLiteral("100%"));
    EXPECT_EQ(ramp->row.volumeSlider->maximum(), 1000);
    EXPECT_EQ(section<AudioLevelSectionViewController>()->row.volumeSlider->maximum(), 500);

    type(ramp->outFromTextTwo, QStringLiteral("30%"));
    ASSERT_TRUE(clip->effectHavingName(kEffectNameVolume));
    EXPECT_DOUBLE_EQ(clip->volumeEffect()->ramp()->outEndDoubleValue(), 0.3);
    EXPECT_EQ(steps(), 1);

    clip->setVolume(3.0f);
    QTest::mouseClick(ramp->row.volumeResetButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(clip->volume(), 1.0f);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
}

// The fade section with its enable check box, with window themes off (the
// application's look): three rows, the first with a hidden reset place; the
// value fields 60 wide; a click on the box is one step on the ramp.
TEST_F(InspectorSectionsTest, FadeEnableRowWithThemesOff)
{
    QLXWindowTheme::disableAllThemes();
    const SegmentPtr clip = sectionsTestSegment<BasicSegment>(10);
    show({[] { return std::make_shared<OpacitySectionViewController>(true); }}, {clip});
    const auto fade = section<OpacitySectionViewController>();
    ASSERT_TRUE(fade->enabledOrDisabledCheckbox);
    ASSERT_EQ(fade->resetButtons().size(), 3u);
    EXPECT_TRUE(fade->resetButtons().front()->isHidden());
    EXPECT_EQ(fade->labelViewForResetButton(fade->resetPlaceholder), nullptr);
    EXPECT_EQ(fade->labelViewForResetButton(fade->outResetButton), fade->outFromLabel);
    EXPECT_EQ(fade->inFromTextOne->width(), 60);

    QCheckBox *box = fade->enabledOrDisabledCheckbox;
    ASSERT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_FALSE(clip->opacityEffect()->ramp()->enabled());
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_TRUE(clip->opacityEffect()->ramp()->enabled());
    EXPECT_TRUE(box->isChecked());
}

namespace {

// Its own suite: it switches window themes off (and the fixture on again).
class InspectorEditsTable : public InspectorSectionsTest
{};

SegmentPtr editsTableAt(double x, double y)
{
    SegmentPtr segment = sectionsTestSegment<BasicSegment>();
    segment->setTranslation(QLXVector3::vectorWithX(x, y, 0));
    return segment;
}

QVariantList editsTableValues(const std::vector<SegmentPtr> &segments, const QString &key)
{
    QVariantList values;
    for (const SegmentPtr &segment : segments)
        values << segment->valueForKey(key);
    return values;
}

QVariantList editsTablePositions(const std::vector<SegmentPtr> &segments)
{
    QVariantList values;
    for (const SegmentPtr &segment : segments)
        values << segment->translation()->x() << segment->translation()->y();
    return values;
}

} // namespace

// One table of edits on real sections over a small project, run with window
// themes on and then off (the application's look): the steps each edit
// adds, their action name, and the values after undo, redo and undo again.
TEST_F(InspectorEditsTable, EditsUndoRedoAndUndoAgainWithThemesOnAndOff)
{
    using Factories = std::vector<XIBPropertiesPanelControllerDelegate::SectionFactory>;
    using T = InspectorSectionsTest;
    struct Row
    {
        const char *name;
        Factories sections;
        std::function<std::vector<SegmentPtr>()> make;
        std::function<void(T &)> edit;
        std::function<QVariantList(const std::vector<SegmentPtr> &)> read;
        int steps;
        const char *action;
    };
    const auto border = [](T &t) { return t.section<BorderSectionViewController>(); };
    const auto geometry = [](T &t) { return t.section<GeometrySectionViewController>(); };
    const auto borderColours = [](const std::vector<SegmentPtr> &s) {
        return editsTableValues(s, kSegmentBorderColorKey);
    };
    const Row rows[] = {
        {"slider drag over three segments",
         {sectionsTestMake<BorderSectionViewController>()},
         [] {
             std::vector<SegmentPtr> three;
             for (int radius : {1, 2, 3}) {
                 three.push_back(sectionsTestSegment<BasicSegment>());
                 three.back()->setValueForKey(radius, kSegmentCornerRadiusKey);
             }
             return three;
         },
         [&](T &t) { T::drag(border(t)->radiusSlider, 12); },
         [](const auto &s) { return editsTableValues(s, kSegmentCornerRadiusKey); },
         1,
         "Edit"},
        {"stepper click",
         {sectionsTestMake<GeometrySectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {editsTableAt(10, 20), editsTableAt(30, 20)};
         },
         [&](T &t) {
             QLXStepper *stepper = geometry(t)->positionStepper[1];
             QTest::mouseClick(stepper, Qt::LeftButton, {}, QPoint(stepper->width() / 2, 2));
         },
         editsTablePositions,
         1,
         "Edit"},
        {"typed X over differing values",
         {sectionsTestMake<GeometrySectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {editsTableAt(10, 20), editsTableAt(30, 20)};
         },
         [&](T &t) { T::type(geometry(t)->positionText[0], QStringLiteral("100")); },
         editsTablePositions,
         1,
         "Edit"},
        {"retyped X",
         {sectionsTestMake<GeometrySectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {editsTableAt(100, 20), editsTableAt(100, 40)};
         },
         [&](T &t) { T::type(geometry(t)->positionText[0], QStringLiteral("100")); },
         editsTablePositions,
         0,
         ""},
        {"check box",
         {sectionsTestMake<ReflectionSectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {sectionsTestSegment<BasicSegment>(), sectionsTestShape(2)};
         },
         [](T &t) {
             QCheckBox *box = t.section<ReflectionSectionViewController>()->enabledCheckbox;
             QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
         },
         [](const auto &s) { return editsTableValues(s, kSegmentReflectionEnabled); },
         1,
         "Edit"},
        {"pop-up",
         {sectionsTestMake<ShapesSectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {sectionsTestShape(2), sectionsTestShape(3)};
         },
         [](T &t) { T::choose(t.section<ShapesSectionViewController>()->joinStylePopup, 2); },
         [](const auto &s) { return editsTableValues(s, kShapeLineJoinStyle); },
         1,
         "Edit"},
        {"pad drag",
         {sectionsTestMake<ShadowSectionViewController>()},
         [] {
             std::vector<SegmentPtr> two {sectionsTestSegment<BasicSegment>(), sectionsTestSegment<BasicSegment>()};
             two[0]->setValueForKey(QSizeF(3, -5), kSegmentShadowOffsetKey);
             two[1]->setValueForKey(QSizeF(-4, 2), kSegmentShadowOffsetKey);
             return two;
         },
         [](T &t) {
             PositionEditorView *pad = t.section<ShadowSectionViewController>()->offsetControl;
             const QPoint end(pad->width() + 30, pad->height() / 2);
             QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(pad->width() / 2, pad->height() / 2));
             QTest::mouseMove(pad, end);
             QTest::mouseRelease(pad, Qt::LeftButton, {}, end);
         },
         [](const auto &s) { return editsTableValues(s, kSegmentShadowOffsetKey); },
         1,
         "Edit"},
        // The burst's 0.25 s delay has not passed between changes 0.1 s
        // apart; it has between changes 0.4 s apart.
        {"colour burst 0.1 s apart",
         {sectionsTestMake<BorderSectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {sectionsTestSegment<BasicSegment>(), sectionsTestShape(2)};
         },
         [&](T &t) {
             border(t)->colourWell->setColorValue(Qt::red);
             border(t)->colourWell->setColorValue(Qt::blue);
             t.fireColourDelays();
         },
         borderColours,
         1,
         "Edit"},
        {"colour burst 0.4 s apart",
         {sectionsTestMake<BorderSectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {sectionsTestSegment<BasicSegment>(), sectionsTestShape(2)};
         },
         [&](T &t) {
             border(t)->colourWell->setColorValue(Qt::red);
             t.fireColourDelays();
             border(t)->colourWell->setColorValue(Qt::blue);
             t.fireColourDelays();
         },
         borderColours,
         2,
         "Edit"},
        {"vector reset on two segments",
         {sectionsTestMake<GeometrySectionViewController>()},
         [] {
             return std::vector<SegmentPtr> {editsTableAt(10, 20), editsTableAt(30, 40)};
         },
         [&](T &t) { QTest::mouseClick(geometry(t)->positionResetButton, Qt::LeftButton); },
         editsTablePositions,
         1,
         "Reset"},
        {"fade-in 3 to 8 s on a 10 s clip",
         {sectionsTestMake<OpacitySectionViewController>()},
         [] {
             SegmentPtr clip = sectionsTestSegment<BasicSegment>(10);
             clip->setOpacityEffectInDuration(3);
             clip->setOpacityEffectOutDuration(4);
             return std::vector<SegmentPtr> {clip};
         },
         [](T &t) {
             T::drag(t.section<OpacitySectionViewController>()->inSlider,
                     8 * OpacitySectionViewController::kDurationSliderSteps);
         },
         [](const auto &s) {
             return QVariantList {s[0]->opacityEffectInDuration(), s[0]->opacityEffectOutDuration()};
         },
         1,
         "Edit"},
    };

    for (const bool themes : {true, false}) {
        if (!themes)
            QLXWindowTheme::disableAllThemes();
        ASSERT_EQ(QLXWindowTheme::enabled(), themes);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (themes ? ", themes on" : ", themes off"));
            undo->removeAllActions();
            freshPanel();
            const std::vector<SegmentPtr> made = row.make();
            show(row.sections, made);
            const QVariantList before = row.read(made);
            row.edit(*this);
            const QVariantList after = row.read(made);
            ASSERT_EQ(steps(), row.steps);
            if (row.steps == 0) {
                EXPECT_EQ(after, before);
                continue;
            }
            EXPECT_NE(after, before);
            EXPECT_EQ(undo->undoActionName(), QString::fromLatin1(row.action));
            for (int i = 0; i < row.steps; ++i)
                undo->undo();
            EXPECT_EQ(row.read(made), before) << "after undo";
            for (int i = 0; i < row.steps; ++i)
                undo->redo();
            EXPECT_EQ(row.read(made), after) << "after redo";
            for (int i = 0; i < row.steps; ++i)
                undo->undo();
            EXPECT_EQ(row.read(made), before) << "after undo again";
            // A reset gives each segment a vector of its own, never a shared
            // default that a later edit of one would change for all.
            if (std::string_view(row.action) == "Reset") {
                undo->redo();
                EXPECT_NE(made[0]->translation(), made[1]->translation());
                made[0]->translation()->setX(7);
                EXPECT_NE(made[1]->translation()->x(), 7.0);
            }
        }
    }
}
