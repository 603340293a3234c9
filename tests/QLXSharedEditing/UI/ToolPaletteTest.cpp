#include "QLXSharedEditing/Source/Track View/SegmentColor.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPalette.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteCell.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ToolPaletteItem.h"
#include "QLXSharedEditing/Source/UI/ToolPalette/ZephroColouring.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/LayerHostWidget.h"

#include "tests/support/ReferenceImage.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

namespace {

// Counts what the tools' actions were called with.
class ToolActionRecorder : public QObject
{
public:
    QStringList calls;
    void toolChosen(ToolPaletteItem *item) { calls << item->objectName(); }
};

// Counts constraint rebuilds.
class CountingToolPalette : public ToolPalette
{
public:
    int rebuilds = 0;
    void reconstructConstraints() override
    {
        ++rebuilds;
        ToolPalette::reconstructConstraints();
    }
};

class ToolPaletteTest : public ::testing::Test
{
protected:
    void SetUp() override { VK_REQUIRE_DISPLAY(); }

    ToolPaletteItem *tool(const QString &identifier, bool staysDown = true, const QString &icon = QString())
    {
        return ToolPaletteItem::itemWithIdentifier(identifier, icon, QString(), &recorder,
                                                   ToolPaletteItem::selectorFor(&ToolActionRecorder::toolChosen),
                                                   staysDown, identifier + QStringLiteral(" tool"));
    }

    QList<int> states(const ToolPalette &palette) const
    {
        QList<int> list;
        for (QAbstractButton *item : palette.items())
            if (auto *toolItem = qobject_cast<ToolPaletteItem *>(item))
                list << toolItem->state();
        return list;
    }

    ToolActionRecorder recorder;
};

TEST_F(ToolPaletteTest, FactorySetsDefaultsAndTheFirstToolStartsSelected)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(12));
    EXPECT_EQ(palette->columnsWide(), 12);
    EXPECT_EQ(palette->toolItemWidth(), 32);
    EXPECT_EQ(palette->toolItemHeight(), 32);
    EXPECT_EQ(palette->columnSpacing(), 0);
    EXPECT_TRUE(palette->selectedFirstItemWhenAdding());

    palette->addPaletteItem(tool(QStringLiteral("arrow")));
    EXPECT_EQ(recorder.calls, QStringList {QStringLiteral("arrow")});
    palette->addPaletteItem(tool(QStringLiteral("blade")));
    EXPECT_EQ(recorder.calls, QStringList {QStringLiteral("arrow")}) << "a later item is added off, no action";
    EXPECT_EQ(states(*palette), (QList<int> {1, 0}));
    EXPECT_EQ(palette->numItems(), 2);
    EXPECT_EQ(palette->itemWithIdentifier(QStringLiteral("arrow"))->toolPalette(), palette.get());

    std::unique_ptr<ToolPalette> quiet(ToolPalette::paletteWithColumns(3));
    quiet->setSelectedFirstItemWhenAdding(false);
    quiet->addPaletteItem(tool(QStringLiteral("properties")));
    EXPECT_EQ(recorder.calls.size(), 1) << "no action runs while adding";
    EXPECT_EQ(states(*quiet), (QList<int> {0}));
}

TEST_F(ToolPaletteTest, DuplicateIdentifierRaisesAndLeavesThePaletteUnchanged)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(3));
    palette->addPaletteItem(tool(QStringLiteral("arrow")));
    std::unique_ptr<ToolPaletteItem> second(tool(QStringLiteral("arrow")));
    try {
        palette->addPaletteItem(second.get());
        FAIL() << "no exception";
    } catch (const plat::Exception &error) {
        EXPECT_EQ(error.name(), QStringLiteral("DuplicateItem"));
        EXPECT_TRUE(error.reason().contains(QStringLiteral("Cannot add item")));
        EXPECT_TRUE(error.reason().contains(QStringLiteral("(arrow), we already have an item with that identifier")));
    }
    EXPECT_EQ(palette->numItems(), 1);
    EXPECT_EQ(second->parentWidget(), nullptr);
    EXPECT_EQ(second->toolPalette(), nullptr);

    auto *button = new QPushButton(QStringLiteral("Close"));
    button->setObjectName(QStringLiteral("arrow"));
    EXPECT_THROW(palette->addButton(button), plat::Exception);
    delete button;
    EXPECT_EQ(palette->numItems(), 1);
}

