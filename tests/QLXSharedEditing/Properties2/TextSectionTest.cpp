// The inspector's Text section over real text and key-press segments on the
// test X server: the text row shown or collapsed, typing as one step, mixed
// sizes, alignment and colour edits read back from the text item's painted
// bitmap, the font panel and the font-panel-aware text view.
#include "tests/QLXSharedEditing/Model/GroupFixture.h"
#include "tests/QLXSharedEditing/OSG/MediaItems/MediaItemTestScene.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/OSGTextMediaItem.h"
#include "QLXSharedEditing/Source/Properties2/TextSectionViewController.h"
#include "QLXSharedEditing/Source/Properties2/UI/CustomUndoColorWell.h"
#include "QLXSharedEditing/Source/Properties2/UI/FontPanelAwareTextView.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelControllerDelegate.h"
#include "QLXSharedEditing/Source/Properties2/XIBPropertiesPanelViewController.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>

namespace {

using TextPtr = std::shared_ptr<TextSegment>;

// The Text section for every selection; the text row as the test says.
class TextSectionTestChooser : public XIBPropertiesPanelControllerDelegate
{
public:
    std::vector<SectionFactory> sectionClassesToAdd() override
    {
        return {[this] { return text = std::make_shared<TextSectionViewController>(); }};
    }
    std::vector<std::shared_ptr<XIBSectionController>> activeSectionsForSelection(
        XIBPropertiesPanelViewController &panel) override
    {
        if (panel.getSelectedObjects().empty())
            return {};
        return {text};
    }
    std::optional<bool> shouldShowTextFieldForSelectedSegments() override { return showTextField; }

    std::shared_ptr<TextSectionViewController> text;
    std::optional<bool> showTextField;
};

TextPtr textSectionTestSegment(const QString &text, double points)
{
    auto segment = TextSegment::textSegmentWithString(text, QFont(QStringLiteral("DejaVu Sans"), int(points)),
                                                      plat::MediaTime::zero(), plat::MediaTime::make(10, 1));
    segment->setFontSize(points);
    return segment;
}

// The painted columns of a bitmap: leftmost and rightmost x with a pixel
// above the alpha, and the colour of the most opaque pixel.
struct TextSectionInk
{
    int left = -1;
    int right = -1;
    QColor strongest;
};

TextSectionInk textSectionInkOf(const osg::Image &image)
{
    TextSectionInk ink;
    int best = -1;
    for (int y = 0; y < image.t(); ++y)
        for (int x = 0; x < image.s(); ++x) {
            const unsigned char *p = image.data(x, y);
            if (p[3] < 128)
                continue;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            if (p[3] > best) {
                best = p[3];
                ink.strongest = QColor(p[2], p[1], p[0]);
            }
        }
    return ink;
}

class TextSectionTest : public ::testing::Test
{
protected:
    TextSectionTest()
    {
        panel->setUndoManager(undo);
        panel->setPanelDelegate(chooser);
    }
    ~TextSectionTest() override
    {
        // Cases that switch window themes off leave them on for the next.
        if (QLXWindowTheme::disabled())
            QLXWindowTheme::enableThemesAgainForTesting();
    }
    void show(std::vector<TextPtr> selected, const std::shared_ptr<Project> &owner = nullptr)
    {
        project = owner ? owner : Project::project();
        project->setUndoManager(undo);
        XIBPropertiesPanelViewController::ObjectList objects;
        for (const TextPtr &segment : selected) {
            if (!segment->project())
                project->addSegment(segment);
            objects.push_back(segment);
        }
        panel->setSelectedObjects(objects);
        panel->view()->resize(480, 420);
        panel->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->view()));
        section = chooser->text;
        ASSERT_TRUE(section);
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
    static double alphaOf(QWidget *widget)
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<QLXUndoManager> undo = std::make_shared<QLXUndoManager>();
    std::shared_ptr<TextSectionTestChooser> chooser = std::make_shared<TextSectionTestChooser>();
    std::shared_ptr<XIBPropertiesPanelViewController> panel = std::make_shared<XIBPropertiesPanelViewController>();
    std::shared_ptr<TextSectionViewController> section;
};

} // namespace

// Text and key-press segments, no answer from the delegate: the text row
// collapses and stays unbound; the other rows edit both.
TEST_F(TextSectionTest, KeypressSegmentsCollapseTheTextRow)
{
    const TextPtr text = textSectionTestSegment(QStringLiteral("Hello"), 30);
    const auto keys = BasicSegment::segmentWithTimeRange<KeypressSegment>(secondsRange(0, 10));
    show({text, keys});
    EXPECT_FALSE(section->showTextField());
    EXPECT_EQ(section->textFieldHeightConstraint, 0);
    EXPECT_EQ(section->textToStrokeGapConstraint, 0);
    EXPECT_EQ(alphaOf(section->textField), 0.0);
    EXPECT_FALSE(plat::PropertyBinding::bindingOf(section->textField, QStringLiteral("text")));
    ASSERT_TRUE(vktest::waitUntil([&] { return section->textField->isHidden(); }));
    EXPECT_LT(section->strokeWidthSlider->geometry().top(), 30);

    QTest::mouseClick(section->etchedCheckbox, Qt::LeftButton, {}, QPoint(6, section->etchedCheckbox->height() / 2));
    EXPECT_TRUE(text->etchedText());
    EXPECT_TRUE(keys->etchedText());
    EXPECT_EQ(steps(), 1);

    // Texts only: a 40-point field above the stroke row.
    panel->setSelectedObjects({text});
    EXPECT_TRUE(section->showTextField());
    EXPECT_EQ(section->textFieldHeightConstraint, TextSectionViewController::kTextFieldHeight);
    EXPECT_EQ(section->textToStrokeGapConstraint, TextSectionViewController::kTextToStrokeGap);
    ASSERT_TRUE(vktest::waitUntil([&] { return section->textField->height() == 40; }));
    EXPECT_EQ(section->textField->text(), QStringLiteral("Hello"));
}

