// The magnifier: the square it captures near a display's edges, and a
// window of a known pattern captured from the test X server and shown four
// times enlarged with hard pixel edges; the message box centred on its
// parent around its text.
#include "QLXSharedModern/Selection/SelectAreaMessageView.h"
#include "QLXSharedModern/Selection/ZoomedInView.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Display/ScreenList.h"
#include "Platform/Layers/Layer.h"

#include "tests/support/VkTest.h"

#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Left half red, right half blue.
class ZoomedInPatternWindow : public QWidget
{
public:
    ZoomedInPatternWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(255, 0, 0));
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0, 0, 255));
    }
};

} // namespace

TEST(SelectionMagnifier, CaptureSquareStaysOnTheDisplay)
{
    struct Case
    {
        QPointF point; // from the display's bottom-left
        QRectF square; // top-left space
    };
    const Case cases[] = {
        {{5, 1075}, {0, 0, 32, 32}}, // 5, 5 from the top-left
        {{1919, 0}, {1888, 1048, 32, 32}}, // bottom-right corner
        {{960, 540}, {944, 524, 32, 32}}, // centred
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZoomedInView::captureRectForPoint(c.point, QSizeF(1920, 1080)), c.square);
}

TEST(SelectionMagnifier, ShowsAKnownPatternEnlargedWithHardEdges)
{
    VK_REQUIRE_DISPLAY();
    ZoomedInPatternWindow pattern;
    pattern.setGeometry(200, 200, 64, 64);
    pattern.show();
    ASSERT_TRUE(vktest::waitUntil([&] { return pattern.windowHandle() && pattern.windowHandle()->isExposed(); }));
    vktest::spinEventLoop(200);

    ZoomedInView view;
    view.resize(view.sizeHint());
    EXPECT_EQ(view.sizeHint(), QSize(128, 128));
    const auto display = plat::ScreenList::shared().current();
    // The centre of the pattern, where red meets blue.
    view.zoomToPoint(display->desktopPointFromLogical(QPointF(232, 232)));
    const QImage captured = view.rootLayer()->contents();
    ASSERT_FALSE(captured.isNull());
    ASSERT_EQ(captured.size(), QSize(32, 32));
    EXPECT_EQ(QColor(captured.pixel(8, 16)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(captured.pixel(24, 16)), QColor(0, 0, 255));

    view.rootLayer()->setBounds(QRectF(0, 0, 128, 128));
    EXPECT_EQ(view.rootLayer()->magnificationFilter(), QStringLiteral("nearest"));
    const QImage shown = view.rootLayer()->renderToImage(1.0);
    ASSERT_EQ(shown.size(), QSize(128, 128));
    EXPECT_EQ(QColor(shown.pixel(63, 64)), QColor(255, 0, 0)); // no blended column at the edge
    EXPECT_EQ(QColor(shown.pixel(64, 64)), QColor(0, 0, 255));
}

TEST(SelectionMessageBox, CentredAroundItsText)
{
    VK_REQUIRE_DISPLAY();
    QWidget overlay;
    overlay.resize(800, 600);
    overlay.show();
    SelectAreaMessageViewController controller(&overlay);
    SelectAreaMessageView *box = controller.selectAreaMessageView();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isHidden());
    for (const QString &text : {QStringLiteral("Short"), SelectAreaMessageViewController::kWholeScreenMessage}) {
        SCOPED_TRACE(text.toStdString());
        controller.showMessage(text);
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(box->messageLabel()->text(), text);
        const QSize label = box->messageLabel()->sizeHint();
        EXPECT_EQ(box->width(), label.width() + 2 * SelectAreaMessageView::kTextInset);
        EXPECT_EQ(box->height(), label.height() + 2 * SelectAreaMessageView::kTextInset);
        EXPECT_NEAR(box->geometry().center().x(), 400, 1);
        EXPECT_NEAR(box->geometry().center().y(), 300, 1);
    }
    overlay.resize(1000, 700);
    EXPECT_NEAR(box->geometry().center().x(), 500, 1);
    controller.hide();
    EXPECT_TRUE(box->isHidden());
}
