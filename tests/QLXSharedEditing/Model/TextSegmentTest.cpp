// Text and key-press segments with DejaVu Sans (offscreen): new-segment
// values, the attribute dictionary, alignments, fonts, fitting the box to the
// text and the font to the box, and key-press overlays that follow the
// segment they shadow.
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "tests/QLXSharedEditing/RedrawNotification/ManualRedrawScheduler.h"

#include "QLXShared/Source/Fonts/SharedFontPanel.h"

#include "QLXSharedModern/CoreText/CoreTextFrame.h"
#include "QLXSharedModern/CoreText/TextAttributes.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QFontDialog>

#include <gtest/gtest.h>

namespace {

QFont textDejaVu(double size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    return font;
}

std::shared_ptr<TextSegment> textSample()
{
    return TextSegment::textSegmentWithString<TextSegment>(QStringLiteral("Hello"), textDejaVu(24),
                                                           plat::MediaTime::make(0, 1), plat::MediaTime::make(5, 1));
}

} // namespace

TEST(TextSegment, NewSegmentValues)
{
    const auto text = BasicSegment::segment<TextSegment>();
    EXPECT_EQ(text->text(), QStringLiteral("Sample text"));
    EXPECT_EQ(text->shapeType(), ShapeSegment::kTextShape);
    ASSERT_TRUE(text->scale());
    EXPECT_TRUE(text->scale()->isEqual(std::make_shared<QLXVector3>(3, 1, 1).get()));
    EXPECT_EQ(text->horizontalAlignment(), 2u);
    EXPECT_EQ(text->verticalAlignment(), 1u);
    EXPECT_EQ(text->keyToUseToGetDefaults(), QStringLiteral("text"));
    EXPECT_NEAR(text->fontSize(), 120.0, 0.01);
    const QColor setting = text->getDefaultSettingForKey(kShapeForeground).value<QColor>();
    if (setting.isValid()) {
        EXPECT_EQ(text->foreground().rgba(), setting.rgba());
    }
}

TEST(TextSegment, AttributesFollowTheirInputs)
{
    const auto text = textSample();
    text->setStrokeThickness(0);
    QVariantMap attributes = text->textAttributes();
    EXPECT_FALSE(attributes.contains(kTextStrokeColorAttribute));
    EXPECT_FALSE(attributes.contains(kTextStrokeWidthAttribute));
    EXPECT_EQ(attributes.value(kTextFontAttribute).value<QFont>().family(), QStringLiteral("DejaVu Sans"));

    text->setStrokeThickness(3);
    attributes = text->textAttributes();
    EXPECT_DOUBLE_EQ(attributes.value(kTextStrokeWidthAttribute).toDouble(), -3.0);
    EXPECT_TRUE(attributes.contains(kTextStrokeColorAttribute));

    text->setShadowColour(QColor::fromRgbF(0, 0, 0, 0));
    EXPECT_FALSE(text->textAttributes().contains(kTextShadowAttribute));
    text->setShadowColour(QColor::fromRgbF(0, 0, 0, 0.5f));
    text->setShadowOffset(QSizeF(2, -2));
    ASSERT_TRUE(text->textAttributes().contains(kTextShadowAttribute));
    EXPECT_EQ(text->textAttributes().value(kTextShadowAttribute).value<TextShadow>().offset, QSizeF(2, -2));

    text->setHorizontalAlignment(1);
    EXPECT_EQ(TextAttributes::paragraphStyleOf(text->textAttributes()).alignment, TextParagraphStyle::Alignment::Right);

    // A missing foreground becomes white.
    text->setObjectProperty(kShapeForeground, QVariant());
    text->recreateTextAttributes();
    EXPECT_EQ(text->textAttributes().value(kTextForegroundColorAttribute).value<QColor>(), QColor(Qt::white));
}

