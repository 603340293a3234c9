// The simple settings view and each advanced tab drawn on the X server and
// compared with the pictures committed under tests/fixtures/presets/views:
// a control that goes missing, moves or changes size shows as a changed
// region. Text that depends on the machine (device names, the user's sounds)
// may change a few pixels, so a picture matches when at most 0.6 % of its
// pixels differ by more than a small amount.
//
// To draw the pictures anew (after a deliberate change of a view), run this
// program under scripts/with-test-services with VK_WRITE_PRESET_PICTURES set
// to the folder to write them into, then look at them before committing.
#include "Presets/Capabilities.h"
#include "Presets/Preset.h"
#include "Presets/Views/AdvancedSettingsViewController.h"
#include "Presets/Views/PresetViewServices.h"
#include "Presets/Views/SimpleViewController.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"

#include "tests/support/VkTest.h"

#include <QtCore/QDir>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

constexpr int kPictureChannelTolerance = 40; // per colour channel
constexpr double kPictureDifferingShare = 0.006;

struct PictureComparison
{
    bool sameSize = false;
    qint64 differing = 0;
    qint64 total = 0;
    QRect region; // bounds of the differing pixels
};

PictureComparison comparePictures(const QImage &shown, const QImage &committed)
{
    PictureComparison result;
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = committed.convertToFormat(QImage::Format_RGB32);
    result.sameSize = a.size() == b.size();
    if (!result.sameSize)
        return result;
    result.total = qint64(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = rowA[x];
            const QRgb pb = rowB[x];
            if (std::abs(qRed(pa) - qRed(pb)) > kPictureChannelTolerance
                || std::abs(qGreen(pa) - qGreen(pb)) > kPictureChannelTolerance
                || std::abs(qBlue(pa) - qBlue(pb)) > kPictureChannelTolerance) {
                ++result.differing;
                result.region |= QRect(x, y, 1, 1);
            }
        }
    }
    return result;
}

// Writes the picture when asked to, else compares it with the committed one.
void expectPicture(QWidget *view, const QString &name)
{
    vktest::spinEventLoop(100);
    const QImage shown = view->grab().toImage();
    ASSERT_FALSE(shown.isNull()) << name.toStdString();
    const QByteArray writeTo = qgetenv("VK_WRITE_PRESET_PICTURES");
    if (!writeTo.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(writeTo));
        ASSERT_TRUE(shown.save(QDir(QString::fromLocal8Bit(writeTo)).filePath(name + QStringLiteral(".png"))));
        return;
    }
    const QImage committed(vktest::fixturePath(QStringLiteral("presets/views/%1.png").arg(name)));
    ASSERT_FALSE(committed.isNull()) << "no committed picture " << name.toStdString();
    const PictureComparison c = comparePictures(shown, committed);
    ASSERT_TRUE(c.sameSize) << name.toStdString() << ": drawn " << shown.width() << " x " << shown.height()
                            << ", committed " << committed.width() << " x " << committed.height();
    EXPECT_LE(double(c.differing), kPictureDifferingShare * double(c.total))
        << name.toStdString() << ": " << c.differing << " of " << c.total << " pixels differ, within (" << c.region.x()
        << ", " << c.region.y() << ", " << c.region.width() << " x " << c.region.height() << ")";
}

class PresetPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whether the window is the active one depends on the other tests
        // on the X server: draw both states alike.
        QPalette palette = QApplication::palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            palette.setColor(QPalette::Inactive, r, palette.color(QPalette::Active, r));
        }
        QApplication::setPalette(palette);
        PresetViewShell &shell = PresetViewShell::shared();
        shell = PresetViewShell {};
        shell.videoSharingServices = [] { return QStringList {QStringLiteral("Mail"), QStringLiteral("Clips")}; };
        Capabilities::sharedCapabilities().setVideoEditingApps(
            {{{QStringLiteral("name"), QStringLiteral("Viewer")},
              {QStringLiteral("location"), QStringLiteral("/usr/share/applications/viewer.desktop")},
              {QStringLiteral("identifier"), QStringLiteral("viewer")}}});
        const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
        const QDateTime now(QDate(2026, 6, 1), QTime(9, 30), zone);
        Preset::setClockForTesting([now] { return now; });
        QDir().mkpath(QStringLiteral("/tmp/vk-preset-pictures/Movies"));
    }
    void TearDown() override
    {
        PresetViewShell::shared() = PresetViewShell {};
        Preset::setClockForTesting(nullptr);
    }

    // A preset whose shown values do not depend on the machine: no camera,
    // no microphone, a fixed folder, fixed clock times.
    static PresetPtr picturePreset()
    {
        const PresetPtr p = Preset::initWithName(QStringLiteral("Pictures"));
        const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
        p->setRecordCamera(false);
        p->setRecordAudioInputDevice(false);
        p->setSelectedCameraIDStack({});
        p->setSelectedAudioInputDeviceIDStack({});
        p->setOutputFileDestination(
            BookmarkablePath::bookmarkablePathFromString(QStringLiteral("/tmp/vk-preset-pictures/Movies")));
        p->setStartRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(10, 0), zone));
        p->setStopRecordingTimeTime(QDateTime(QDate(2000, 1, 1), QTime(11, 0), zone));
        p->setSelectedAreaIsFullscreen(false);
        p->setSelectedArea(QRectF(0, 0, 1280, 720));
        return p;
    }
};

TEST_F(PresetPictures, TheSimpleViewLooksAsCommitted)
{
    VK_REQUIRE_DISPLAY();
    auto controller = std::make_shared<SimpleViewController>();
    controller->setRepresentedObject(QVariant::fromValue(picturePreset()));
    controller->view()->resize(560, 700);
    controller->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->view()));
    expectPicture(controller->view(), QStringLiteral("simple"));
}

TEST_F(PresetPictures, EachAdvancedTabLooksAsCommitted)
{
    VK_REQUIRE_DISPLAY();
    const auto advanced = std::dynamic_pointer_cast<AdvancedSettingsViewController>(makePresetSettingsForMode(1));
    ASSERT_TRUE(advanced);
    advanced->setRepresentedObject(QVariant::fromValue(picturePreset()));
    advanced->view()->resize(640, 760);
    advanced->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(advanced->view()));
    const QStringList names {QStringLiteral("video"),   QStringLiteral("audio"),  QStringLiteral("timer"),
                             QStringLiteral("visuals"), QStringLiteral("output"), QStringLiteral("sharing")};
    ASSERT_EQ(advanced->tabViewItems().size(), std::size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        advanced->selectTab(i);
        SCOPED_TRACE(names[i].toStdString());
        expectPicture(advanced->view(), names[i]);
    }
}

} // namespace
