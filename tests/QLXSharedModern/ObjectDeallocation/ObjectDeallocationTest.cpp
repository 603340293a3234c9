#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackedObject.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationTrackingSession.h"

#include "Platform/Foundation/Exception.h"
#include "tests/support/VkTest.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

struct SceneItem
{
    QString name;
    QString description() const { return QStringLiteral("<SceneItem %1>").arg(name); }
};

struct PlainThing
{
    int value = 0;
};

class ObjectDeallocationTest : public ::testing::Test
{
protected:
    void TearDown() override { ObjectDeallocationManager::instance()->destroyAllSessions(); }
};

// The first test of the program: its session is the first of the run.
TEST_F(ObjectDeallocationTest, SessionDescriptionCountsAliveAndTrackedObjects)
{
    auto manager = ObjectDeallocationManager::instance();
    // Sessions are numbered from 1 in the order they are made.
    const auto earlier = manager->createNewUnregisteredSession();
    auto session = manager->createNewUnregisteredSession();
    EXPECT_GE(earlier->sessionID(), 1);
    EXPECT_EQ(session->sessionID(), earlier->sessionID() + 1);
    auto kept = std::make_shared<SceneItem>(SceneItem {QStringLiteral("kept")});
    {
        auto first = std::make_shared<SceneItem>(SceneItem {QStringLiteral("first")});
        auto second = std::make_shared<PlainThing>();
        EXPECT_TRUE(session->trackObject(first));
        EXPECT_TRUE(session->trackObject(kept));
        EXPECT_TRUE(session->trackObject(second));
    }
    EXPECT_EQ(session->trackedObjectCount(), 3);
    EXPECT_EQ(session->aliveObjectCount(), 1);
    EXPECT_TRUE(session->description().endsWith(QStringLiteral(", Alive: 1/3>")))
        << session->description().toStdString();
    EXPECT_TRUE(session->description().contains(QStringLiteral("self.sessionID=%1").arg(session->sessionID())));
    EXPECT_EQ(session->reportObjectState(), QStringLiteral("There are 1 alive objects - <SceneItem kept>"));
}

TEST_F(ObjectDeallocationTest, TrackingTwiceAndNullAreRefused)
{
    auto item = std::make_shared<SceneItem>();
    EXPECT_TRUE(ObjectDeallocationManager::trackObject(item));
    EXPECT_FALSE(ObjectDeallocationManager::trackObject(item));
    EXPECT_FALSE(ObjectDeallocationManager::trackObject(std::shared_ptr<SceneItem>()));
    auto session = ObjectDeallocationManager::instance()->currentSession();
    EXPECT_EQ(session->trackedObjectCount(), 1);
    session->untrackObject(item);
    EXPECT_EQ(session->trackedObjectCount(), 0);
    EXPECT_TRUE(session->trackObject(item));
}