TEST(TextSegment, AlignmentIndexesAndStoredDefaults)
{
    const auto text = textSample();
    text->setHorizontalAlignmentAsIndex(1);
    EXPECT_EQ(text->horizontalAlignment(), 2u);
    text->setHorizontalAlignment(1);
    EXPECT_EQ(text->horizontalAlignmentAsIndex(), 2);
    text->setHorizontalAlignment(4);
    EXPECT_EQ(text->horizontalAlignmentAsIndex(), 0);
    text->setVerticalAlignmentAsIndex(7);
    EXPECT_EQ(text->verticalAlignment(), 2u);

    text->setObjectProperty(QStringLiteral("horizontalAlignment"), QVariant());
    EXPECT_EQ(text->horizontalAlignment(), 2u);
    EXPECT_EQ(text->getIntProperty(QStringLiteral("horizontalAlignment")), 2);
}

TEST(TextSegment, FontsTextAndSummary)
{
    const auto text = textSample();
    text->setFont(textDejaVu(24.4));
    EXPECT_EQ(text->fontSummary(), QStringLiteral("DejaVu Sans, 24 pts"));
    text->setFontSize(30);
    EXPECT_NEAR(text->fontSize(), 30.0, 0.01);
    EXPECT_EQ(text->font().family(), QStringLiteral("DejaVu Sans"));

    int changes = 0;
    auto token = text->observe(kTextSegmentText, plat::ObservingOptions {},
                               [&changes](const plat::KeyValueChange &) { ++changes; });
    text->setText(QStringLiteral("Once"));
    text->setText(QStringLiteral("Once"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(text->text(), QStringLiteral("Once"));
}

TEST(TextSegment, FittingBoxAndFont)
{
    const auto text = textSample();
    text->setSize(ZephroSize::sizeWithPoints(QSizeF(400, 100), 1.0));
    const QRectF suggested = text->drawingRectForText(text->text(), text->textAttributes());
    ASSERT_GT(suggested.height(), 0);
    text->recomputeSizeToFitFontWidthAndHeightWithPaddingPoints(10, 4, true);
    EXPECT_NEAR(text->size()->sizeInPoints().width(), 10 + std::max(suggested.width(), suggested.height()), 0.5);
    EXPECT_NEAR(text->size()->sizeInPoints().height(), 4 + suggested.height(), 0.5);
    EXPECT_EQ(text->scale()->z(), 1.0);

    // The font grows to the box; a box of height 0 leaves it.
    text->setScale(QLXVector3::identity());
    text->setSize(ZephroSize::sizeWithPoints(QSizeF(2000, 200), 1.0));
    text->recomputeFontSizeToFitHeight();
    const double fitted = text->fontSize();
    EXPECT_GT(fitted, 60.0);
    EXPECT_LT(fitted, 200.0);
    text->setSize(ZephroSize::sizeWithPoints(QSizeF(2000, 0), 1.0));
    text->recomputeFontSizeToFitHeight();
    EXPECT_DOUBLE_EQ(text->fontSize(), fitted);

    // Already the size: nothing changes.
    text->setSize(ZephroSize::sizeWithPixels(QSizeF(300, 80), 1.0));
    text->makeTextFitInside(QSizeF(300.5, 80.5));
    EXPECT_DOUBLE_EQ(text->fontSize(), fitted);
    text->makeTextFitInside(QSizeF(150, 40));
    EXPECT_LT(text->fontSize(), fitted);
    EXPECT_EQ(text->size()->sizeInPixels(), QSizeF(150, 40));
}

TEST(TextSegment, FontOfASelection)
{
    const auto a = textSample();
    const auto b = textSample();
    const auto shape = ShapeSegment::shapeSegmentOfType(2, plat::MediaTime::make(0, 1), plat::MediaTime::make(1, 1));
    bool multiple = true;
    std::optional<QFont> font;
    auto texts = TextSegment::sortTextObjectsFromSelected({shape, a, b}, &multiple, &font);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], a);
    EXPECT_FALSE(multiple);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), QStringLiteral("DejaVu Sans"));
    b->setFontSize(50);
    TextSegment::sortTextObjectsFromSelected({shape, a, b}, &multiple, nullptr);
    EXPECT_TRUE(multiple);
    EXPECT_TRUE(TextSegment::sortTextObjectsFromSelected({shape}, &multiple, &font).empty());
    EXPECT_FALSE(font);
    EXPECT_FALSE(multiple);
}

