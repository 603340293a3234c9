// Notices of capture devices coming and going: cameras through the
// recorded-camera seam (a notifier listing what the test says is plugged
// in), and sources loaded into and unloaded from the test PulseAudio
// server, noticed through the server's subscription. Every notice arrives
// on the main queue with the device as its object.
#include "Platform/Capture/CaptureDeviceChangeNotifier.h"
#include "Platform/Capture/SyntheticCaptureDevice.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/Platform/Audio/HAL/PulseTestModules.h"
#include "tests/Platform/Capture/RecordedCameraSupport.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using namespace plat;

namespace {

struct DeviceNotice
{
    QString name;
    QString uniqueID;
    bool onMainThread = false;
};

// Collects the device notices the default centre posts.
class DeviceNoticeCollector
{
public:
    DeviceNoticeCollector()
    {
        for (const QString &name : {kCaptureDeviceWasConnectedNotification, kCaptureDeviceWasDisconnectedNotification})
            m_tokens.push_back(
                NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification &notice) {
                    const auto device = notice.object().objectAs<CaptureDevice>();
                    std::lock_guard lock(m_mutex);
                    m_notices.push_back(
                        {notice.name(), device ? device->uniqueID() : QString(), DispatchQueue::isMainThread()});
                }));
    }
    ~DeviceNoticeCollector()
    {
        for (ObservationToken &token : m_tokens)
            token.cancel();
    }
    std::vector<DeviceNotice> notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }
    bool has(const QString &name, const QString &uniqueID)
    {
        for (const DeviceNotice &notice : notices())
            if (notice.name == name && notice.uniqueID == uniqueID)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<DeviceNotice> m_notices;
    std::vector<ObservationToken> m_tokens;
};

std::shared_ptr<V4L2CameraDevice> recordedCameraNamed(const QString &uniqueID)
{
    auto script = recordedcamera::yuyvScript(64, 48);
    return V4L2CameraDevice::makeWithOpener(
        uniqueID, [script](ErrorPtr *) { return std::make_unique<recordedcamera::RecordedCamera>(script); });
}

} // namespace

TEST(CaptureDeviceChanges, RecordedCamerasPluggedInAndOutAreAnnouncedOnTheMainQueue)
{
    auto first = recordedCameraNamed(QStringLiteral("usb-Recorded_First-video-index0"));
    auto second = recordedCameraNamed(QStringLiteral("usb-Recorded_Second-video-index0"));
    ASSERT_TRUE(first && second);
    std::mutex pluggedMutex;
    std::vector<CaptureDevicePtr> plugged {first};
    CaptureDeviceChangeNotifier notifier([&] {
        std::lock_guard lock(pluggedMutex);
        return plugged;
    });
    DeviceNoticeCollector collector;
    notifier.startWatching();
    notifier.waitForPendingChanges();
    vktest::spinEventLoop(50);
    EXPECT_TRUE(collector.notices().empty()) << "what was there at the start is not announced";

    {
        std::lock_guard lock(pluggedMutex);
        plugged.push_back(second);
    }
    notifier.devicesMayHaveChanged();
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return collector.has(kCaptureDeviceWasConnectedNotification, second->uniqueID()); }, 5000));
    {
        std::lock_guard lock(pluggedMutex);
        plugged.erase(plugged.begin()); // the first one pulled out
    }
    notifier.devicesMayHaveChanged();
    notifier.devicesMayHaveChanged(); // nothing more changed: no second notice
    ASSERT_TRUE(vktest::waitUntil(
        [&] { return collector.has(kCaptureDeviceWasDisconnectedNotification, first->uniqueID()); }, 5000));
    notifier.waitForPendingChanges();
    vktest::spinEventLoop(50);
    const std::vector<DeviceNotice> notices = collector.notices();
    ASSERT_EQ(notices.size(), 2u);
    for (const DeviceNotice &notice : notices)
        EXPECT_TRUE(notice.onMainThread) << notice.name.toStdString();

    // A camera plugged in again is a new device object under the same
    // identifier: it is announced as gone and come.
    auto secondAgain = recordedCameraNamed(second->uniqueID());
    {
        std::lock_guard lock(pluggedMutex);
        plugged = {secondAgain};
    }
    notifier.devicesMayHaveChanged();
    notifier.waitForPendingChanges();
    ASSERT_TRUE(vktest::waitUntil([&] { return collector.notices().size() == 4u; }, 5000));
    EXPECT_EQ(collector.notices()[2].name, kCaptureDeviceWasDisconnectedNotification);
    EXPECT_EQ(collector.notices()[3].name, kCaptureDeviceWasConnectedNotification);

    notifier.stopWatching();
    EXPECT_FALSE(notifier.isWatching());
}

TEST(CaptureDeviceChangesPulse, SourcesLoadedAndUnloadedAreAnnounced)
{
    VK_REQUIRE_PULSE();
    CaptureDeviceChangeNotifier notifier([] { return CaptureDevice::devices(); });
    DeviceNoticeCollector collector;
    notifier.startWatching();
    notifier.waitForPendingChanges();
    const QString name = pulsetest::uniqueName(QStringLiteral("capture_change_source"));
    pulsetest::ScopedModule module({QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name});
    ASSERT_TRUE(module.isLoaded());
    // Noticed by the server's subscription alone: nobody asks the notifier.
    ASSERT_TRUE(vktest::waitUntil([&] { return collector.has(kCaptureDeviceWasConnectedNotification, name); }, 10000))
        << "the new source is announced";
    EXPECT_FALSE(collector.has(kCaptureDeviceWasDisconnectedNotification, name));
    module.unload();
    ASSERT_TRUE(
        vktest::waitUntil([&] { return collector.has(kCaptureDeviceWasDisconnectedNotification, name); }, 10000))
        << "the source unloaded is announced";
    for (const DeviceNotice &notice : collector.notices())
        EXPECT_TRUE(notice.onMainThread);
    notifier.stopWatching();
}

namespace {

// Run at exit after every static object made since it was registered was
// destroyed: lists the devices as the process's notifier may at that moment
// on its own queue, which nothing stops at exit.
void deviceChangeListingAfterStaticsEnded()
{
    const std::vector<CaptureDevicePtr> devices = CaptureDevice::devices();
    const bool found = std::any_of(devices.begin(), devices.end(), [](const CaptureDevicePtr &device) {
        return device && device->uniqueID() == QStringLiteral("exit.listing.camera");
    });
    std::fflush(stdout);
    std::_Exit(found ? 0 : 3);
}

} // namespace

// A listing while the process exits finds the device registries whole: the
// process's notifier lists on a queue of its own, which may be running when
// main() returns and static objects are destroyed.
TEST(CaptureDeviceChangesAtExit, AListingWhileTheProcessExitsFindsTheRegistriesWhole)
{
    if (qEnvironmentVariableIsSet("VK_CAPTURE_EXIT_LISTING_CHILD")) {
        // Registered before the registries are first used: it runs after
        // they would be destroyed.
        std::atexit(deviceChangeListingAfterStaticsEnded);
        SyntheticCaptureDevice::registerDevice(SyntheticCaptureDevice::patternCamera(
            QStringLiteral("exit.listing.camera"), QSize(64, 48), 30, SyntheticCaptureDevice::Pacing::Scripted));
        EXPECT_FALSE(CaptureDevice::devices().empty());
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VK_CAPTURE_EXIT_LISTING_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CaptureDeviceChangesAtExit.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string errors = child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(child.exitCode(), 0) << errors;
    EXPECT_TRUE(QString::fromUtf8(child.readAllStandardOutput()).contains(QStringLiteral("[  PASSED  ] 1 test")));
}
