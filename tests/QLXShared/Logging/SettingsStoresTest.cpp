// The settings stores and their factory.
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXDefaultsFactory.h"
#include "QLXShared/Source/Logging/Defaults/QLXNonPersistentDefaults.h"
#include "QLXShared/Source/Logging/Defaults/QLXPersistentDefaults.h"
#include "QLXShared/Source/Logging/LoggingState.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace {

TEST(NonPersistentDefaults, RegisteringReplacesValuesAlreadySet)
{
    QLXNonPersistentDefaults store;
    store.setInteger(5, QStringLiteral("level"));
    store.registerDefaults({{QStringLiteral("level"), 1}, {QStringLiteral("other"), QStringLiteral("x")}});
    EXPECT_EQ(store.integerForKey(QStringLiteral("level")), 1);
    EXPECT_EQ(store.dictionaryRepresentation().size(), 2);
}

TEST(NonPersistentDefaults, ReadsNumbersOnlyAndKeeps32BitIntegers)
{
    QLXNonPersistentDefaults store;
    store.setInteger(4294967297LL, QStringLiteral("wide"));
    store.setObject(QStringLiteral("YES"), QStringLiteral("text"));
    store.setObject(QStringLiteral("5"), QStringLiteral("numericText"));
    store.setObject(2.9, QStringLiteral("real"));
    store.setObject(1e12, QStringLiteral("hugeReal"));
    store.setObject(true, QStringLiteral("flag"));

    const struct
    {
        const char *key;
        qint64 integer;
        bool flag;
    } rows[] = {
        {"wide", 1, true},
        {"text", 0, false},
        {"numericText", 0, false},
        {"real", 2, true},
        {"hugeReal", 2147483647, true},
        {"flag", 1, true},
        {"absent", 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(store.integerForKey(QString::fromLatin1(row.key)), row.integer);
        EXPECT_EQ(store.boolForKey(QString::fromLatin1(row.key)), row.flag);
    }
    EXPECT_EQ(store.objectForKey(QStringLiteral("text")).toString(), QStringLiteral("YES"));
    EXPECT_FALSE(store.objectForKey(QStringLiteral("absent")).isValid());
}

TEST(NonPersistentDefaults, ValuesByKindAndRemoval)
{
    using ValueClass = QLXNonPersistentDefaults::ValueClass;
    QLXNonPersistentDefaults store;
    store.setObject(QVariantList {1, 2}, QStringLiteral("list"));
    store.setObject(QDateTime::currentDateTimeUtc(), QStringLiteral("when"));
    EXPECT_TRUE(store.valueForKeyOfType(QStringLiteral("list"), ValueClass::Array).isValid());
    EXPECT_FALSE(store.valueForKeyOfType(QStringLiteral("list"), ValueClass::Dictionary).isValid());
    EXPECT_TRUE(store.valueForKeyOfType(QStringLiteral("when"), ValueClass::Date).isValid());
    EXPECT_FALSE(store.valueForKeyOfType(QStringLiteral("when"), ValueClass::Number).isValid());

    store.setObject(QVariant(), QStringLiteral("list"));
    EXPECT_FALSE(store.dictionaryRepresentation().contains(QStringLiteral("list")));
    EXPECT_EQ(&store.observableObject(), static_cast<plat::Observable *>(&store));
}

TEST(NonPersistentDefaults, ObserversSeeEveryChangeWithOldAndNewValues)
{
    QLXNonPersistentDefaults store;
    std::vector<std::pair<QVariant, QVariant>> changes;
    const plat::ObservationToken token = store.observe(
        QStringLiteral("level"), plat::ObservingOption::New | plat::ObservingOption::Old,
        [&](const plat::KeyValueChange &change) { changes.emplace_back(change.oldValue, change.newValue); });

    store.setInteger(3, QStringLiteral("level"));
    store.setInteger(3, QStringLiteral("level")); // unchanged: no notice
    store.registerDefaults({{QStringLiteral("level"), 1}});
    store.setDict({});

    ASSERT_EQ(changes.size(), 3u);
    EXPECT_FALSE(changes[0].first.isValid());
    EXPECT_EQ(changes[0].second.toInt(), 3);
    EXPECT_EQ(changes[1].first.toInt(), 3);
    EXPECT_EQ(changes[1].second.toInt(), 1);
    EXPECT_EQ(changes[2].first.toInt(), 1);
    EXPECT_FALSE(changes[2].second.isValid());
}

TEST(PersistentDefaults, ValuesSetWinOverRegisteredOnes)
{
    QLXPersistentDefaults store;
    const QString key = QStringLiteral("settingsStoresTest-%1").arg(::getpid());
    store.setInteger(5, key);
    store.registerDefaults({{key, 1}});
    EXPECT_EQ(store.integerForKey(key), 5);
    EXPECT_EQ(&store.observableObject(), static_cast<plat::Observable *>(&plat::UserDefaults::standardUserDefaults()));
    store.setObject(QVariant(), key);
    EXPECT_EQ(store.integerForKey(key), 1);
    plat::ErrorPtr error;
    EXPECT_FALSE(store.setObject(QVariant::fromValue(QPointF(1, 2)), key, &error));
    EXPECT_TRUE(error);
}

TEST(QLXDefaultsFactoryTest, KeepsOneStoreUntilSwitchedAndAnnouncesTheSwitch)
{
    QLXDefaultsFactory::useNonPersistentDefaults();
    const QLXDefaultsPtr first = QLXDefaultsFactory::shared();
    EXPECT_EQ(QLXDefaultsFactory::shared(), first);
    first->setObject(1, QStringLiteral("kept"));

    std::vector<plat::Notification> posted;
    const plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        QLXDefaultsBeingDeallocated, {}, [&](const plat::Notification &n) { posted.push_back(n); });
    QLXDefaultsFactory::useNonPersistentDefaults();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].object().string(), QString::fromLatin1(QLXDefaultsFactory::kNotificationObject));

    const QLXDefaultsPtr second = QLXDefaultsFactory::shared();
    EXPECT_NE(second, first);
    EXPECT_NE(dynamic_cast<QLXNonPersistentDefaults *>(second.get()), nullptr);
    EXPECT_FALSE(second->objectForKey(QStringLiteral("kept")).isValid());

    QLXDefaultsFactory::usePersistentDefaults();
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_NE(dynamic_cast<QLXPersistentDefaults *>(QLXDefaultsFactory::shared().get()), nullptr);
}

// Observers of the switch (logging among them) take logging's lock, which
// is ordered before the factory's: the switch must be announced after the
// factory's lock is released, or a thread that holds logging's lock and
// asks for the store waits forever.
TEST(QLXDefaultsFactoryTest, AnnouncesTheSwitchWithoutHoldingItsLock)
{
    std::future<void> otherThread;
    bool otherThreadFinished = false;
    bool asked = false;
    const plat::ObservationToken token = plat::NotificationCenter::defaultCenter().addObserver(
        QLXDefaultsBeingDeallocated, {}, [&](const plat::Notification &) {
            if (asked)
                return;
            asked = true;
            otherThread = std::async(std::launch::async, [] {
                std::lock_guard lock(qlx_loggingLock);
                QLXDefaultsFactory::shared();
            });
            otherThreadFinished = otherThread.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        });
    QLXDefaultsFactory::useNonPersistentDefaults();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(otherThreadFinished);
    otherThread.wait();
}

} // namespace