TEST_F(ObjectDeallocationTest, ReportIsEmptyWithoutAliveObjects)
{
    auto session = ObjectDeallocationManager::instance()->createNewUnregisteredSession();
    EXPECT_EQ(session->reportObjectState(), QString());
    auto plain = std::make_shared<PlainThing>();
    session->trackObject(plain);
    // An object without a description of its own shows its class and address.
    const QString report = session->reportObjectState();
    EXPECT_TRUE(report.startsWith(QStringLiteral("There are 1 alive objects - <"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("PlainThing: 0x"))) << report.toStdString();
    plain.reset();
    EXPECT_EQ(session->reportObjectState(), QString());
}

TEST_F(ObjectDeallocationTest, SessionEndsAtTheTickAfterItsLastObjectWent)
{
    auto manager = ObjectDeallocationManager::instance();
    auto item = std::make_shared<SceneItem>();
    ASSERT_TRUE(ObjectDeallocationManager::trackObject(item));
    std::weak_ptr<ObjectDeallocationTrackingSession> first = manager->currentSession();
    const int firstID = first.lock()->sessionID();
    first.lock()->setReportingInterval(0.05f);
    const int sessionsBefore = manager->sessionCount();

    vktest::spinEventLoop(200);
    EXPECT_EQ(manager->sessionCount(), sessionsBefore); // an object is alive: it goes on

    item.reset();
    ASSERT_TRUE(vktest::waitUntil([&] { return manager->sessionCount() == sessionsBefore - 1; }, 5000));
    ASSERT_TRUE(vktest::waitUntil([&] { return first.expired(); }, 5000)); // the timer let it go
    auto next = std::make_shared<SceneItem>();
    ASSERT_TRUE(ObjectDeallocationManager::trackObject(next));
    EXPECT_GT(manager->currentSession()->sessionID(), firstID);
}

// A death test's error stream without the given text.
class ErrorStreamLacks : public ::testing::MatcherInterface<const std::string &>
{
public:
    explicit ErrorStreamLacks(std::string text)
        : m_text(std::move(text))
    {}
    bool MatchAndExplain(const std::string &stream, ::testing::MatchResultListener *) const override
    {
        return stream.find(m_text) == std::string::npos;
    }
    void DescribeTo(std::ostream *os) const override { *os << "has no \"" << m_text << "\""; }

private:
    std::string m_text;
};

// The application object goes while a session still tracks a live object.
// The session's timer ticks through the main queue, which has no loop left:
// the session ends with the application, instead of its timer firing on until
// the process exits, each firing failing with DispatchNoApplication on the
// error stream.
// In a child process started afresh (its dispatch threads are its own), whose
// application object the case ends in place: that process never returns to
// the test main.
TEST_F(ObjectDeallocationTest, ASessionStillTrackingWhenTheApplicationGoesEndsWithIt)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto manager = ObjectDeallocationManager::instance();
            auto item = std::make_shared<SceneItem>();
            bool ok = ObjectDeallocationManager::trackObject(item);
            std::weak_ptr<ObjectDeallocationTrackingSession> session = manager->currentSession();
            const int sessions = manager->sessionCount();
            session.lock()->setReportingInterval(0.05f);
            // While the application runs, the ticks find the object alive.
            vktest::spinEventLoop(150);
            ok = ok && !session.expired() && session.lock()->reporter() && manager->sessionCount() == sessions;
            QCoreApplication::instance()->~QCoreApplication();
            // No event loop without it: plain waiting.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!session.expired() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ok = ok && session.expired();
            ok = ok && manager->sessionCount() == sessions - 1;
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        ::testing::Matcher<const std::string &>(new ErrorStreamLacks("DispatchNoApplication")));
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(ObjectDeallocationTest, CleanUpWorksOnceAndNullReporterIsRefused)
{
    auto manager = ObjectDeallocationManager::instance();
    auto session = manager->createNewSession();
    const int count = manager->sessionCount();
    session->cleanUp();
    EXPECT_EQ(manager->sessionCount(), count - 1);
    EXPECT_FALSE(session->reporter());
    session->cleanUp();
    EXPECT_EQ(manager->sessionCount(), count - 1);
    EXPECT_NE(manager->currentSession(), session);

    try {
        ObjectDeallocationTrackingSession::trackingSessionWithReporter(nullptr);
        FAIL() << "no exception";
    } catch (const plat::Exception &exception) {
        EXPECT_EQ(exception.name(), QStringLiteral("BadArg"));
        EXPECT_EQ(exception.reason(), QStringLiteral("Can't pass nil for reporter"));
    }
}

TEST_F(ObjectDeallocationTest, RecordsCompareByObject)
{
    auto item = std::make_shared<SceneItem>();
    auto other = std::make_shared<SceneItem>();
    auto session = ObjectDeallocationManager::instance()->createNewUnregisteredSession();
    auto a = ObjectDeallocationTrackedObject::trackedObjectForSession(session, item);
    auto b = ObjectDeallocationTrackedObject::trackedObjectForSession(session, item);
    auto c = ObjectDeallocationTrackedObject::trackedObjectForSession(session, other);
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*c));
    item.reset();
    other.reset();
    EXPECT_TRUE(a->isEqual(*c)); // both objects gone
    EXPECT_EQ(a->hash(), 0u);
    EXPECT_EQ(a->description(), QStringLiteral("<ObjectDeallocationTrackedObject: self.object=(null)>"));
}

} // namespace