// Row and column formats for a table of palettes: ("t" a tool item, "b" a
// plain QPushButton).
TEST_F(ToolPaletteTest, LayoutFormatsFollowRowsAndColumns)
{
    struct Case
    {
        const char *name;
        int columns;
        int spacing;
        QStringList kinds;
        QStringList formats;
    };
    const QList<Case> cases {
        {"five tools in three columns",
         3,
         4,
         {"a", "b", "c", "d", "e"},
         {"|-(4)-[a]-(4)-[b]-(4)-[c]-(4)-|", "|-(4)-[d]-(4)-[e]-(4)-|", "V:|-(0)-[a(32)]-(0)-[d(32)]-(>=4)-|",
          "V:|-(0)-[b(32)]-(0)-[e(32)]-(>=4)-|", "V:|-(0)-[c(32)]-(>=4)-|"}},
        {"three tools in twelve columns",
         12,
         0,
         {"a", "b", "c"},
         {"|-(0)-[a]-(0)-[b]-(0)-[c]-(0)-|", "V:|-(0)-[a(32)]", "V:|-(0)-[b(32)]", "V:|-(0)-[c(32)]"}},
        {"a tool then a plain button", 3, 2, {"a", "B"}, {"|-(10)-[a]-(10)-[B]-(2)-|", "V:|-(0)-[a(32)]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(c.columns));
        palette->setColumnSpacing(c.spacing);
        for (const QString &kind : c.kinds) {
            if (kind.front().isUpper()) {
                auto *button = new QPushButton(kind);
                button->setObjectName(kind);
                palette->addButton(button);
            } else {
                palette->addPaletteItem(tool(kind));
            }
        }
        EXPECT_EQ(palette->layoutFormats(), c.formats);
    }
}

TEST_F(ToolPaletteTest, FiveToolsInThreeColumnsGetTheirFrames)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(3));
    palette->setColumnSpacing(4);
    for (const char *name : {"a", "b", "c", "d", "e"})
        palette->addPaletteItem(tool(QString::fromLatin1(name)));
    palette->reconstructConstraints();
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    // The window may be shown before the X server has taken the height the
    // layout asked for (on a loaded machine it was exposed at one row's):
    // the frames are read once it has.
    EXPECT_TRUE(vktest::waitUntil(
        [&] {
            LayoutAdditions::layoutSubtreeIfNeeded(palette.get());
            return palette->height() >= 68;
        },
        5000))
        << "at least the spacing below the last row; the height is " << palette->height();
    auto frame = [&](const char *name) {
        return palette->findChild<ToolPaletteItem *>(QString::fromLatin1(name))->geometry();
    };
    EXPECT_EQ(frame("a"), QRect(4, 0, 32, 32));
    EXPECT_EQ(frame("b"), QRect(40, 0, 32, 32));
    EXPECT_EQ(frame("c").top(), 0);
    EXPECT_GE(frame("c").left(), frame("b").right() + 4);
    EXPECT_EQ(frame("d"), QRect(4, 32, 32, 32));
    // The short last row is pinned at both ends too; its last item sits
    // after the first, one row down.
    EXPECT_EQ(frame("e").top(), 32);
    EXPECT_EQ(frame("e").height(), 32);
    EXPECT_GE(frame("e").left(), frame("d").right() + 4);
}

TEST_F(ToolPaletteTest, PlainButtonsAreNeverToolsAndAreCentredVertically)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(3));
    palette->addPaletteItem(tool(QStringLiteral("properties")));
    auto *encode = new QPushButton(QStringLiteral("Encode"));
    encode->setObjectName(QStringLiteral("encode"));
    int encodeClicks = 0;
    QObject::connect(encode, &QPushButton::clicked, [&] { ++encodeClicks; });
    palette->addButton(encode);
    EXPECT_EQ(palette->itemWithIdentifier(QStringLiteral("encode")), nullptr);
    EXPECT_TRUE(ToolPalette::isPlainButton(encode));
    EXPECT_FALSE(ToolPalette::isPlainButton(palette->itemWithIdentifier(QStringLiteral("properties"))));

    palette->reconstructConstraints();
    palette->resize(200, 60);
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    LayoutAdditions::layoutSubtreeIfNeeded(palette.get());
    EXPECT_NEAR(encode->geometry().center().y(), palette->rect().center().y(), 1);
    QTest::mouseClick(encode, Qt::LeftButton);
    EXPECT_EQ(encodeClicks, 1) << "a plain button keeps its own action";
    EXPECT_EQ(recorder.calls, QStringList {QStringLiteral("properties")});
    EXPECT_EQ(palette->itemWithIdentifier(QStringLiteral("properties"))->state(), 1) << "and leaves the tools alone";
}

