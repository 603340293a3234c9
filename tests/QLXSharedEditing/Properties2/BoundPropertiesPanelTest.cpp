#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/Properties2/BoundProperty.h"
#include "QLXSharedEditing/Source/Properties2/BoundPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXSharedModern/BlackWindow/NormalSliderCell.h"

#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>
#include <QtWidgets/QVBoxLayout>

namespace {

// Delayed calls on a clock the test moves by hand.
struct ManualClock
{
    double now = 0;
    struct Entry
    {
        double due = 0;
        std::function<void()> call;
    };
    std::vector<std::shared_ptr<Entry>> entries;

    void advance(double seconds)
    {
        now += seconds;
        for (const auto &entry : std::vector(entries))
            if (entry->call && entry->due <= now + 1e-9)
                std::exchange(entry->call, {})();
    }
};

class ManualDelayedCall : public PanelDelayedCall
{
public:
    explicit ManualDelayedCall(ManualClock &clock)
        : m_clock(clock)
        , m_entry(std::make_shared<ManualClock::Entry>())
    {
        clock.entries.push_back(m_entry);
    }
    void start(double seconds, std::function<void()> call) override
    {
        m_entry->due = m_clock.now + seconds;
        m_entry->call = std::move(call);
    }
    void cancel() override { m_entry->call = {}; }
    bool isPending() const override { return bool(m_entry->call); }

private:
    ManualClock &m_clock;
    std::shared_ptr<ManualClock::Entry> m_entry;
};

// A panel with one slider and one field for the segments' opacity, made
// once, bound on every selection.
class OpacityPanel : public BoundPropertiesPanelViewController
{
public:
    void recreateSections() override
    {
        ++recreated;
        if (slider)
            return;
        auto *layout = new QVBoxLayout(view());
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setFixedWidth(200);
        field = new QLineEdit;
        field->setObjectName(QStringLiteral("noHUD.opacity"));
        layout->addWidget(slider);
        layout->addWidget(field);
        watchTextField(field);
        cell = new NormalSliderCell(slider);
    }
    void bindSectionsToSelectedObjects() override
    {
        ++bound;
        plat::PropertyBindingOptions sliderOptions;
        sliderOptions.sliderScale = 100;
        bindAndRecordPropertyName("value", slider, "opacity", "BasicSegment", sliderOptions);
        plat::PropertyBindingOptions fieldOptions;
        fieldOptions.continuouslyUpdatesValue = false;
        bindAndRecordPropertyName("text", field, "opacity", "BasicSegment", fieldOptions);
        bindAndRecordPropertyName({}, nullptr, "strokeColour", "ShapeSegment");
        cell->setCustomUndoTrackingTarget(weak_from_this(), "opacity");
    }

    int recreated = 0;
    int bound = 0;
    QSlider *slider = nullptr;
    QLineEdit *field = nullptr;
    NormalSliderCell *cell = nullptr;
};

class BoundPropertiesPanelTest : public ::testing::Test
{
protected:
    BoundPropertiesPanelTest()
    {
        project->setUndoManager(undo);
        for (const char *uid : {"A", "B", "C"}) {
            auto segment = makeFixtureSegment({uid, 0, 0, 4});
            project->addSegment(segment);
            segments.push_back(segment);
        }
        segments[0]->setOpacity(0.2f);
        segments[1]->setOpacity(0.4f);
        segments[2]->setOpacity(0.6f);
        panel->setUndoManager(undo);
        panel->setDelayedCallFactory([this] { return std::make_unique<ManualDelayedCall>(clock); });
        panel->view()->resize(260, 120);
        panel->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
    }

    void select(const std::vector<std::shared_ptr<BasicSegment>> &chosen)
    {
        panel->setSelectedObjects(BoundPropertiesPanelViewController::ObjectList(chosen.begin(), chosen.end()));
    }
    std::vector<float> opacities() const
    {
        std::vector<float> values;
        for (const auto &segment : segments)
            values.push_back(segment->opacity());
        return values;
    }
    // Presses on the knob, moves by dx in steps, lets go.
    void dragKnob(int dx)
    {
        QStyleOptionSlider option;
        option.initFrom(panel->slider);
        option.orientation = Qt::Horizontal;
        option.minimum = panel->slider->minimum();
        option.maximum = panel->slider->maximum();
        option.sliderPosition = panel->slider->sliderPosition();
        option.sliderValue = panel->slider->value();
        const QRect knob = panel->slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                                                  panel->slider);
        const QPoint start = knob.center();
        QTest::mousePress(panel->slider, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(panel->slider, start + QPoint(dx * i / 4, 0), 10);
        QTest::mouseRelease(panel->slider, Qt::LeftButton, {}, start + QPoint(dx, 0), 10);
    }

    std::shared_ptr<Project> project = Project::project();
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
    std::vector<std::shared_ptr<BasicSegment>> segments;
    ManualClock clock;
    std::shared_ptr<OpacityPanel> panel = std::make_shared<OpacityPanel>();
};

} // namespace

