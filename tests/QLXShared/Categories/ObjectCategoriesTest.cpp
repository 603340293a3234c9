// Change announcements, observing several key paths, mementos, and the small
// object and run-loop helpers.
#include "QLXShared/Source/Categories/Momento.h"
#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/Categories/ObjectMomento.h"
#include "QLXShared/Source/Categories/ObjectObservation.h"
#include "QLXShared/Source/Categories/RunLoopAdditions.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A model object whose counter can change behind its property (as a value
// computed from other state does).
class Counter : public plat::Observable
{
public:
    int count() const { return m_count; }
    QString name() const { return m_name; }
    void bumpSilently() { ++m_count; }
    void renameSilently(const QString &name) { m_name = name; }

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add("count", &Counter::count);
            t.add("name", &Counter::name);
            return t;
        }();
        return &table;
    }

private:
    int m_count = 0;
    QString m_name;
};

struct Notice
{
    QString keyPath;
    QVariant newValue;
    bool onMainThread;
};

plat::KeyValueObserver recordInto(std::vector<Notice> &notices)
{
    return [&notices](const plat::KeyValueChange &change) {
        notices.push_back({change.keyPath, change.newValue, plat::DispatchQueue::isMainThread()});
    };
}

class Settings : public Momento
{
public:
    int volume = 0;
    QString device;
    bool failWhileStoring = false;

    void storeMomento(plat::KeyedArchiver &coder) override
    {
        coder.encodeInt32(volume, QStringLiteral("volume"));
        if (failWhileStoring)
            throw std::runtime_error("store failed");
        coder.encodeString(device, QStringLiteral("device"));
    }
    void restoreMomento(plat::KeyedUnarchiver &coder) override
    {
        volume = coder.decodeInt32(QStringLiteral("volume"));
        device = coder.decodeString(QStringLiteral("device"));
    }
};

class NotAMomento
{
public:
    virtual ~NotAMomento() = default;
};

struct Plain
{
    int x = 0;
};

class Described
{
public:
    QString description() const { return QStringLiteral("described"); }
};

} // namespace

TEST(ObjectAdditions, ChangedValueForKeyTellsObserversTheNewValue)
{
    Counter counter;
    std::vector<Notice> notices;
    plat::ObservationToken token = counter.observe(QStringLiteral("count"), plat::ObservingOption::New,
                                                   recordInto(notices));
    counter.bumpSilently();
    ObjectAdditions::changedValueForKey(counter, QStringLiteral("count"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].newValue.toInt(), 1);
}

TEST(ObjectAdditions, WillAndDidChangeForSeveralKeysInOrder)
{
    Counter counter;
    std::vector<Notice> notices;
    ObjectObservation::addObserver(counter, &notices, {QStringLiteral("count"), QStringLiteral("name")},
                                   plat::ObservingOption::New, recordInto(notices));
    ObjectAdditions::willChangeValueForKeys(counter, {QStringLiteral("name"), QStringLiteral("count")});
    counter.bumpSilently();
    counter.renameSilently(QStringLiteral("renamed"));
    ObjectAdditions::didChangeValueForKeys(counter, {QStringLiteral("name"), QStringLiteral("count")});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].keyPath, QStringLiteral("name"));
    EXPECT_EQ(notices[0].newValue.toString(), QStringLiteral("renamed"));
    EXPECT_EQ(notices[1].keyPath, QStringLiteral("count"));
    EXPECT_EQ(notices[1].newValue.toInt(), 1);
    ObjectObservation::removeObserver(counter, &notices, {QStringLiteral("count"), QStringLiteral("name")});
}

TEST(ObjectAdditions, ChangedValueOnMainThreadArrivesThere)
{
    auto counter = std::make_shared<Counter>();
    std::vector<Notice> notices;
    plat::ObservationToken token = counter->observe(QStringLiteral("count"), plat::ObservingOption::New,
                                                    recordInto(notices));
    std::thread worker([counter] {
        counter->bumpSilently();
        ObjectAdditions::changedValueForKeyOnMainThread(counter, QStringLiteral("count"));
    });
    worker.join();
    EXPECT_TRUE(notices.empty()); // queued, not yet delivered
    ASSERT_TRUE(vktest::waitUntil([&notices] { return !notices.empty(); }));
    EXPECT_TRUE(notices[0].onMainThread);
    EXPECT_EQ(notices[0].newValue.toInt(), 1);
}

