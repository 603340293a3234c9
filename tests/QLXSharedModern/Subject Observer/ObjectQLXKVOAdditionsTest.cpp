#include "QLXSharedModern/Subject Observer/ObjectQLXKVOAdditions.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/PropertyTable.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

class Device : public plat::Observable
{
public:
    QString route() const { return m_route; }
    void setRoute(const QString &route)
    {
        willChange(QStringLiteral("route"));
        m_route = route;
        didChange(QStringLiteral("route"));
    }

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add(QStringLiteral("route"), &Device::route, &Device::setRoute);
            return t;
        }();
        return &table;
    }

private:
    QString m_route;
};

// Its "canRecordApplicationAudio" is derived from the device's route.
class Preset : public plat::Observable
{
public:
    bool canRecordApplicationAudio() const { return true; }

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add(QStringLiteral("canRecordApplicationAudio"), &Preset::canRecordApplicationAudio);
            return t;
        }();
        return &table;
    }
};

const QString kDerivedKey = QStringLiteral("canRecordApplicationAudio");

// Counts the derived key's announcements and the threads they came on.
struct Announcements
{
    std::atomic<int> prior {0};
    std::atomic<int> after {0};
    std::atomic<int> offMainThread {0};
    plat::ObservationToken token;

    explicit Announcements(plat::Observable &preset)
        : token(preset.observe(kDerivedKey, plat::ObservingOption::New | plat::ObservingOption::Prior,
                               [this](const plat::KeyValueChange &change) {
                                   if (!plat::DispatchQueue::isMainThread())
                                       ++offMainThread;
                                   ++(change.isPrior ? prior : after);
                               }))
    {}
};

TEST(ObjectQLXKVOAdditionsTest, BackgroundChangeAnnouncesOncePairOnTheMainQueue)
{
    auto device = std::make_shared<Device>();
    auto preset = std::make_shared<Preset>();
    Announcements seen(*preset);
    ObjectQLXKVOAdditions::observe(preset, device, QStringLiteral("route"), kDerivedKey);

    std::thread([&] { device->setRoute(QStringLiteral("speakers")); }).join();
    EXPECT_EQ(seen.after.load(), 0); // queued, not announced in place
    ASSERT_TRUE(vktest::waitUntil([&] { return seen.after.load() == 1; }, 5000));
    vktest::spinEventLoop(100);
    EXPECT_EQ(seen.prior.load(), 1);
    EXPECT_EQ(seen.after.load(), 1);
    EXPECT_EQ(seen.offMainThread.load(), 0);
}

TEST(ObjectQLXKVOAdditionsTest, InitialOptionAnnouncesAtRegistration)
{
    auto device = std::make_shared<Device>();
    auto preset = std::make_shared<Preset>();
    Announcements seen(*preset);
    ObjectQLXKVOAdditions::observe(preset, device, QStringLiteral("route"), kDerivedKey,
                                   plat::ObservingOption::New | plat::ObservingOption::Initial);
    ASSERT_TRUE(vktest::waitUntil([&] { return seen.after.load() == 1; }, 5000));
}

TEST(ObjectQLXKVOAdditionsTest, FreedReceiverGetsNothingAndTheTargetGoesOn)
{
    auto device = std::make_shared<Device>();
    auto preset = std::make_shared<Preset>();
    ObjectQLXKVOAdditions::observe(preset, device, QStringLiteral("route"), kDerivedKey);
    std::weak_ptr<Preset> weakPreset = preset;
    preset.reset();
    EXPECT_TRUE(weakPreset.expired()); // the observation does not keep the receiver
    device->setRoute(QStringLiteral("headphones"));
    device->setRoute(QStringLiteral("speakers"));
    vktest::spinEventLoop(100);
    EXPECT_EQ(device->route(), QStringLiteral("speakers"));
}

} // namespace
