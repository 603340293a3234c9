// The small interface pieces: notifying alerts, menu tag checks, labels that
// grey out, image helpers, colour JSON, the folder chooser, relaunching and
// the about window (offscreen widgets).
#include "QLXSharedModern/UI/About/AboutBoxWindowController.h"
#include "QLXSharedModern/UI/ApplicationModernRelaunch.h"
#include "QLXSharedModern/UI/ColorQLXModernAdditions.h"
#include "QLXSharedModern/UI/DisableableLabel.h"
#include "QLXSharedModern/UI/ImageQLXZephro.h"
#include "QLXSharedModern/UI/MenuChecker.h"
#include "QLXSharedModern/UI/NSOpenPanelUtils.h"
#include "QLXSharedModern/UI/NotifyingAlert.h"
#include "QLXSharedModern/CoreText/TextAttributes.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"
#include "tests/support/VkTest.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

TEST(NotifyingAlert, AnnouncesBeforeAndAfterItsModalRun)
{
    NotifyingAlert alert;
    alert.setMessageText(QStringLiteral("Delete the take?"));
    alert.addButtonWithTitle(QStringLiteral("Delete"));
    QAbstractButton *keep = alert.addButtonWithTitle(QStringLiteral("Keep"));
    QStringList seen;
    bool visibleAtStart = true;
    auto &center = plat::NotificationCenter::defaultCenter();
    auto willRun = center.addObserver(NSAlertWillRunModal, &alert, [&](const plat::Notification &n) {
        seen << n.name();
        visibleAtStart = alert.isVisible();
        EXPECT_EQ(n.object().identity(), static_cast<const void *>(&alert));
    });
    auto didStop = center.addObserver(NSAlertDidStopRunningModal, &alert, [&](const plat::Notification &n) {
        seen << n.name();
        EXPECT_FALSE(alert.isVisible());
    });
    QTimer::singleShot(50, keep, [keep] { keep->click(); });
    EXPECT_EQ(alert.runModal(), ModalAlert::kSecondButtonReturn);
    EXPECT_EQ(seen, (QStringList {NSAlertWillRunModal, NSAlertDidStopRunningModal}));
    EXPECT_FALSE(visibleAtStart);
}

TEST(MenuChecker, FindsDirectItemsFirstAndReportsDuplicates)
{
    QMenu top;
    QMenu *first = top.addMenu(QStringLiteral("First"));
    QMenu *second = top.addMenu(QStringLiteral("Second"));
    QAction *nested = first->addAction(QStringLiteral("nested"));
    QAction *direct = top.addAction(QStringLiteral("direct"));
    MenuChecker::setTagOfItem(nested, 3);
    MenuChecker::setTagOfItem(direct, 3);
    EXPECT_EQ(MenuChecker::findMenuItemWithTag(3, &top), direct);
    EXPECT_EQ(MenuChecker::findMenuItemWithTag(3, first), nested);
    EXPECT_EQ(MenuChecker::findMenuItemWithTag(42, &top), nullptr);
    MenuChecker::setTagOfItem(direct, 0);

    QAction *one = first->addAction(QStringLiteral("one"));
    QAction *two = second->addAction(QStringLiteral("two"));
    MenuChecker::setTagOfItem(one, 5);
    MenuChecker::setTagOfItem(two, 5);
    {
        ModernLogCapture log;
        MenuChecker::checkMenuForDuplicateTagsInMenu(&top, {});
        EXPECT_EQ(log.count(QStringLiteral(" ** ERROR: The item ")), 1);
        EXPECT_EQ(log.count(QStringLiteral("'two'>. Both have tag 5")), 1);
    }
    {
        ModernLogCapture log;
        MenuChecker::checkMenuForDuplicateTagsInMenu(&top, {5});
        EXPECT_EQ(log.count(QStringLiteral("** ERROR")), 0);
    }
    {
        ModernLogCapture log;
        QMenu elsewhere;
        MenuChecker::checkMenuForDuplicateTags(first, &elsewhere, {});
        EXPECT_EQ(log.count(QStringLiteral(" ** WARN: Cannot find item 5:")), 1);
    }
}

TEST(DisableableLabel, GreysWhileDisabledAndRestoresTheFirstStoredColour)
{
    DisableableLabel label(QStringLiteral("Output"));
    label.setTextColor(Qt::red);
    EXPECT_FALSE(label.storedTextColor());
    label.setEnabled(false);
    EXPECT_EQ(label.textColor(), DisableableLabel::tertiaryLabelColor());
    label.setEnabled(true);
    EXPECT_EQ(label.textColor(), QColor(Qt::red));
    label.setEnabled(false);
    label.setEnabled(false);
    label.setEnabled(true);
    EXPECT_EQ(label.textColor(), QColor(Qt::red));
    EXPECT_TRUE(label.isEnabled());
}

TEST(ImageQLXZephro, ThumbnailFadedCopyAndFlippedDrawing)
{
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0, 0, 255));
    const QImage thumb = ImageQLXZephro::drawImageIntoSmallerThumb(frame);
    EXPECT_EQ(thumb.size(), QSize(128, 72));
    EXPECT_EQ(thumb.pixelColor(64, 36), QColor(0, 0, 255));
    EXPECT_TRUE(ImageQLXZephro::drawImageIntoSmallerThumb(QImage()).isNull());

    const QImage faded = ImageQLXZephro::imageWithAlpha(frame, 0.5f, 2);
    EXPECT_EQ(faded.size(), frame.size());
    EXPECT_NEAR(faded.pixelColor(10, 10).alphaF(), 0.5, 0.01);

    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    ImageQLXZephro::setFlippedAffineTransform(painter, 100, [&painter] {
        painter.fillRect(QRectF(0, 0, 100, 10), Qt::black); // the bottom ten rows of the canvas
    });
    painter.fillRect(QRectF(0, 0, 1, 1), Qt::green); // the transform is gone again
    painter.end();
    EXPECT_EQ(canvas.pixelColor(50, 95), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(50, 5), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::green));
}