TEST_F(ToolPaletteTest, ABurstOfRedrawRequestsRebuildsOnce)
{
    CountingToolPalette palette;
    palette.setColumnsWide(3);
    palette.setToolItemWidth(32);
    palette.setToolItemHeight(32);
    palette.addPaletteItem(tool(QStringLiteral("a")));
    ASSERT_TRUE(vktest::waitUntil([&] { return palette.rebuilds == 1; }, 2000));
    palette.rebuilds = 0;
    for (int i = 0; i < 10; ++i)
        palette.queueRedraw();
    EXPECT_TRUE(palette.isRedrawPending());
    EXPECT_EQ(palette.rebuilds, 0) << "nothing happens at once";
    ASSERT_TRUE(vktest::waitUntil([&] { return !palette.isRedrawPending(); }, 2000));
    vktest::spinEventLoop(250);
    EXPECT_EQ(palette.rebuilds, 1);
}

TEST_F(ToolPaletteTest, ClicksSelectOneToolAndRunItsAction)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(12));
    palette->addPaletteItem(tool(QStringLiteral("arrow")));
    palette->addPaletteItem(tool(QStringLiteral("text")));
    palette->addPaletteItem(tool(QStringLiteral("once"), false));
    palette->addPaletteItem(tool(QStringLiteral("off")));
    palette->itemWithIdentifier(QStringLiteral("off"))->setEnabled(false);
    palette->reconstructConstraints();
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    LayoutAdditions::layoutSubtreeIfNeeded(palette.get());
    recorder.calls.clear();

    struct Step
    {
        const char *click;
        QList<int> statesAfter;
        QStringList callsAfter;
    };
    const QList<Step> steps {
        {"text", {0, 1, 0, 0}, {"text"}},
        {"text", {0, 1, 0, 0}, {"text", "text"}}, // an on tool clicked again stays on and acts again
        {"once", {0, 1, 0, 0}, {"text", "text", "once"}}, // a momentary tool acts and leaves the selection
        {"off", {0, 1, 0, 0}, {"text", "text", "once"}}, // a disabled tool does nothing
        {"arrow", {1, 0, 0, 0}, {"text", "text", "once", "arrow"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.click);
        QTest::mouseClick(palette->itemWithIdentifier(QString::fromLatin1(step.click)), Qt::LeftButton);
        EXPECT_EQ(states(*palette), step.statesAfter);
        QStringList expected;
        for (const auto &call : step.callsAfter)
            expected << call;
        EXPECT_EQ(recorder.calls, expected);
    }
    auto *arrow = palette->itemWithIdentifier(QStringLiteral("arrow"));
    EXPECT_TRUE(arrow->cellAsToolPaletteCell()->isHighlighted());
    EXPECT_EQ(arrow->cellAsToolPaletteCell()->description(), QStringLiteral("Tool: , Highlighted: 1, contents"));
    EXPECT_FALSE(palette->itemWithIdentifier(QStringLiteral("text"))->cellAsToolPaletteCell()->isHighlighted());
}

TEST_F(ToolPaletteTest, SelectingByIdentifierBouncesWithoutAction)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(12));
    palette->addPaletteItem(tool(QStringLiteral("arrow")));
    palette->addPaletteItem(tool(QStringLiteral("blade")));
    recorder.calls.clear();
    auto *blade = palette->itemWithIdentifier(QStringLiteral("blade"));

    palette->selectItemWithIdentifier(QStringLiteral("blade"));
    const auto first = blade->imageLayer()->animationForKey(ToolPaletteItem::kBounceAnimationKey);
    ASSERT_TRUE(first);
    palette->selectItemWithIdentifier(QStringLiteral("blade"));
    const auto second = blade->imageLayer()->animationForKey(ToolPaletteItem::kBounceAnimationKey);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second) << "the second select bounces again";
    EXPECT_EQ(states(*palette), (QList<int> {0, 1}));
    EXPECT_TRUE(recorder.calls.isEmpty());

    palette->selectItemWithIdentifier(QStringLiteral("nothing"));
    EXPECT_EQ(states(*palette), (QList<int> {0, 1}));

    palette->setStateOfItem(palette->itemWithIdentifier(QStringLiteral("arrow")), false);
    EXPECT_EQ(states(*palette), (QList<int> {0, 0}));
}