TEST_F(BoundPropertiesPanelTest, SelectionMakesControllersPerClassAndBindsOnlyWhenNotEmpty)
{
    auto text = std::make_shared<TextSegment>();
    panel->setSelectedObjects({segments[0], text});
    const auto controllers = panel->arrayControllers();
    for (const char *name : {"TextSegment", "ShapeSegment", "BasicSegment"})
        EXPECT_TRUE(controllers.count(name)) << name;
    ASSERT_TRUE(controllers.count("BasicSegment"));
    EXPECT_EQ(controllers.at("BasicSegment")->selectedObjects(),
              (BoundPropertiesPanelViewController::ObjectList {segments[0], text}));
    EXPECT_EQ(panel->recreated, 1);
    EXPECT_EQ(panel->bound, 1);
    ASSERT_TRUE(panel->boundProperty("strokeColour", false));
    EXPECT_EQ(panel->boundProperty("strokeColour", false)->targetModelObjects().size(), 1u);

    // The same objects again change nothing.
    panel->setSelectedObjects({segments[0], text});
    EXPECT_EQ(panel->recreated, 1);
    // An empty selection unbinds everything and binds nothing.
    panel->setSelectedObjects({});
    EXPECT_EQ(panel->recreated, 2);
    EXPECT_EQ(panel->bound, 1);
    EXPECT_TRUE(panel->arrayControllers().empty());
    EXPECT_EQ(panel->boundProperty("opacity", false), nullptr);
    EXPECT_EQ(plat::PropertyBinding::bindingOf(panel->slider, "value"), nullptr);
}

// Differing values show the marker; a drag writes all three and is one step.
TEST_F(BoundPropertiesPanelTest, SliderDragOverThreeSegmentsIsOneEditStep)
{
    select(segments);
    EXPECT_EQ(panel->field->placeholderText(), QStringLiteral("Multiple Values"));
    ASSERT_FALSE(undo->canUndo());
    dragKnob(80);
    const std::vector<float> dragged = opacities();
    EXPECT_EQ(dragged[0], dragged[1]);
    EXPECT_EQ(dragged[1], dragged[2]);
    EXPECT_NE(dragged[0], 0.2f);
    EXPECT_FALSE(panel->hasOpenEdit());
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Edit"));

    for (int round = 0; round < 2; ++round) {
        undo->undo();
        EXPECT_EQ(opacities(), (std::vector<float> {0.2f, 0.4f, 0.6f}));
        EXPECT_FALSE(undo->canUndo());
        undo->redo();
        EXPECT_EQ(opacities(), dragged);
    }
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(BoundPropertiesPanelTest, ADragBackToTheStartAndARetypedNumberAddNoStep)
{
    select({segments[0]});
    QTest::qWait(50);
    // Pressed and let go on the spot: no change.
    dragKnob(0);
    EXPECT_FLOAT_EQ(segments[0]->opacity(), 0.2f);
    EXPECT_FALSE(undo->canUndo());

    // The same number typed differently is no change; another number is one step.
    panel->field->setFocus();
    panel->field->selectAll();
    QTest::keyClicks(panel->field, "0.20");
    QTest::keyClick(panel->field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(segments[0]->opacity(), 0.2f);
    EXPECT_FALSE(undo->canUndo());

    panel->field->selectAll();
    QTest::keyClicks(panel->field, "0.5");
    QTest::keyClick(panel->field, Qt::Key_Return);
    EXPECT_FLOAT_EQ(segments[0]->opacity(), 0.5f);
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Edit"));
    undo->undo();
    EXPECT_FLOAT_EQ(segments[0]->opacity(), 0.2f);
    EXPECT_FLOAT_EQ(panel->field->text().toFloat(), 0.2f);
}

// Colour changes less than 0.25 s apart are one step; a drag or a new
// selection completes a burst still waiting.
TEST_F(BoundPropertiesPanelTest, ColourBurstsBecomeStepsByTheirGaps)
{
    auto shape = std::make_shared<ShapeSegment>();
    shape->setStrokeColour(Qt::black);
    panel->setSelectedObjects({shape});
    const QColor start = shape->strokeColour();
    auto change = [&](const QColor &colour) {
        const QColor old = shape->strokeColour();
        shape->setValueForKey(colour, "strokeColour");
        panel->colourWellWithIdentifierChangedValue("strokeColour", old, colour);
    };
    change(Qt::red);
    clock.advance(0.1);
    change(Qt::green);
    clock.advance(0.3);
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Edit"));
    change(Qt::blue);
    clock.advance(0.4);
    change(Qt::yellow);
    // A new selection completes the burst still waiting.
    panel->setSelectedObjects({});
    clock.advance(1.0);

    undo->undo();
    EXPECT_EQ(shape->strokeColour(), QColor(Qt::blue));
    undo->undo();
    EXPECT_EQ(shape->strokeColour(), QColor(Qt::green));
    undo->undo();
    EXPECT_EQ(shape->strokeColour(), start);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(shape->strokeColour(), QColor(Qt::green));
}