// Typing changes the segments' text with every key; everything typed until
// Return is one step.
TEST_F(TextSectionTest, TypingIsOneStep)
{
    const TextPtr a = textSectionTestSegment(QStringLiteral("One"), 30);
    const TextPtr b = textSectionTestSegment(QStringLiteral("One"), 30);
    show({a, b});
    QLineEdit *field = section->textField;
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" two"));
    EXPECT_EQ(a->text(), QStringLiteral("One two"));
    EXPECT_EQ(b->text(), QStringLiteral("One two"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(steps(), 1);
    undo->undo();
    EXPECT_EQ(a->text(), QStringLiteral("One"));
    EXPECT_EQ(b->text(), QStringLiteral("One"));
}

// Different font sizes show as mixed; the slider sets one size on both; the
// stroke reset is a "Reset" step; alignment clicks store their index.
TEST_F(TextSectionTest, SizesStrokeResetAndAlignment)
{
    const TextPtr a = textSectionTestSegment(QStringLiteral("A"), 30);
    const TextPtr b = textSectionTestSegment(QStringLiteral("B"), 48);
    const double defaultStroke = a->strokeThickness();
    a->setStrokeThickness(6);
    b->setStrokeThickness(9);
    show({a, b});
    EXPECT_EQ(section->fontSizeAmount->placeholderText(), QStringLiteral("Multiple Values"));
    EXPECT_EQ(section->fontSizeSlider->minimum(), 1);
    EXPECT_EQ(section->fontSizeSlider->maximum(), 560);
    QSlider *size = section->fontSizeSlider;
    QTest::mousePress(size, Qt::LeftButton, {}, QPoint(4, size->height() / 2));
    size->setSliderPosition(72);
    QTest::mouseRelease(size, Qt::LeftButton, {}, QPoint(4, size->height() / 2));
    EXPECT_DOUBLE_EQ(a->fontSize(), 72.0);
    EXPECT_DOUBLE_EQ(b->fontSize(), 72.0);
    EXPECT_EQ(section->fontSizeAmount->text(), QStringLiteral("72 pts"));
    EXPECT_EQ(steps(), 1);

    QTest::mouseClick(section->strokeWidthResetButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(a->strokeThickness(), defaultStroke);
    EXPECT_DOUBLE_EQ(b->strokeThickness(), defaultStroke);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset"));
    undo->undo();
    EXPECT_DOUBLE_EQ(b->strokeThickness(), 9.0);

    QLXSegmentedControl *horizontal = section->halignment;
    a->setHorizontalAlignmentAsIndex(0);
    b->setHorizontalAlignmentAsIndex(1);
    a->setVerticalAlignmentAsIndex(0);
    b->setVerticalAlignmentAsIndex(0);
    const QRectF right = QLXSegmentedControl::segmentRect(horizontal->rect(), 2, 3);
    QTest::mouseClick(horizontal, Qt::LeftButton, {}, right.center().toPoint());
    EXPECT_EQ(a->horizontalAlignmentAsIndex(), 2);
    EXPECT_EQ(b->horizontalAlignmentAsIndex(), 2);
    const QRectF bottom = QLXSegmentedControl::segmentRect(section->valignment->rect(), 2, 3);
    QTest::mouseClick(section->valignment, Qt::LeftButton, {}, bottom.center().toPoint());
    EXPECT_EQ(a->verticalAlignmentAsIndex(), 2);
    EXPECT_EQ(b->verticalAlignmentAsIndex(), 2);
    EXPECT_EQ(steps(), 3);
    undo->undo();
    undo->undo();
    EXPECT_EQ(a->horizontalAlignmentAsIndex(), 0);
    EXPECT_EQ(b->horizontalAlignmentAsIndex(), 1);
    EXPECT_EQ(b->verticalAlignmentAsIndex(), 0);

    // With window themes off the alignment shows the bundle's images.
    EXPECT_EQ(horizontal->image(0).isNull(), !QLXWindowTheme::disabled());
}

// Colour, alignment and font edits made in the section reach what the text
// item paints.
TEST_F(TextSectionTest, EditsReachTheTextItemsBitmap)
{
    const TextPtr text = textSectionTestSegment(QStringLiteral("HH"), 30);
    text->setSize(ZephroSize::sizeWithPixels(QSizeF(240, 60), 1.0));
    text->setScale(QLXVector3::vectorWithX(1, 1, 1));
    text->setBackgroundMode(0);
    text->setStrokeThickness(0);
    text->setForeground(Qt::white);
    media_item_test::ItemTestProject fixture(text, [](const std::shared_ptr<BasicSegment> &owner,
                                                      const OSGBasicScenePtr &scene, const OSGBasicScenePtr &undoScene,
                                                      const std::shared_ptr<OSGOpenGLContextMaster> &master) {
        return OSGTextMediaItem::osgTextItemWithSegment(owner, master, scene, undoScene);
    });
    const auto item = std::dynamic_pointer_cast<OSGTextMediaItem>(fixture.anyItem);
    ASSERT_TRUE(item);
    show({text}, fixture.project);
    auto paint = [&] {
        item->updateTraversalCallback(nullptr);
        return textSectionInkOf(*item->getImagePtr());
    };
    const TextSectionInk before = paint();
    ASSERT_GE(before.left, 0);

    section->foregroundColour->setColorValue(QColor(255, 0, 0));
    panel->completePendingColourEdits();
    const QRectF right = QLXSegmentedControl::segmentRect(section->halignment->rect(), 2, 3);
    QTest::mouseClick(section->halignment, Qt::LeftButton, {}, right.center().toPoint());
    const TextSectionInk after = paint();
    EXPECT_GT(after.strongest.red(), 200);
    EXPECT_LT(after.strongest.green(), 60);
    EXPECT_GT(after.right, before.right + 20);

    // A font panel change is one step between the panel's start and end.
    const int width = after.right - after.left;
    panel->groupBasedUndoEventStarted(QStringLiteral("font"));
    text->setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    text->setFontSize(14);
    panel->groupBasedUndoEventCompleted(QStringLiteral("font"));
    EXPECT_LT(paint().right - paint().left, width * 3 / 4);
    EXPECT_EQ(section->fontDescription->text(), text->fontSummary());
    EXPECT_EQ(steps(), 3);
    undo->undo();
    EXPECT_DOUBLE_EQ(text->font().pointSizeF(), 30.0);
}

// The font button shows the shared font panel with the selection's font.
TEST_F(TextSectionTest, FontButtonShowsTheSelectionsFont)
{
    const TextPtr text = textSectionTestSegment(QStringLiteral("Aa"), 40);
    show({text});
    QTest::mouseClick(reinterpret_cast<QWidget *>(section->fontButton), Qt::LeftButton);
    SharedFontPanel *fonts = SharedFontPanel::sharedFontPanel();
    ASSERT_TRUE(vktest::waitUntil([&] { return fonts->isVisible(); }));
    EXPECT_TRUE(fonts->isEnabled());
    EXPECT_EQ(fonts->panelFont().family(), text->font().family());
    EXPECT_FALSE(fonts->isMultiple());
    fonts->orderOut();
}

// The text view passes font changes to a delegate that takes them, and
// changes nothing without one.
TEST(FontPanelAwareTextViewTest, FontChangesGoToTheDelegate)
{
    FontPanelAwareTextView view;
    view.setPlainText(QStringLiteral("abc"));
    const QFont font = view.currentFont();
    view.changeFont(SharedFontPanel::sharedFontPanel());
    EXPECT_EQ(view.currentFont(), font);

    struct Receiver : QObject, FontChangeReceiver
    {
        void changeFont(QObject *sender) override { from = sender, ++calls; }
        int calls = 0;
        QObject *from = nullptr;
    };
    QObject plain;
    view.setFontAwarenessDelegate(&plain);
    view.changeFont(SharedFontPanel::sharedFontPanel()); // takes no font changes: nothing
    EXPECT_EQ(view.currentFont(), font);
    Receiver receiver;
    view.setFontAwarenessDelegate(&receiver);
    view.changeFont(SharedFontPanel::sharedFontPanel());
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.from, SharedFontPanel::sharedFontPanel());
    EXPECT_EQ(view.currentFont(), font);
    {
        QObject gone;
        view.setFontAwarenessDelegate(&gone);
    }
    EXPECT_EQ(view.fontAwarenessDelegate(), nullptr);
}

// With window themes off the alignment controls show the bundle's six
// images; the middle of the vertical ones scales its image down.
TEST_F(TextSectionTest, ThemesOffShowTheAlignmentImages)
{
    // Off before the section is made, as the application does at launch.
    QLXWindowTheme::disableAllThemes();
    panel = std::make_shared<XIBPropertiesPanelViewController>();
    chooser = std::make_shared<TextSectionTestChooser>();
    panel->setUndoManager(undo);
    panel->setPanelDelegate(chooser);
    show({textSectionTestSegment(QStringLiteral("Aa"), 20)});
    for (QLXSegmentedControl *control : {section->halignment, section->valignment})
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(control->image(i).isNull()) << i;
            EXPECT_TRUE(control->label(i).isEmpty()) << i;
        }
    EXPECT_EQ(section->valignment->imageScaling(1), int(QLXSegmentedControl::kProportionallyDown));
}