TEST_F(ToolPaletteTest, ItemSizesFollowTitleAndImagePosition)
{
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(3));
    palette->setToolItemWidth(34);
    auto *plain = tool(QStringLiteral("plain"));
    auto *titled = tool(QStringLiteral("titled"));
    palette->addPaletteItem(plain);
    palette->addPaletteItem(titled);
    EXPECT_EQ(plain->intrinsicContentSize(), QSize(34, 32));

    titled->setTitle(QStringLiteral("Properties"));
    EXPECT_EQ(titled->intrinsicContentSize(), QSize(34, 32)) << "image only hides the title";
    titled->setImagePosition(2); // image on the left
    titled->setImageToTextPadding(4);
    const double titleWidth =
        QFontMetricsF(titled->toolPaletteTitleAttributes().font).horizontalAdvance(QStringLiteral("Properties"));
    EXPECT_EQ(titled->intrinsicContentSize().width(), int(std::ceil(34 + 4 + titleWidth + 8)));
    EXPECT_EQ(titled->sizeHint(), titled->intrinsicContentSize());
    EXPECT_DOUBLE_EQ(titled->titleTextPosition().x(), 34 + 4 - 3 + 0.5);
}

// Renders an item's layers at a scale.
QImage renderToolItem(ToolPaletteItem &item, double scale)
{
    auto backing = item.backingLayer();
    backing->setBounds(QRectF(0, 0, 34, 32));
    ScaleAwareLayer::setScaleOnLayer(*backing, scale, true);
    backing->layoutIfNeeded();
    return backing->renderToImage(scale);
}

TEST_F(ToolPaletteTest, ItemsDrawIconEtchAndBarByState)
{
    QTemporaryDir icons;
    ASSERT_TRUE(icons.isValid());
    QImage red(32, 32, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(icons.filePath(QStringLiteral("tool.png"))));
    QImage blue = red;
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(icons.filePath(QStringLiteral("tool_active.png"))));
    ASSERT_TRUE(red.save(icons.filePath(QStringLiteral("lonely.png"))));

    std::unique_ptr<ToolPaletteItem> item(tool(QStringLiteral("tool"), true, icons.filePath(QStringLiteral("tool"))));
    EXPECT_EQ(item->currentImage().pixelColor(16, 16), QColor(Qt::red));
    item->select();
    EXPECT_EQ(item->currentImage().pixelColor(16, 16), QColor(Qt::blue)) << "the active variant while on";
    std::unique_ptr<ToolPaletteItem> lonely(
        tool(QStringLiteral("lonely"), true, icons.filePath(QStringLiteral("lonely"))));
    lonely->select();
    EXPECT_EQ(lonely->currentImage().pixelColor(16, 16), QColor(Qt::red)) << "no active variant: the plain icon";

    item->unselect();
    const QImage enabled = renderToolItem(*item, 1);
    ASSERT_FALSE(enabled.isNull());
    EXPECT_EQ(enabled.pixelColor(16, 16).alpha(), 255);
    item->setEnabled(false);
    const QImage disabled = renderToolItem(*item, 1);
    EXPECT_NEAR(disabled.pixelColor(16, 16).alpha(), 128, 2) << "a disabled icon at half opacity";

    // The etched strip: 2 points wide and 2 points up at scale 1, one point
    // wide and half a point up at scale 2.
    std::unique_ptr<ToolPaletteItem> empty(tool(QStringLiteral("empty")));
    const QImage one = renderToolItem(*empty, 1);
    EXPECT_GT(one.pixelColor(33, 16).alpha(), 0);
    EXPECT_GT(one.pixelColor(32, 16).alpha(), 0);
    EXPECT_EQ(one.pixelColor(31, 16).alpha(), 0);
    EXPECT_EQ(one.pixelColor(33, 31).alpha(), 0) << "the strip starts two points above the bottom";
    EXPECT_GT(one.pixelColor(33, 29).alpha(), 0);
    const QImage two = renderToolItem(*empty, 2);
    EXPECT_GT(two.pixelColor(67, 32).alpha(), 0);
    EXPECT_EQ(two.pixelColor(65, 32).alpha(), 0);
    EXPECT_EQ(two.pixelColor(67, 63).alpha(), 0) << "half a point above the bottom";
    EXPECT_GT(two.pixelColor(67, 61).alpha(), 0);
    empty->setEtchRightHandEdge(false);
    EXPECT_EQ(renderToolItem(*empty, 1).pixelColor(33, 16).alpha(), 0);

    // The colour bar: 3 points high at 0.78 of the height (from the bottom).
    EXPECT_EQ(renderToolItem(*empty, 1).pixelColor(16, 32 - 26).alpha(), 0);
    empty->setColourBar(SegmentColor::shapeRect());
    const QImage bar = renderToolItem(*empty, 1);
    const QColor barEnabled = bar.pixelColor(16, 32 - 26);
    EXPECT_GT(barEnabled.alpha(), 0);
    EXPECT_EQ(bar.pixelColor(3, 32 - 26).alpha(), 0) << "inset by 6 from the left";
    empty->setEnabled(false);
    const QColor barDisabled = renderToolItem(*empty, 1).pixelColor(16, 32 - 26);
    EXPECT_NE(barEnabled, barDisabled) << "a disabled bar uses the outer gradient";
}