TEST(KeypressSegment, PresetsOptionsAndShadowing)
{
    const auto generic = BasicSegment::segment<GenericKeypressSegment>();
    EXPECT_EQ(generic->borderRadius(), 8);
    EXPECT_EQ(generic->backgroundMode(), 1);
    EXPECT_NEAR(generic->backgroundColourStop(), 0.4, 1e-6);
    EXPECT_FALSE(generic->ignoreDuplicates());
    EXPECT_EQ(generic->textToUseForFontHeightEstimation().size(), 19);
    generic->setIgnoreDuplicates(true);
    EXPECT_EQ(generic->options().value(kpOptionIgnoreDuplicates).toBool(), true);
    EXPECT_EQ(KeyboardAnimationManager::createDerivedKPManageKey(*generic),
              QStringLiteral("ignoreDuplicates=1, restrictToSingleChar=0"));

    EXPECT_THROW(KeypressSegment::keypressSegmentShadowing(nullptr), plat::Exception);
    const auto screencast = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::make(2, 1), plat::MediaTime::make(8, 1)));
    screencast->setZOrderWithoutNotification(3);
    auto keypress = KeypressSegment::keypressSegmentShadowing(screencast);
    EXPECT_EQ(keypress->targetTimeRange(), screencast->targetTimeRange());
    EXPECT_EQ(keypress->zOrder(), 4);
    EXPECT_TRUE(keypress->visible());
    EXPECT_TRUE(
        keypress->setTargetTimeRange(plat::MediaTimeRange(plat::MediaTime::make(0, 1), plat::MediaTime::make(1, 1))));
    EXPECT_EQ(keypress->targetTimeRange(), screencast->targetTimeRange());
    EXPECT_TRUE(keypress->isSpecial());
    EXPECT_TRUE(keypress->isIgnoredForZOrderOverlap());
    EXPECT_EQ(keypress->fontSummary(), keypress->font().family());

    // A copy keeps the uid and the options but shadows nothing until its group links it.
    const auto copy = std::dynamic_pointer_cast<KeypressSegment>(keypress->copySegment());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uid(), keypress->uid());
    EXPECT_FALSE(copy->shadowedSegment());
    EXPECT_FALSE(copy->visible());

    const auto alone = BasicSegment::segment<KeypressSegment>();
    EXPECT_FALSE(alone->visible());
    EXPECT_EQ(alone->zOrder(), 1);
    EXPECT_EQ(alone->targetTimeRange(), plat::MediaTimeRange::zero());
}

TEST(KeypressSegment, ArchiveKeepsTheLinkToTheShadowedSegment)
{
    const auto screencast = BasicSegment::segmentWithTimeRange(
        plat::MediaTimeRange(plat::MediaTime::make(2, 1), plat::MediaTime::make(8, 1)));
    const auto keypress = KeypressSegment::keypressSegmentShadowing(screencast);
    keypress->setRestrictToSingleChar(true);
    const QStringList classes {KeypressSegment::kClassName, BasicSegment::kClassName, QStringLiteral("QLXVector3"),
                               QStringLiteral("ZephroSize")};
    // Both in one archive, as a group holds them (the link is weak: the
    // shadowed segment lives in its group).
    plat::ErrorPtr error;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootValue(
        QVariantList {plat::variantFromObject(screencast), plat::variantFromObject(keypress)}, &error);
    ASSERT_FALSE(data.isEmpty()) << (error ? error->description().toStdString() : "");
    const QVariantList both = plat::KeyedUnarchiver::unarchivedObjectOfClasses(classes, data, &error).toList();
    const auto decoded = both.size() == 2 ? plat::objectFromVariant<KeypressSegment>(both[1]) : nullptr;
    ASSERT_TRUE(decoded) << (error ? error->description().toStdString() : "");
    ASSERT_TRUE(decoded->shadowedSegment());
    EXPECT_EQ(decoded->shadowedSegment()->uid(), screencast->uid());
    EXPECT_TRUE(decoded->restrictToSingleChar());
    EXPECT_EQ(decoded->targetTimeRange(), screencast->targetTimeRange());
}