TEST(ColorQLXModernAdditions, JsonFormSimilarityAndSafeAccess)
{
    const QVariantMap json = ColorQLXModernAdditions::qlxJSONRepresentation(QColor::fromRgbF(1, 0.5f, 0, 1));
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("r")).toDouble(), 1.0);
    EXPECT_NEAR(json.value(QStringLiteral("g")).toDouble(), 0.5, 1e-4);
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("a")).toDouble(), 1.0);
    EXPECT_THROW(ColorQLXModernAdditions::qlxJSONRepresentation(QColor()), plat::Exception);

    const std::optional<QColor> red = ColorQLXModernAdditions::qlxColourFromJSONRepresentation(
        {{QStringLiteral("r"), 1}, {QStringLiteral("g"), 0}, {QStringLiteral("b"), 0}});
    ASSERT_TRUE(red);
    EXPECT_EQ(red->red(), 255);
    EXPECT_EQ(red->alpha(), 0);

    const QColor base = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1);
    EXPECT_TRUE(ColorQLXModernAdditions::qlxIsColourVerySimilarTo(base, QColor::fromRgbF(0.51f, 0.5f, 0.5f, 1)));
    EXPECT_FALSE(ColorQLXModernAdditions::qlxIsColourVerySimilarTo(base, QColor::fromRgbF(0.52f, 0.5f, 0.5f, 1)));
    EXPECT_FALSE(ColorQLXModernAdditions::qlxIsColourVerySimilarTo(base, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.9f)));

    EXPECT_FALSE(ColorQLXModernAdditions::qlxSafeRGBComponentAccessibleColor(QColor()));
    const std::optional<QColor> converted = ColorQLXModernAdditions::qlxSafeRGBComponentAccessibleColor(
        QColor::fromHsv(0, 255, 255));
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->spec(), QColor::Rgb);
    EXPECT_EQ(converted->red(), 255);
}

TEST(NSOpenPanelUtils, CancelCallsNothingAndOkHandsTheFolderOn)
{
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    const auto run = [&start](bool confirm) {
        QFileDialog panel;
        panel.setOption(QFileDialog::DontUseNativeDialog);
        QUrl chosen;
        int calls = 0;
        QTimer::singleShot(100, &panel, [&panel, confirm] {
            if (confirm)
                QMetaObject::invokeMethod(&panel, "accept");
            else
                panel.reject();
        });
        NSOpenPanelUtils::chooseDestinationFolder(&panel, start.path(), QStringLiteral("Choose"), false,
                                                  [&](const QUrl &folder) {
                                                      chosen = folder;
                                                      ++calls;
                                                  });
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("Choose"));
        EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(panel.testOption(QFileDialog::ReadOnly));
        return std::pair {calls, chosen};
    };
    EXPECT_EQ(run(false).first, 0);
    const auto [calls, chosen] = run(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(QDir(chosen.toLocalFile()).canonicalPath(), QDir(start.path()).canonicalPath());
}

TEST(ApplicationModernRelaunch, AFailedLaunchIsLoggedAndTheApplicationStays)
{
    ModernLogCapture log;
    bool quitRequested = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitRequested] { quitRequested = true; });
    EXPECT_FALSE(ApplicationModernRelaunch::relaunchExecutable(QStringLiteral("/nonexistent/vortiq-kelvane"), {}));
    vktest::spinEventLoop(50);
    EXPECT_FALSE(quitRequested);
    EXPECT_EQ(log.count(QStringLiteral("Launching: file:///nonexistent/vortiq-kelvane")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Couldn't relaunch: ")), 1);
}

namespace {

class ProviderWithText : public AboutBoxInfo
{
public:
    std::optional<AttributedText> text;
    std::optional<AttributedText> aboutBoxInfoString() override { return text; }
};

} // namespace

TEST(AboutBoxWindowController, StandardTextProviderTextAndTheWindow)
{
    auto provider = std::make_shared<ProviderWithText>();
    AboutBoxWindowController about(provider);
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(about.dateOfBuild().contains(year));
    const AttributedText standard = about.standardMutableAboutInfo();
    EXPECT_TRUE(standard.string().startsWith(QStringLiteral("Version: ")));
    EXPECT_TRUE(standard.string().endsWith(QStringLiteral("\r\n") + about.dateOfBuild()));
    ASSERT_EQ(standard.runs().size(), 1);
    EXPECT_TRUE(standard.runs().front().attributes.isEmpty());

    const AttributedText general = about.generalInfo();
    EXPECT_EQ(general.string(), standard.string());
    EXPECT_EQ(TextAttributes::paragraphStyleOf(general.attributesAt(0)).alignment,
              TextParagraphStyle::Alignment::Center);
    provider->text = AttributedText(QStringLiteral("Licensed to the tester"));
    EXPECT_EQ(about.generalInfo().string(), QStringLiteral("Licensed to the tester"));

    EXPECT_FALSE(about.isWindowLoaded());
    about.showWindow();
    ASSERT_TRUE(about.window());
    EXPECT_EQ(about.window()->objectName(), AboutBoxWindowController::kWindowName);
    EXPECT_TRUE(about.window()->isVisible());
    EXPECT_TRUE(about.iconView());
    EXPECT_TRUE(vktest::waitUntil([&] { return about.window()->windowOpacity() > 0.99; }, 5000));
}