// The editing window's tools as it makes them (its icons from the bundle,
// the shape tools' colour bars, the first tool on, one tool off), each drawn
// by its layers at scale 1 and 2 on the heads-up background, against the
// committed pictures.
TEST_F(ToolPaletteTest, EditorToolsLookAsCommittedAtScalesOneAndTwo)
{
    struct EditorTool
    {
        const char *identifier;
        const char *icon;
        SegmentColorPtr (*colour)();
    };
    const EditorTool tools[] = {
        {"arrow", "icon_cursor", nullptr},
        {"regionCut", "icon_remove_area", nullptr},
        {"createLineShape", "icon_add_shape_line", &SegmentColor::shapeLine},
        {"createArrowShape", "icon_add_shape_arrow", &SegmentColor::shapeArrow},
        {"createRectShape", "icon_add_shape_rect", &SegmentColor::shapeRect},
        {"createOvalShape", "icon_add_shape_oval", &SegmentColor::shapeOval},
        {"createTextShape", "icon_add_text", &SegmentColor::shapeText},
        {"showProperties", "icon_info", nullptr},
    };
    std::unique_ptr<ToolPalette> palette(ToolPalette::paletteWithColumns(12));
    for (const EditorTool &t : tools) {
        ToolPaletteItem *item = tool(QString::fromLatin1(t.identifier), true, QString::fromLatin1(t.icon));
        ASSERT_FALSE(item->currentImage().isNull()) << t.icon << " is missing from the bundle's images";
        EXPECT_EQ(item->currentImage().devicePixelRatio(), 2.0) << "drawn for scale 2";
        if (t.colour)
            item->setColourBar(t.colour());
        palette->addPaletteItem(item);
    }
    palette->itemWithIdentifier(QStringLiteral("showProperties"))->setEnabled(false);
    palette->reconstructConstraints();
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette.get()));
    LayoutAdditions::layoutSubtreeIfNeeded(palette.get());
    ASSERT_EQ(palette->itemWithIdentifier(QStringLiteral("arrow"))->state(), 1);

    const QColor background = ZephroColouring::defaultColouring()->hudBackgroundColour();
    for (const int scale : {1, 2}) {
        QImage picture(palette->size() * scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(background);
        QPainter painter(&picture);
        for (QAbstractButton *button : palette->items()) {
            auto *item = qobject_cast<ToolPaletteItem *>(button);
            ASSERT_TRUE(item);
            auto backing = item->backingLayer();
            backing->setBounds(QRectF(QPointF(), QSizeF(item->size())));
            ScaleAwareLayer::setScaleOnLayer(*backing, scale, true);
            backing->layoutIfNeeded();
            QImage layers = backing->renderToImage(scale);
            layers.setDevicePixelRatio(scale);
            painter.drawImage(QPointF(item->geometry().topLeft()), layers);
        }
        painter.end();
        EXPECT_TRUE(vktest::matchesReferenceImage(picture,
                                                  QStringLiteral("references/editor-tool-palette@%1x.png").arg(scale)));
    }
}

TEST(ZephroColouringTest, TableHoldsItsGreys)
{
    const auto colouring = ZephroColouring::defaultColouring();
    EXPECT_NE(colouring, ZephroColouring::defaultColouring());
    EXPECT_EQ(colouring->hudBackgroundColour(), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f));
    EXPECT_EQ(colouring->toolItemLowerGradientColour(), colouring->toolItemLowerHighlightBorderColour());
    EXPECT_EQ(colouring->toolItemTextColour(), QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.95f));
    const auto inner = colouring->toolItemButtonInnerShadow();
    EXPECT_EQ(inner->shadowBlurRadius(), 2);
    EXPECT_EQ(inner->shadowOffset(), QSizeF(0, -2));
    EXPECT_NE(inner, colouring->toolItemButtonInnerShadow());
}

} // namespace