TEST(ObjectObservation, RemovingEndsEveryKeyPathAndToleratesUnobservedOnes)
{
    Counter counter;
    std::vector<Notice> notices;
    int observerTag = 0;
    ObjectObservation::addObserver(counter, &observerTag, {QStringLiteral("count"), QStringLiteral("name")},
                                   plat::ObservingOption::New, recordInto(notices));
    ObjectAdditions::changedValueForKey(counter, QStringLiteral("count"));
    ObjectAdditions::changedValueForKey(counter, QStringLiteral("name"));
    EXPECT_EQ(notices.size(), 2u);

    ObjectObservation::removeObserver(
        counter, &observerTag, {QStringLiteral("never.observed"), QStringLiteral("count"), QStringLiteral("name")});
    ObjectAdditions::changedValueForKey(counter, QStringLiteral("count"));
    ObjectAdditions::changedValueForKey(counter, QStringLiteral("name"));
    EXPECT_EQ(notices.size(), 2u);
}

TEST(ObjectMomento, RoundTripThroughAKeyedArchive)
{
    Settings original;
    original.volume = 7;
    original.device = QStringLiteral("USB Microphone");
    plat::ErrorPtr error;
    const QByteArray memento = ObjectMomento::createMomentoData(original, &error);
    ASSERT_FALSE(memento.isEmpty()) << (error ? error->description().toStdString() : "");

    Settings restored;
    ASSERT_TRUE(ObjectMomento::restoreMomentoFromData(restored, memento, &error));
    EXPECT_EQ(restored.volume, 7);
    EXPECT_EQ(restored.device, QStringLiteral("USB Microphone"));

    EXPECT_FALSE(ObjectMomento::restoreMomentoFromData(restored, QByteArray("not an archive"), &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(restored.volume, 7); // untouched
}

TEST(ObjectMomento, ObjectsThatAreNoMomentoRaise)
{
    NotAMomento other;
    try {
        ObjectMomento::createMomentoData(other);
        FAIL() << "expected the Momento exception";
    } catch (const plat::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("Momento"));
        EXPECT_TRUE(e.reason().contains(QStringLiteral("NotAMomento"))) << e.reason().toStdString();
        EXPECT_TRUE(e.reason().endsWith(QStringLiteral(" does not conform to Momento protocol")));
    }
    Plain plain;
    EXPECT_THROW(ObjectMomento::restoreMomentoFromData(plain, QByteArray()), plat::Exception);

    // A failure inside storeMomento passes on to the caller.
    Settings failing;
    failing.failWhileStoring = true;
    EXPECT_THROW(ObjectMomento::createMomentoData(failing), std::runtime_error);
}

TEST(ObjectAdditions, FirstObjectFromPossibleArray)
{
    using ObjectAdditions::firstObjectFromPossibleArray;
    EXPECT_FALSE(firstObjectFromPossibleArray(QVariantList {}).isValid());
    EXPECT_EQ(firstObjectFromPossibleArray(QVariantList {QStringLiteral("a"), 2}), QVariant(QStringLiteral("a")));
    EXPECT_EQ(firstObjectFromPossibleArray(QStringList {QStringLiteral("x"), QStringLiteral("y")}),
              QVariant(QStringLiteral("x")));
    EXPECT_EQ(firstObjectFromPossibleArray(QVariant::fromValue(QList<int> {9, 8})).toInt(), 9);
    EXPECT_EQ(firstObjectFromPossibleArray(QStringLiteral("text")), QVariant(QStringLiteral("text")));
    EXPECT_EQ(firstObjectFromPossibleArray(42), QVariant(42));
    EXPECT_FALSE(firstObjectFromPossibleArray(QVariant()).isValid());
}

TEST(ObjectAdditions, ReleaseAndCheckReleasedDropsTheReference)
{
    auto shared = std::make_shared<Described>();
    auto other = shared;
    ObjectAdditions::releaseAndCheckReleased(other); // warns: one more reference remains
    EXPECT_FALSE(other);
    EXPECT_EQ(shared.use_count(), 1);

    std::weak_ptr<Plain> watch;
    {
        auto last = std::make_shared<Plain>();
        watch = last;
        ObjectAdditions::releaseAndCheckReleased(last);
        EXPECT_FALSE(last);
    }
    EXPECT_TRUE(watch.expired());
    std::shared_ptr<Plain> empty;
    ObjectAdditions::releaseAndCheckReleased(empty);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(
        ObjectAdditions::detail::describeUntypedObject(typeid(Plain), nullptr).contains(QStringLiteral("Plain")));
}

TEST(RunLoopAdditions, RunsQueuedWorkOfTheCallingThread)
{
    bool delivered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    RunLoopAdditions::runDefaultAndConnectionForMinimalTime();
    EXPECT_TRUE(delivered);

    bool later = false;
    plat::DispatchQueue::main()->async([&later] { later = true; });
    RunLoopAdditions::runDefaultAndConnectionFor(0.05);
    EXPECT_TRUE(later);
    RunLoopAdditions::runDefaultAndConnectionFor(0); // only pending events; returns at once
}