TEST(TextSegment, SharedFontPanelFollowsTheSelectionAndFontsFollowThePanel)
{
    const auto a = textSample();
    const auto b = textSample();
    const auto shape = ShapeSegment::shapeSegmentOfType(2, plat::MediaTime::make(0, 1), plat::MediaTime::make(1, 1));
    // Nothing happens while the panel is not shown.
    TextSegment::updateSharedFontPanel({a});
    SharedFontPanel *panel = SharedFontPanel::sharedFontPanel();
    panel->orderOut();
    panel->setPanelFont(textDejaVu(9), false);
    TextSegment::updateSharedFontPanel({a});
    EXPECT_DOUBLE_EQ(panel->panelFont().pointSizeF(), 9);

    panel->orderFront();
    b->setFontSize(50);
    TextSegment::updateSharedFontPanel({shape, a, b});
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_DOUBLE_EQ(panel->panelFont().pointSizeF(), 24);
    EXPECT_TRUE(panel->isMultiple());
    TextSegment::updateSharedFontPanel({shape});
    EXPECT_FALSE(panel->isEnabled());
    TextSegment::updateSharedFontPanel({a, b});
    EXPECT_TRUE(panel->isEnabled());

    // The user picks another face: each selected text takes it at its own
    // size in one undo step, and the change is announced under "fontSize".
    const auto clock = std::make_shared<ManualRedrawScheduler>();
    GroupSegment::setModelScheduler(clock);
    auto project = Project::project();
    auto undo = std::make_shared<plat::UndoManager>();
    undo->setGroupsByEvent(false);
    project->setUndoManager(undo);
    ASSERT_TRUE(project->addSegment(a));
    ASSERT_TRUE(project->addSegment(b));
    int fontChanges = 0;
    auto token = a->observe(kTextSegmentFontSize, {}, [&](const plat::KeyValueChange &) { ++fontChanges; });
    const auto connection = QObject::connect(panel, &SharedFontPanel::changeFont, [&](SharedFontPanel *sender) {
        undo->beginUndoGrouping();
        for (const auto &text : TextSegment::sortTextObjectsFromSelected({shape, a, b}, nullptr, nullptr)) {
            project->registerUndoForVisualStateOfSegment(text, QVariantMap {{kTextSegmentFont, text->font()}});
            text->setFont(sender->panelConvertFont(text->font()));
        }
        undo->endUndoGrouping();
    });
    QFont mono = QFontDatabase::font(QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Book"), 24);
    mono.setPointSizeF(24);
    panel->fontChooser()->setCurrentFont(mono);
    EXPECT_EQ(a->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(b->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_DOUBLE_EQ(a->fontSize(), 24);
    EXPECT_DOUBLE_EQ(b->fontSize(), 50);
    EXPECT_GE(fontChanges, 1);
    EXPECT_TRUE(a->fontSummary().startsWith(QStringLiteral("DejaVu Sans Mono")));
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(a->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(b->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(b->fontSize(), 50);
    undo->redo();
    EXPECT_EQ(b->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QObject::disconnect(connection);
    token = {};
    panel->orderOut();
    GroupSegment::setModelScheduler(nullptr);
}
