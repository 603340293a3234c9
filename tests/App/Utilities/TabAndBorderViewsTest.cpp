// The tab bar's button: title greys per state and window, the icon faded
// outside the active window, no bezel; the bordered container: which pixels
// each border takes and the insets it reports.
#include "Utilities/Tabs/SaneTabToolbarButtonCell.h"
#include "Utilities/Views/LiberatedPixelJail.h"

#include "tests/support/VkTest.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

int darkestGrey(const QImage &image)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST(TabToolbarButtonTest, TitleGreysPerStateAndWindow)
{
    const QColor own(200, 10, 10);
    struct Case
    {
        Qt::CheckState state;
        bool enabled;
        bool mainWindow;
        QColor expected;
    };
    const Case cases[] = {
        {Qt::Checked, true, true, QColor::fromRgbF(0.2f, 0.2f, 0.2f)},
        {Qt::Checked, true, false, QColor::fromRgbF(0.6f, 0.6f, 0.6f)},
        {Qt::Checked, false, true, QColor::fromRgbF(0.2f, 0.2f, 0.2f)},
        {Qt::Unchecked, true, true, QColor::fromRgbF(0.27f, 0.27f, 0.27f)},
        {Qt::Unchecked, true, false, QColor::fromRgbF(0.67f, 0.67f, 0.67f)},
        {Qt::Unchecked, false, true, own},
        {Qt::Unchecked, false, false, own},
        {Qt::PartiallyChecked, true, true, own},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SaneTabToolbarButtonCell::titleColor(c.state, c.enabled, c.mainWindow, own), c.expected)
            << int(c.state) << c.enabled << c.mainWindow;

    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixelColor(0, 0, Qt::black);
    icon.setPixelColor(1, 0, Qt::transparent);
    EXPECT_EQ(SaneTabToolbarButtonCell::imageForDrawing(icon, true), icon);
    const QImage faded = SaneTabToolbarButtonCell::imageForDrawing(icon, false);
    EXPECT_NEAR(qGray(faded.pixel(0, 0)), 102, 2); // white at 0.4 over black
    EXPECT_EQ(faded.pixelColor(1, 0).alpha(), 0);
}

TEST(TabToolbarButtonTest, DrawnWithoutBezelAndLighterOutsideTheActiveWindow)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: white"));
    auto *layout = new QHBoxLayout(&window);
    auto *button = new SaneTabToolbarButtonCell(&window);
    button->setText(QStringLiteral("Video"));
    layout->addWidget(button);
    button->setChecked(true);
    window.resize(200, 80);

    // Not shown, so not the active window: selected title at grey 0.6.
    ASSERT_FALSE(button->isInMainWindow());
    QImage drawn = button->grab().toImage();
    EXPECT_NEAR(darkestGrey(drawn), 153, 14);
    button->setChecked(false);
    drawn = button->grab().toImage();
    EXPECT_NEAR(darkestGrey(drawn), 171, 14);
    // The corners hold no bezel.
    EXPECT_GT(qGray(drawn.pixel(1, 1)), 240);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(vktest::waitUntil([&] { return button->isInMainWindow(); }));
    button->setChecked(true);
    EXPECT_NEAR(darkestGrey(button->grab().toImage()), 51, 14);
}

QImage drawnJail(qint32 borders, QSize size = QSize(40, 30))
{
    LiberatedPixelJail jail;
    jail.resize(size);
    jail.setBorderColor(Qt::black);
    jail.setBordersToBeDrawn(borders);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    jail.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // the borders alone
    return image;
}

TEST(LiberatedPixelJailTest, BordersTakeTheirEdgePixelsAndInsets)
{
    LiberatedPixelJail jail;
    EXPECT_EQ(jail.bordersToBeDrawn(), 0);
    EXPECT_EQ(jail.borderThickness(), 1.0f);
    jail.setBordersToBeDrawn(LiberatedPixelJail::kRightBorder);
    EXPECT_EQ(jail.rightInset(), 1.0f);
    EXPECT_EQ(jail.leftInset() + jail.topInset() + jail.bottomInset(), 0.0f);
    jail.setBordersToBeDrawn(LiberatedPixelJail::kTopBorder | LiberatedPixelJail::kBottomBorder);
    EXPECT_EQ(jail.topInset(), 1.0f);
    EXPECT_EQ(jail.bottomInset(), 1.0f);
    EXPECT_EQ(jail.rightInset(), 0.0f);

    const QImage right = drawnJail(LiberatedPixelJail::kRightBorder);
    for (int y = 0; y < 30; ++y) {
        // One column at the edge (a line half a pixel wide covers it partly).
        EXPECT_LT(qGray(right.pixel(39, y)), 160) << y;
        EXPECT_EQ(qGray(right.pixel(38, y)), 255) << y;
    }
    EXPECT_EQ(qGray(right.pixel(0, 15)), 255);

    const QImage topBottom = drawnJail(LiberatedPixelJail::kTopBorder | LiberatedPixelJail::kBottomBorder);
    for (int x = 0; x < 40; ++x) {
        EXPECT_LT(qGray(topBottom.pixel(x, 0)), 160) << x;
        EXPECT_LT(qGray(topBottom.pixel(x, 29)), 160) << x;
        EXPECT_EQ(qGray(topBottom.pixel(x, 15)), 255) << x;
    }
    EXPECT_EQ(qGray(topBottom.pixel(20, 1)), 255);

    const QImage none = drawnJail(0);
    EXPECT_EQ(darkestGrey(none), 255);
}

} // namespace
