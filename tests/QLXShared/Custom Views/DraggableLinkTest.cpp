// The draggable link: what it carries, its drag image, clicks and the copy
// menu item.
#include "QLXShared/Source/Custom Views/QLXDraggableLink.h"

#include "tests/QLXShared/Custom Views/WidgetTestSupport.h"
#include "tests/support/VkTest.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DraggableLink : public testing::Test
{
protected:
    void SetUp() override
    {
        VK_REQUIRE_DISPLAY();
        link = std::make_unique<QLXDraggableLink>();
        link->resize(16, 16);
        link->setUrl(QUrl(QStringLiteral("https://example.org/page")));
        link->setTitle(QStringLiteral("Example"));
        link->show();
        ASSERT_TRUE(vktest::waitUntil([this] { return link->isVisible(); }));
    }

    std::unique_ptr<QLXDraggableLink> link;
    widgettest::LinkCatcher links;
};

} // namespace

TEST_F(DraggableLink, DefaultsAndBindings)
{
    const QLXDraggableLink fresh;
    EXPECT_EQ(fresh.url(), QLXDraggableLink::kPlaceholderUrl);
    EXPECT_EQ(fresh.title(), QStringLiteral("Link"));
    EXPECT_TRUE(fresh.isEnabled());
    EXPECT_EQ(fresh.exposedBindings(), QStringList({"url", "title", "enabled"}));
    EXPECT_EQ(fresh.valueClassForBinding("url"), QMetaType::fromType<QUrl>());
    EXPECT_EQ(fresh.valueClassForBinding("title"), QMetaType::fromType<QString>());
    EXPECT_EQ(fresh.valueClassForBinding("enabled"), QMetaType::fromType<bool>());
    ASSERT_EQ(fresh.linkMenu()->actions().size(), 1);
    EXPECT_EQ(fresh.linkMenu()->title(), QStringLiteral("foo"));
    EXPECT_EQ(fresh.linkMenu()->actions().front()->text(), QStringLiteral("Copy Link"));
}

TEST_F(DraggableLink, DragCarriesOnlyText)
{
    std::unique_ptr<QMimeData> data(link->createDragData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList {QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), QStringLiteral("https://example.org/page"));
    EXPECT_FALSE(data->hasUrls());
    link->setUrl(QUrl());
    EXPECT_EQ(link->createDragData(), nullptr);
}

TEST_F(DraggableLink, DragImageIsCutAtItsWidestLine)
{
    const QImage shortImage = link->createDragImage();
    EXPECT_LT(shortImage.width(), 330);
    EXPECT_GT(shortImage.height(), 10);
    link->setTitle(QString(200, QLatin1Char('W')));
    const QImage wide = link->createDragImage();
    EXPECT_EQ(wide.width(), 330);
    EXPECT_EQ(wide.height(), shortImage.height());
    // A missing title shows as "Link": the same size as that title.
    link->setTitle(QString());
    const QImage untitled = link->createDragImage();
    link->setTitle(QStringLiteral("Link"));
    EXPECT_EQ(untitled.size(), link->createDragImage().size());
}

TEST_F(DraggableLink, ClickOpensTheAddressInsideTheButtonOnly)
{
    widgettest::press(link.get(), {8, 8});
    EXPECT_TRUE(link->isHighlighted());
    EXPECT_LT(link->buttonColor().lightnessF(), 0.5);
    widgettest::release(link.get(), {30, 30});
    EXPECT_FALSE(link->isHighlighted());
    EXPECT_TRUE(links.opened.isEmpty());

    widgettest::press(link.get(), {8, 8});
    widgettest::release(link.get(), {8, 8});
    EXPECT_EQ(links.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.org/page"))});

    // A link that is not a web or mail address is not opened.
    link->setUrl(QUrl(QStringLiteral("file:///etc/passwd")));
    widgettest::press(link.get(), {8, 8});
    widgettest::release(link.get(), {8, 8});
    EXPECT_EQ(links.opened.size(), 1);
}

TEST_F(DraggableLink, WithoutAddressOrDisabledNothingHighlights)
{
    link->setUrl(QUrl());
    widgettest::press(link.get(), {8, 8});
    EXPECT_FALSE(link->isHighlighted());
    widgettest::release(link.get(), {8, 8});
    EXPECT_TRUE(links.opened.isEmpty());

    link->setUrl(QUrl(QStringLiteral("https://example.org/page")));
    link->setEnabled(false);
    EXPECT_EQ(link->buttonColor(), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(link->arrowColor(), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

TEST_F(DraggableLink, CopyPutsTheAddressOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    link->linkMenu()->actions().front()->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://example.org/page"));
    EXPECT_EQ(clipboard->mimeData()->formats().contains(QStringLiteral("text/uri-list")), false);

    clipboard->setText(QStringLiteral("before"));
    link->setUrl(QUrl());
    link->copyToPasteboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
}
