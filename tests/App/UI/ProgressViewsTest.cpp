// The progress sheet presented over a window (cancel once, progress forms)
// and the progress button's image and bar, read back by pixel.
#include "ProgressSheet/ProgressSheetController.h"
#include "Utilities/Views/ProgressButton.h"

#include "tests/support/VkTest.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ProgressSheetTest, CancelRunsTheHandlerOnceAndDismissesTheSheet)
{
    auto owner = std::make_shared<ViewController>();
    owner->view()->resize(600, 400);
    owner->view()->show();
    int cancels = 0;
    bool enabledDuringHandler = false;
    std::shared_ptr<ProgressSheetController> sheet;
    sheet = std::make_shared<ProgressSheetController>([&] {
        ++cancels;
        enabledDuringHandler = sheet->cancelButton()->isEnabled();
    });
    sheet->setSheetTitle(QStringLiteral("Merging audio tracks"));
    owner->presentViewControllerAsSheet(sheet);
    ASSERT_EQ(owner->presentedViewControllers().size(), 1U);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Merging audio tracks"));

    sheet->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(enabledDuringHandler);
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(owner->presentedViewControllers().empty());
    sheet->cancel(); // a second cancel runs nothing
    EXPECT_EQ(cancels, 1);
}

TEST(ProgressSheetTest, ProgressFormsAndAnUncancellableWait)
{
    auto owner = std::make_shared<ViewController>();
    owner->view()->show();
    auto sheet = std::make_shared<ProgressSheetController>();
    owner->presentViewControllerAsSheet(sheet);
    sheet->updateProgressBar(3, 10);
    EXPECT_EQ(sheet->progressMaximum(), 10.0);
    EXPECT_EQ(sheet->progressBar()->value(), ProgressSheetController::kBarSteps * 3 / 10);
    sheet->updateProgressPercentZeroToOne(0.5);
    EXPECT_EQ(sheet->progressMaximum(), 1.0);
    EXPECT_EQ(sheet->progressValue(), 0.5);
    EXPECT_EQ(sheet->progressBar()->value(), ProgressSheetController::kBarSteps / 2);
    sheet->updateProgressBar(0, 0); // nothing to do yet: an empty bar
    EXPECT_EQ(sheet->progressBar()->value(), 0);

    sheet->hideCancelButton();
    EXPECT_TRUE(sheet->cancelButton()->isHidden());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_EQ(owner->presentedViewControllers().size(), 1U);
    // Without a handler, closing by the owner is the way out.
    sheet->close();
    EXPECT_TRUE(owner->presentedViewControllers().empty());
}

QIcon squareIcon(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::darkBlue);
    return QIcon(pixmap);
}

TEST(ProgressButtonTest, SmallImageAboveTheTitleOnceAndRestored)
{
    ProgressButton button;
    button.setIcon(squareIcon(40));
    button.setIconSize(QSize(40, 40));
    button.setText(QStringLiteral("Recent"));
    button.awakeFromNib();
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);

    button.setShowProgress(true);
    EXPECT_TRUE(button.usingSmallImage());
    EXPECT_EQ(button.iconSize(), QSize(32, 32));
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    button.setShowProgress(true);
    EXPECT_EQ(button.iconSize(), QSize(32, 32)); // not shrunk twice

    button.setShowProgress(false);
    EXPECT_FALSE(button.usingSmallImage());
    EXPECT_EQ(button.iconSize(), QSize(40, 40));
    EXPECT_EQ(button.icon().pixmap(40, 40).size(), QSize(40, 40));
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonIconOnly);
}

TEST(ProgressButtonTest, BarDrawnInsideTheBottomEdge)
{
    ProgressButton button;
    QPalette p = button.palette();
    p.setColor(QPalette::Mid, QColor(0, 200, 0));
    p.setColor(QPalette::Highlight, QColor(200, 0, 0));
    button.setPalette(p);
    button.resize(100, 60);
    button.setShowProgress(true);
    EXPECT_EQ(button.trackRect(), QRectF(4, 53, 92, 3));

    auto barPixel = [&](int x) { return button.grab().toImage().pixelColor(x, 54); };
    button.setProgress(0.0);
    EXPECT_EQ(barPixel(10), QColor(0, 200, 0));
    EXPECT_EQ(barPixel(90), QColor(0, 200, 0));
    button.setProgress(0.5);
    EXPECT_EQ(barPixel(10), QColor(200, 0, 0));
    EXPECT_EQ(barPixel(90), QColor(0, 200, 0));
    button.setProgress(1.0);
    EXPECT_EQ(barPixel(90), QColor(200, 0, 0));
    EXPECT_NE(barPixel(1), QColor(200, 0, 0)); // 4 points inside the side
    button.setShowProgress(false);
    EXPECT_NE(barPixel(50), QColor(200, 0, 0));
}

} // namespace
