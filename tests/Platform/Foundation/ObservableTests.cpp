#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/PropertyTable.h"
#include "Platform/Foundation/ChangeScope.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using plat::ErrorPtr;
using plat::KeyValueChange;
using plat::Observable;
using plat::ObservablePtr;
using plat::ObservationToken;
using plat::ObservingOption;
using plat::ObservingOptions;
using plat::PropertyTable;

namespace {

const ObservingOptions kOldNew = ObservingOption::Old | ObservingOption::New;

class Address : public Observable
{
public:
    explicit Address(QString city = {})
        : m_city(std::move(city))
    {}

    QString city() const { return m_city; }
    void setCity(const QString &city)
    {
        willChange("city");
        m_city = city;
        didChange("city");
    }

protected:
    const PropertyTable *propertyTable() const override
    {
        static const PropertyTable table = [] {
            PropertyTable t;
            t.add("city", &Address::city, &Address::setCity);
            return t;
        }();
        return &table;
    }

private:
    QString m_city;
};

class Person : public Observable
{
public:
    QString name() const { return m_name; }
    void setName(const QString &name) // announces its own change
    {
        willChange("name");
        m_name = name;
        didChange("name");
    }
    int age() const { return m_age; }
    void setAge(int age) { m_age = age; } // announced only through setValueForKey
    QString summary() const { return QStringLiteral("%1 (%2)").arg(m_name).arg(m_age); }
    std::shared_ptr<Address> address() const { return m_address; }
    void setAddress(std::shared_ptr<Address> address)
    {
        willChange("address");
        m_address = std::move(address);
        didChange("address");
    }
    QString location() const { return m_address ? m_address->city() : QStringLiteral("nowhere"); }
    double score() const { return m_score; }
    void setScore(double score) { m_score = score; }

    static const PropertyTable *staticPropertyTable()
    {
        static const PropertyTable table = [] {
            PropertyTable t;
            t.add("name", &Person::name, &Person::setName)
                .add("age", &Person::age, &Person::setAge)
                .add("summary", &Person::summary)
                .add("address", &Person::address, &Person::setAddress)
                .add("location", &Person::location)
                .add("score", &Person::score, &Person::setScore)
                .add<Person>(
                    "extras", [](const Person &p) { return QVariant(p.m_extras); },
                    [](Person &p, const QVariant &v) { p.m_extras = v.toMap(); })
                .dependsOn("summary", {"name", "age"})
                .dependsOn("location", {"address.city"})
                .validator<Person>("score", [](const Person &p, QVariant &value, ErrorPtr *error) {
                    if (!value.isValid()) {
                        value = p.score(); // an empty field keeps the current score
                        return true;
                    }
                    if (value.toDouble() < 0) {
                        *error = plat::Error::make("test", 7, "score must not be negative");
                        return false;
                    }
                    value = qMin(value.toDouble(), 100.0);
                    return true;
                });
            return t;
        }();
        return &table;
    }

protected:
    const PropertyTable *propertyTable() const override { return staticPropertyTable(); }

private:
    QString m_name = QStringLiteral("Al");
    int m_age = 0;
    std::shared_ptr<Address> m_address;
    double m_score = 50;
    QVariantMap m_extras {{"colour", "red"}};
};

// A subclass adding a key to its base's table.
class Employee : public Person
{
public:
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

protected:
    const PropertyTable *propertyTable() const override
    {
        static const PropertyTable table = [] {
            PropertyTable t(Person::staticPropertyTable());
            t.add("title", &Employee::title, &Employee::setTitle);
            return t;
        }();
        return &table;
    }

private:
    QString m_title;
};

// Two keys that depend on each other, declared through the virtual.
class Loop : public Observable
{
public:
    int a = 0;
    QStringList keyPathsForValuesAffectingValueForKey(const QString &key) const override
    {
        if (key == "a")
            return {"b"};
        if (key == "b")
            return {"a"};
        return {};
    }

protected:
    const PropertyTable *propertyTable() const override
    {
        static const PropertyTable table = [] {
            PropertyTable t;
            t.add<Loop>(
                "a", [](const Loop &l) { return QVariant(l.a); }, [](Loop &l, const QVariant &v) { l.a = v.toInt(); });
            t.add<Loop>("b", [](const Loop &l) { return QVariant(l.a * 2); });
            return t;
        }();
        return &table;
    }
};

QString text(const QVariant &value)
{
    if (!value.isValid())
        return "nil";
    if (const Observable *object = Observable::observableFromValue(value))
        return object->valueForKey("city").toString();
    return value.toString();
}

QString describe(const KeyValueChange &change)
{
    return (change.isPrior ? QStringLiteral("prior ") : QString()) + "old=" + text(change.oldValue)
           + " new=" + text(change.newValue);
}

struct Recorder
{
    std::mutex mutex;
    std::vector<QString> changes;
    std::vector<KeyValueChange> raw;

    plat::KeyValueObserver observer()
    {
        return [this](const KeyValueChange &change) {
            std::lock_guard lock(mutex);
            changes.push_back(describe(change));
            raw.push_back(change);
        };
    }
    std::vector<QString> take()
    {
        std::lock_guard lock(mutex);
        raw.clear();
        return std::exchange(changes, {});
    }
};

std::vector<QString> observableTexts(std::initializer_list<const char *> list)
{
    std::vector<QString> result;
    for (const char *entry : list)
        result.push_back(QString::fromUtf8(entry));
    return result;
}

} // namespace

TEST(Observable, OptionsDecideWhatIsReported)
{
    struct Case
    {
        ObservingOptions options;
        std::vector<QString> expected; // registration, then setName("Bo") over "Al"
    };
    const std::vector<Case> cases = {
        {ObservingOption::New, observableTexts({"old=nil new=Bo"})},
        {ObservingOption::Old, observableTexts({"old=Al new=nil"})},
        {kOldNew, observableTexts({"old=Al new=Bo"})},
        {ObservingOption::Initial | ObservingOption::New, observableTexts({"old=nil new=Al", "old=nil new=Bo"})},
        {ObservingOption::Initial, observableTexts({"old=nil new=nil", "old=nil new=nil"})},
        {ObservingOption::Prior | kOldNew, observableTexts({"prior old=Al new=nil", "old=Al new=Bo"})},
        {ObservingOption::Prior | ObservingOption::New, observableTexts({"prior old=nil new=nil", "old=nil new=Bo"})},
        {{}, observableTexts({"old=nil new=nil"})},
    };
    for (const Case &c : cases) {
        Person person;
        Recorder recorder;
        auto token = person.observe("name", c.options, recorder.observer());
        person.setName("Bo");
        for (const auto &change : recorder.raw) {
            EXPECT_EQ(change.object, &person);
            EXPECT_EQ(change.keyPath, "name");
        }
        EXPECT_EQ(recorder.take(), c.expected) << "options " << c.options.toInt();
    }
}

TEST(Observable, NestedAnnouncementsNotifyOnce)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("name", kOldNew, recorder.observer());

    person.willChange("name");
    person.setName("B");
    person.setName("C");
    person.didChange("name");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Al new=C"}));

    // setValueForKey announces around a setter that announces itself: still one notification.
    ASSERT_TRUE(person.setValueForKey(QString("D"), "name"));
    EXPECT_EQ(recorder.take(), observableTexts({"old=C new=D"}));

    // A didChange without its willChange notifies nobody.
    person.didChange("name");
    EXPECT_TRUE(recorder.take().empty());
}

// A change scope announces when it ends, also when an exception leaves it:
// the key does not stay announced as changing, so later changes notify.
TEST(Observable, ChangeScopesEndWhenAnExceptionLeavesThem)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("name", kOldNew, recorder.observer());
    try {
        const plat::ChangeScope change(person, QStringLiteral("name"));
        person.setName("B");
        throw std::runtime_error("the edit failed half way");
    } catch (const std::runtime_error &) {}
    EXPECT_EQ(recorder.take(), observableTexts({"old=Al new=B"}));
    person.setName("C");
    EXPECT_EQ(recorder.take(), observableTexts({"old=B new=C"}));
}

// Several keys in one scope: an exception from the edit, or from an observer
// of a later key's willChange, still ends every key already announced.
TEST(Observable, ChangeScopesOfSeveralKeysEndEveryAnnouncedKey)
{
    Person person;
    std::vector<QString> heard;
    auto nameToken = person.observe("name", kOldNew, [&](const KeyValueChange &c) {
        heard.push_back(QStringLiteral("name %1->%2").arg(c.oldValue.toString(), c.newValue.toString()));
    });
    auto ageToken = person.observe("age", kOldNew, [&](const KeyValueChange &c) {
        heard.push_back(QStringLiteral("age %1->%2").arg(c.oldValue.toString(), c.newValue.toString()));
    });
    try {
        const plat::ChangeScopes change(person, {QStringLiteral("name"), QStringLiteral("age")});
        person.setName("B");
        person.setAge(3);
        throw std::runtime_error("the edit failed half way");
    } catch (const std::runtime_error &) {}
    EXPECT_EQ(heard, (std::vector<QString> {"name Al->B", "age 0->3"}));
    heard.clear();
    {
        const plat::ChangeScopes change(person, {QStringLiteral("name"), QStringLiteral("age")},
                                        plat::ChangeScopes::EndOrder::Reversed);
        person.setName("C");
        person.setAge(4);
    }
    EXPECT_EQ(heard, (std::vector<QString> {"age 3->4", "name B->C"}));
    heard.clear();

    // A Prior observer of the second key refuses the change: both keys'
    // announcements still end (later changes of each are heard), and the
    // exception reaches the caller.
    auto refusing = person.observe("age", ObservingOption::Prior, [](const KeyValueChange &c) {
        if (c.isPrior)
            throw std::runtime_error("refused");
    });
    EXPECT_THROW(plat::ChangeScopes(person, {QStringLiteral("name"), QStringLiteral("age")}), std::runtime_error);
    refusing.cancel();
    heard.clear();
    person.setName("D");
    ASSERT_TRUE(person.setValueForKey(5, "age"));
    EXPECT_EQ(heard, (std::vector<QString> {"name C->D", "age 4->5"}));
}

// With a sink installed, a thread's observer calls wait in it with the
// values read at each change; a call whose observation ended meanwhile is
// not made, and without the sink calls are made at once again.
TEST(Observable, AnObserverCallSinkHoldsCallsWithTheValuesOfTheirChange)
{
    static std::vector<std::function<void()>> held;
    held.clear();
    Person person;
    Recorder kept;
    Recorder ended;
    auto keptToken = person.observe("name", kOldNew, kept.observer());
    auto endedToken = person.observe("name", kOldNew, ended.observer());
    const auto previous = Observable::setObserverCallSink(
        [](std::function<void()> call) { held.push_back(std::move(call)); });
    EXPECT_EQ(previous, nullptr);
    person.setName("B");
    person.setName("C");
    EXPECT_TRUE(kept.take().empty());
    EXPECT_EQ(held.size(), 4u);
    endedToken.cancel();
    EXPECT_NE(Observable::setObserverCallSink(previous), nullptr);
    for (const auto &call : std::exchange(held, {}))
        call();
    EXPECT_EQ(kept.take(), observableTexts({"old=Al new=B", "old=B new=C"}));
    EXPECT_TRUE(ended.take().empty());
    person.setName("D");
    EXPECT_EQ(kept.take(), observableTexts({"old=C new=D"}));
}

// Changes announced inside one another (of one object or several) tell an
// observation that follows more than one of them once, when the first of
// them to reach it ends (the outer one, or the last to end when they
// overlap), with the value from before all of them and the value after all
// of them; an observation of one of the keys alone is told at its own end.
TEST(Observable, ChangesAnnouncedInsideOneAnotherTellEachObservationOnce)
{
    struct Case
    {
        const char *title;
        std::function<void(Person &)> edit;
        std::vector<QString> summary; // what an observer of "summary" (name and age) hears
        std::vector<QString> name; // what an observer of "name" alone hears
    };
    const Case cases[] = {
        {"nested",
         [](Person &p) {
             p.willChange("age");
             p.setName("Bo");
             p.setAge(7);
             p.didChange("age");
         },
         observableTexts({"old=Al (0) new=Bo (7)"}), observableTexts({"old=Al new=Bo"})},
        {"overlapping, ended as announced",
         [](Person &p) {
             const plat::ChangeScopes change(p, {QStringLiteral("name"), QStringLiteral("age")});
             p.setName("Bo");
             p.setAge(7);
         },
         observableTexts({"old=Al (0) new=Bo (7)"}), observableTexts({"old=Al new=Bo"})},
        {"overlapping, ended in reverse",
         [](Person &p) {
             const plat::ChangeScopes change(p, {QStringLiteral("name"), QStringLiteral("age")},
                                             plat::ChangeScopes::EndOrder::Reversed);
             p.setName("Bo");
             p.setAge(7);
         },
         observableTexts({"old=Al (0) new=Bo (7)"}), observableTexts({"old=Al new=Bo"})},
        {"one after the other",
         [](Person &p) {
             p.setName("Bo");
             ASSERT_TRUE(p.setValueForKey(7, "age"));
         },
         observableTexts({"old=Al (0) new=Bo (0)", "old=Bo (0) new=Bo (7)"}), observableTexts({"old=Al new=Bo"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Person person;
        Recorder summary;
        Recorder name;
        Recorder prior;
        auto summaryToken = person.observe("summary", kOldNew, summary.observer());
        auto nameToken = person.observe("name", kOldNew, name.observer());
        auto priorToken = person.observe("summary", ObservingOption::Prior | ObservingOption::New, prior.observer());
        c.edit(person);
        EXPECT_EQ(summary.take(), c.summary);
        EXPECT_EQ(name.take(), c.name);
        // One notice before the change and one after for each told above.
        std::vector<QString> priorExpected;
        for (const QString &told : c.summary)
            priorExpected.insert(priorExpected.end(), {QStringLiteral("prior old=nil new=nil"),
                                                       QStringLiteral("old=nil new=") + told.section("new=", 1)});
        EXPECT_EQ(prior.take(), priorExpected);
        // Nothing is left held: the next change is told at once.
        person.setName("Cy");
        EXPECT_EQ(summary.take(), observableTexts({"old=Bo (7) new=Cy (7)"}));
    }
}

// An observation through a key path told once for a change of its
// intermediate that holds a change of the object it leaves: its links
// still move onto the new object.
TEST(Observable, ANestedChangeOfAReplacedIntermediateKeepsTheLinksRight)
{
    Person person;
    auto first = std::make_shared<Address>("Oslo");
    auto second = std::make_shared<Address>("Rome");
    person.setAddress(first);
    Recorder recorder;
    auto token = person.observe("location", kOldNew, recorder.observer());

    person.willChange("address");
    first->setCity("Bergen");
    person.setAddress(second);
    person.didChange("address");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Oslo new=Rome"}));

    second->setCity("Paris");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Rome new=Paris"}));
    first->setCity("Lima");
    EXPECT_TRUE(recorder.take().empty());

    // The change of the object left behind, still open when the new one
    // is set, tells when it ends.
    auto third = std::make_shared<Address>("Kyiv");
    second->willChange("city");
    person.setAddress(third);
    EXPECT_TRUE(recorder.take().empty());
    second->didChange("city");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Paris new=Kyiv"}));
    second.reset();
    third->setCity("Riga");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Kyiv new=Riga"}));
}

TEST(Observable, SetValueForKeyAnnouncesAndConverts)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("age", kOldNew, recorder.observer());

    ASSERT_TRUE(person.setValueForKey(QString("42"), "age"));
    EXPECT_EQ(person.age(), 42);
    EXPECT_EQ(recorder.take(), observableTexts({"old=0 new=42"}));

    person.setAge(5); // a setter that does not announce tells nobody
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Observable, DependentKeysNotifyWhenTheirSourcesChange)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("summary", kOldNew, recorder.observer());

    person.setName("Bo");
    ASSERT_TRUE(person.setValueForKey(7, "age"));

    EXPECT_EQ(recorder.take(), observableTexts({"old=Al (0) new=Bo (0)", "old=Bo (0) new=Bo (7)"}));
}

TEST(Observable, KeyPathFollowsReplacedIntermediates)
{
    Person person;
    auto first = std::make_shared<Address>("Oslo");
    auto second = std::make_shared<Address>("Rome");
    person.setAddress(first);
    Recorder recorder;
    auto token = person.observe("address.city", kOldNew, recorder.observer());

    first->setCity("Bergen");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Oslo new=Bergen"}));

    person.setAddress(second);
    EXPECT_EQ(recorder.take(), observableTexts({"old=Bergen new=Rome"}));

    first->setCity("Moved away"); // no longer on the path
    EXPECT_TRUE(recorder.take().empty());

    second->setCity("Nice");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Rome new=Nice"}));

    person.setAddress(nullptr);
    EXPECT_EQ(recorder.take(), observableTexts({"old=Nice new=nil"}));
    ErrorPtr error;
    EXPECT_FALSE(person.valueForKeyPath("address.city", &error).isValid());
    EXPECT_EQ(error, nullptr);

    person.setAddress(first);
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=Moved away"}));
}

TEST(Observable, KeyPathKeepsItsLinksWhileTheIntermediateStays)
{
    Person person;
    auto first = std::make_shared<Address>("Oslo");
    person.setAddress(first);
    Recorder recorder;
    auto token = person.observe("address.city", kOldNew, recorder.observer());

    // Announced changes that leave the same object on the path: each later
    // change of the city still arrives once, and only from that object.
    person.setAddress(first);
    first->setCity("Bergen");
    person.setAddress(first);
    EXPECT_EQ(recorder.take(), observableTexts({"old=Oslo new=Oslo", "old=Oslo new=Bergen", "old=Bergen new=Bergen"}));
    first->setCity("Nice");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Bergen new=Nice"}));

    auto second = std::make_shared<Address>("Rome");
    person.setAddress(second);
    recorder.take();
    first->setCity("Moved away");
    EXPECT_TRUE(recorder.take().empty());
    second->setCity("Milan");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Rome new=Milan"}));
}

TEST(Observable, DependencyOnAKeyPath)
{
    Person person;
    auto address = std::make_shared<Address>("Oslo");
    Recorder recorder;
    auto token = person.observe("location", kOldNew, recorder.observer());

    person.setAddress(address);
    address->setCity("Bergen");
    person.setAddress(nullptr);
    address->setCity("Oslo");

    EXPECT_EQ(recorder.take(),
              observableTexts({"old=nowhere new=Oslo", "old=Oslo new=Bergen", "old=Bergen new=nowhere"}));
}

TEST(Observable, DependencyCyclesAreFollowedOnce)
{
    Loop loop;
    Recorder recorder;
    auto token = loop.observe("b", kOldNew, recorder.observer());
    ASSERT_TRUE(loop.setValueForKey(3, "a"));
    EXPECT_EQ(recorder.take(), observableTexts({"old=0 new=6"}));
}

TEST(Observable, DestroyedTokenEndsTheObservation)
{
    Person person;
    Recorder recorder;
    {
        auto token = person.observe("name", ObservingOption::New, recorder.observer());
        person.setName("B");
    }
    person.setName("C");
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=B"}));

    auto token = person.observe("name", ObservingOption::New, recorder.observer());
    token.cancel();
    EXPECT_FALSE(token.isActive());
    person.setName("D");
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Observable, ObservedObjectDyingFirstLeavesAnInactiveToken)
{
    Recorder recorder;
    ObservationToken token;
    ObservationToken throughPath;
    auto address = std::make_shared<Address>("Oslo");
    {
        Person person;
        person.setAddress(address);
        token = person.observe("name", ObservingOption::New, recorder.observer());
        throughPath = person.observe("address.city", ObservingOption::New, recorder.observer());
        EXPECT_TRUE(token.isActive());
    }
    EXPECT_FALSE(token.isActive());
    EXPECT_FALSE(throughPath.isActive());
    address->setCity("Bergen"); // the intermediate outlives the root: nobody is called
    EXPECT_TRUE(recorder.take().empty());
    token.cancel();
    throughPath = ObservationToken();
}

TEST(Observable, IntermediateDyingWhileObserved)
{
    Person person;
    person.setAddress(std::make_shared<Address>("Oslo"));
    Recorder recorder;
    auto token = person.observe("address.city", kOldNew, recorder.observer());
    person.setAddress(std::make_shared<Address>("Rome")); // the old address is destroyed here
    auto current = person.address();
    current->setCity("Nice");
    EXPECT_EQ(recorder.take(), observableTexts({"old=Oslo new=Rome", "old=Rome new=Nice"}));
    EXPECT_TRUE(token.isActive());
}

TEST(Observable, ObserverIdentityRegistrations)
{
    Person person;
    Recorder recorder;
    int observer = 0;
    int otherObserver = 0;
    person.addObserver(&observer, "name", ObservingOption::New, recorder.observer());
    person.addObserver(&observer, "age", ObservingOption::New, recorder.observer());
    person.addObserver(&otherObserver, "name", ObservingOption::New, recorder.observer());

    person.setName("B");
    EXPECT_EQ(recorder.take().size(), 2u);

    person.removeObserver(&observer, "name");
    person.removeObserver(&observer, "never added"); // harmless
    person.setName("C");
    ASSERT_TRUE(person.setValueForKey(3, "age"));
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=C", "old=nil new=3"}));

    person.removeObserver(&observer);
    person.removeObserver(&otherObserver);
    person.setName("D");
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Observable, RemovalDuringDelivery)
{
    Person person;
    std::vector<QString> calls;
    ObservationToken self;
    ObservationToken second;
    self = person.observe("name", ObservingOption::New, [&](const KeyValueChange &) {
        calls.push_back("self");
        self.cancel();
    });
    auto first = person.observe("name", ObservingOption::New, [&](const KeyValueChange &) {
        calls.push_back("first");
        second.cancel();
    });
    second = person.observe("name", ObservingOption::New, [&](const KeyValueChange &) { calls.push_back("second"); });

    person.setName("B");
    person.setName("C");
    EXPECT_EQ(calls, observableTexts({"self", "first", "first"}));
}

TEST(Observable, CallbacksMayObserveAndChangeFromInside)
{
    Person person;
    Recorder recorder;
    std::vector<ObservationToken> added;
    auto token = person.observe("name", ObservingOption::New, [&](const KeyValueChange &change) {
        if (change.newValue.toString() == "B") {
            added.push_back(person.observe("age", ObservingOption::New, recorder.observer()));
            person.setValueForKey(1, "age");
        }
    });
    person.setName("B");
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=1"}));
}

TEST(Observable, KeyValueAccess)
{
    Person person;
    auto address = std::make_shared<Address>("Oslo");
    Person otherPerson;

    struct Case
    {
        const char *title;
        std::function<bool(ErrorPtr *)> operation;
        qint64 errorCode; // 0: succeeds
    };
    const std::vector<Case> cases = {
        {"unknown key", [&](ErrorPtr *e) { return person.valueForKey("nope", e).isValid(); },
         plat::kKeyValueUndefinedKeyError},
        {"unknown key set", [&](ErrorPtr *e) { return person.setValueForKey(1, "nope", e); },
         plat::kKeyValueUndefinedKeyError},
        {"read-only key", [&](ErrorPtr *e) { return person.setValueForKey("x", "summary", e); },
         plat::kKeyValueReadOnlyKeyError},
        {"text that is no number", [&](ErrorPtr *e) { return person.setValueForKey("abc", "age", e); },
         plat::kKeyValueInvalidValueError},
        {"nil for a number", [&](ErrorPtr *e) { return person.setValueForKey(QVariant(), "age", e); },
         plat::kKeyValueInvalidValueError},
        {"object of the wrong class",
         [&](ErrorPtr *e) {
             return person.setValueForKey(QVariant::fromValue(ObservablePtr(std::make_shared<Person>())), "address", e);
         },
         plat::kKeyValueInvalidValueError},
        {"key path through a text", [&](ErrorPtr *e) { return person.valueForKeyPath("name.length", e).isValid(); },
         plat::kKeyValueNotTraversableError},
        {"setting through a nil object",
         [&](ErrorPtr *e) { return otherPerson.setValueForKeyPath("Lyon", "address.city", e); },
         plat::kKeyValueNilIntermediateError},
        {"setting through a text", [&](ErrorPtr *e) { return person.setValueForKeyPath("x", "name.length", e); },
         plat::kKeyValueNotTraversableError},
        {"object of the right class",
         [&](ErrorPtr *e) { return person.setValueForKey(QVariant::fromValue(ObservablePtr(address)), "address", e); },
         0},
        {"setting through a key path",
         [&](ErrorPtr *e) { return person.setValueForKeyPath("Lyon", "address.city", e); }, 0},
        {"nil for a text", [&](ErrorPtr *e) { return person.setValueForKey(QVariant(), "name", e); }, 0},
    };
    for (const Case &c : cases) {
        ErrorPtr error;
        const bool ok = c.operation(&error);
        if (c.errorCode == 0) {
            EXPECT_TRUE(ok) << c.title;
            EXPECT_EQ(error, nullptr) << c.title;
        } else {
            EXPECT_FALSE(ok) << c.title;
            ASSERT_NE(error, nullptr) << c.title;
            EXPECT_EQ(error->domain(), plat::kKeyValueCodingErrorDomain) << c.title;
            EXPECT_EQ(error->code(), c.errorCode) << c.title;
            EXPECT_FALSE(error->localizedDescription().isEmpty()) << c.title;
        }
    }
    EXPECT_EQ(person.age(), 0);
    EXPECT_EQ(person.address(), address);
    EXPECT_EQ(address->city(), "Lyon");
    EXPECT_EQ(person.name(), "");
    EXPECT_EQ(person.valueForKeyPath("address.city").toString(), "Lyon");
    EXPECT_EQ(person.valueForKeyPath("extras.colour").toString(), "red");
    EXPECT_EQ(Observable::observableFromValue(person.valueForKey("address")), address.get());
}

TEST(Observable, FailedConversionAnnouncesNothing)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("age", ObservingOption::Prior | kOldNew, recorder.observer());
    EXPECT_FALSE(person.setValueForKey("abc", "age"));
    EXPECT_TRUE(recorder.take().empty());
}

TEST(Observable, SubclassTablesExtendTheirBase)
{
    Employee employee;
    ASSERT_TRUE(employee.setValueForKey("Engineer", "title"));
    ASSERT_TRUE(employee.setValueForKey("Bo", "name"));
    EXPECT_EQ(employee.valueForKey("title").toString(), "Engineer");
    EXPECT_EQ(employee.valueForKey("summary").toString(), "Bo (0)");
    EXPECT_TRUE(Person::staticPropertyTable()->keys().contains("summary"));
}

TEST(Observable, ValidationHooks)
{
    Person person;
    person.setAddress(std::make_shared<Address>("Oslo"));
    struct Case
    {
        const char *title;
        QString keyPath;
        QVariant proposed;
        bool accepted;
        QVariant result;
    };
    const std::vector<Case> cases = {
        {"in range", "score", 20.0, true, 20.0},
        {"clamped", "score", 150.0, true, 100.0},
        {"refused", "score", -1.0, false, -1.0},
        {"nil keeps the current value", "score", QVariant(), true, 50.0},
        {"key without a validator", "name", QString("x"), true, QString("x")},
        {"through a key path", "address.city", QString("y"), true, QString("y")},
    };
    for (const Case &c : cases) {
        QVariant value = c.proposed;
        ErrorPtr error;
        const bool accepted = person.validateValueForKeyPath(value, c.keyPath, &error);
        EXPECT_EQ(accepted, c.accepted) << c.title;
        EXPECT_EQ(value, c.result) << c.title;
        if (!c.accepted) {
            ASSERT_NE(error, nullptr) << c.title;
            EXPECT_EQ(error->localizedDescription(), "score must not be negative");
        }
    }
    EXPECT_EQ(person.score(), 50.0); // validation does not set
}

TEST(Observable, ObserversRunOnTheChangingThread)
{
    Person person;
    std::thread::id calledOn;
    auto token = person.observe("name", ObservingOption::New,
                                [&](const KeyValueChange &) { calledOn = std::this_thread::get_id(); });
    std::thread::id changedOn;
    std::thread([&] {
        changedOn = std::this_thread::get_id();
        person.setName("T");
    }).join();
    EXPECT_EQ(calledOn, changedOn);
}

TEST(Observable, ConcurrentObservationAndChange)
{
    Person person;
    auto address = std::make_shared<Address>("Oslo");
    person.setAddress(address);
    std::atomic<bool> stop {false};
    std::atomic<int> callsAfterCancel {0};

    std::thread changer([&] {
        int i = 0;
        while (!stop)
            address->setCity(QString::number(++i));
    });
    for (int round = 0; round < 200; ++round) {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        auto token = person.observe("address.city", kOldNew, [&callsAfterCancel, cancelled](const KeyValueChange &) {
            if (*cancelled)
                ++callsAfterCancel;
        });
        std::this_thread::yield();
        token.cancel();
        *cancelled = true;
    }
    stop = true;
    changer.join();
    EXPECT_EQ(callsAfterCancel, 0);
}

// Cancelling must never wait for a callback that is itself waiting for the
// cancelling thread. A hang here would stall the whole suite, so a watchdog
// ends the process with a message instead.
namespace {

class ObservableDeadlockWatchdog
{
public:
    explicit ObservableDeadlockWatchdog(const char *what)
        : m_thread([this, what] {
            std::unique_lock lock(m_mutex);
            if (!m_disarmedChanged.wait_for(lock, std::chrono::seconds(20), [this] { return m_disarmed; })) {
                std::fprintf(stderr, "deadlock: %s did not return within 20 s\n", what);
                std::_Exit(1);
            }
        })
    {}
    ~ObservableDeadlockWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_disarmedChanged.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmedChanged;
    bool m_disarmed = false;
    std::thread m_thread;
};

// Spins without running the event loop (which would serve the main queue).
bool observableSpinUntil(const std::atomic<bool> &flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return flag;
}

} // namespace

TEST(ObservableCancelling, MainThreadCancelDoesNotWaitForACallbackHoppingToTheMainQueue)
{
    Person person;
    std::atomic<bool> entered {false};
    std::atomic<bool> hopped {false};
    std::atomic<bool> finished {false};
    auto token = person.observe("name", ObservingOption::New, [&](const KeyValueChange &) {
        entered = true;
        plat::DispatchQueue::main()->sync([&] { hopped = true; });
        finished = true;
    });
    std::thread changer([&] { person.setName("from a worker"); });
    ASSERT_TRUE(observableSpinUntil(entered));
    {
        ObservableDeadlockWatchdog watchdog("cancelling an observation whose callback waits for the main queue");
        token.cancel();
    }
    EXPECT_FALSE(token.isActive());
    EXPECT_FALSE(hopped); // the main thread never let its queue run meanwhile
    // The callback finishes once the main queue runs again.
    EXPECT_TRUE(vktest::waitUntil([&] { return finished.load(); }));
    changer.join();
    EXPECT_TRUE(hopped);
}

TEST(ObservableCancelling, ObservedObjectGoingInsideASerialQueueDoesNotWaitForACallbackSyncingOntoIt)
{
    auto person = std::make_shared<Person>();
    auto address = std::make_shared<Address>("Oslo");
    person->setAddress(address);
    auto queue = plat::DispatchQueue::createSerial("test.observable.cancelling");
    std::atomic<bool> entered {false};
    std::atomic<bool> finished {false};
    person->addObserver(&entered, "address.city", ObservingOption::New, [&](const KeyValueChange &) {
        entered = true;
        queue->sync([] {});
        finished = true;
    });
    std::thread changer([&] { address->setCity("Bergen"); });
    ASSERT_TRUE(observableSpinUntil(entered));

    auto gone = std::make_shared<std::promise<void>>();
    auto done = gone->get_future();
    // The observed object goes inside a block of the queue the callback waits for.
    queue->async([person = std::move(person), gone]() mutable {
        person.reset();
        gone->set_value();
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "destroying the observed object inside the queue waited for a callback that waits for the queue";
    changer.join();
    EXPECT_TRUE(finished);
}

TEST(ObservableCancelling, CancelStillWaitsForACallbackThatWaitsForAnotherQueue)
{
    Person person;
    auto other = plat::DispatchQueue::createSerial("test.observable.other");
    std::atomic<bool> entered {false};
    std::atomic<bool> release {false};
    std::atomic<bool> finished {false};
    auto token = person.observe("name", ObservingOption::New, [&](const KeyValueChange &) {
        entered = true;
        other->sync([&] {
            while (!release)
                std::this_thread::yield();
        });
        finished = true;
    });
    std::thread changer([&] { person.setName("from a worker"); });
    ASSERT_TRUE(observableSpinUntil(entered));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    token.cancel();
    EXPECT_TRUE(finished); // the callback waited for a queue this thread does not run
    releaser.join();
    changer.join();
}

namespace {

// Hears its own announcements, as model classes that follow their keys do.
class SelfHearing : public Observable
{
public:
    struct Heard
    {
        QString key;
        bool prior;
    };
    std::vector<Heard> heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

protected:
    void announcingChange(const QString &key, bool prior) override
    {
        std::lock_guard lock(m_mutex);
        m_heard.push_back({key, prior});
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Heard> m_heard;
};

} // namespace

TEST(Observable, SubclassesHearTheOutermostPairOfEachThread)
{
    SelfHearing object;
    EXPECT_FALSE(object.isObserved());
    std::atomic<int> notified {0};
    auto token = object.observe("k", ObservingOption::New, [&](const KeyValueChange &) { ++notified; });
    EXPECT_TRUE(object.isObserved());

    // Nested on one thread: heard and notified once.
    object.willChange("k");
    object.willChange("k");
    object.didChange("k");
    object.didChange("k");
    EXPECT_EQ(notified.load(), 1);

    // A pair on another thread while this thread's pair is open is a pair
    // of its own, not a nested one.
    object.willChange("k");
    std::thread([&] {
        object.willChange("k");
        object.didChange("k");
    }).join();
    EXPECT_EQ(notified.load(), 2);
    object.didChange("k");
    EXPECT_EQ(notified.load(), 3);

    const auto heard = object.heard();
    ASSERT_EQ(heard.size(), 6u);
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].key, QStringLiteral("k"));
    EXPECT_TRUE(heard[0].prior);
    EXPECT_FALSE(heard[1].prior);

    token.cancel();
    EXPECT_FALSE(object.isObserved());
}

TEST(Observable, AnAnnouncementLeftOpenByADestroyedObjectIsNotAnotherObjects)
{
    // Objects made one after the other often share an address: the second
    // must not take the first one's open announcement for its own.
    for (int round = 0; round < 8; ++round) {
        {
            auto gone = std::make_unique<Person>();
            gone->willChange("name");
        }
        auto next = std::make_unique<Person>();
        Recorder recorder;
        auto token = next->observe("name", kOldNew, recorder.observer());
        next->setName("Z");
        EXPECT_EQ(recorder.take(), observableTexts({"old=Al new=Z"}));
    }
}

// Changes of many objects inside a batch tell each observation once, when
// the outermost batch ends: every object is then in its final state, the
// observations are told in the order first reached, an observation of a key
// that depends on two changed keys is told once, and one asking for the old
// value has the value from before the batch.
TEST(Observable, ABatchTellsEachObservationOnceWhenEveryObjectIsInItsFinalState)
{
    constexpr int kPeople = 20;
    std::vector<std::unique_ptr<Person>> people;
    for (int i = 0; i < kPeople; ++i)
        people.push_back(std::make_unique<Person>());
    const auto allFinal = [&] {
        return std::all_of(people.begin(), people.end(), [](const auto &p) {
            return p->name().startsWith(QStringLiteral("final")) && p->age() == 7;
        });
    };
    std::vector<QString> told;
    int toldUnfinished = 0;
    std::vector<ObservationToken> tokens;
    for (int i = 0; i < kPeople; ++i) {
        for (const char *key : {"name", "summary"}) {
            tokens.push_back(people[i]->observe(key, ObservingOption::New, [&, i, key](const KeyValueChange &change) {
                told.push_back(
                    QStringLiteral("%1 %2=%3").arg(QString::fromLatin1(key)).arg(i).arg(change.newValue.toString()));
                toldUnfinished += allFinal() ? 0 : 1;
            }));
        }
    }
    Recorder withOld;
    tokens.push_back(people[0]->observe("name", kOldNew, withOld.observer()));

    {
        const Observable::ChangeBatch batch;
        for (int i = 0; i < kPeople; ++i) {
            people[i]->setName(QStringLiteral("first %1").arg(i));
            people[i]->setName(QStringLiteral("final %1").arg(i));
            ASSERT_TRUE(people[i]->setValueForKey(7, "age"));
        }
        {
            const Observable::ChangeBatch inner;
            people[0]->setName("final 0");
        }
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(withOld.take().empty());
    }
    std::vector<QString> expected;
    for (int i = 0; i < kPeople; ++i) {
        expected.push_back(QStringLiteral("name %1=final %1").arg(i));
        expected.push_back(QStringLiteral("summary %1=final %1 (7)").arg(i));
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(toldUnfinished, 0);
    EXPECT_EQ(withOld.take(), observableTexts({"old=Al new=final 0"}));

    // Outside a batch, changes are told at once again.
    told.clear();
    people[1]->setName("final again");
    EXPECT_EQ(told, (std::vector<QString> {"name 1=final again", "summary 1=final again (7)"}));
}

// Batches of different sizes one after another on one thread (a large one,
// a small one, none at all, a large one again), on the main thread and on
// threads that end after theirs: each tells exactly the observations its
// own changes reached, once, with the value it left.
TEST(Observable, BatchesOneAfterAnotherTellOnlyTheirOwnChangesOnEveryThread)
{
    const auto rounds = [] {
        constexpr int kPeople = 300;
        std::vector<std::unique_ptr<Person>> people;
        std::vector<std::vector<QString>> told(kPeople);
        std::vector<ObservationToken> tokens;
        for (int i = 0; i < kPeople; ++i) {
            people.push_back(std::make_unique<Person>());
            tokens.push_back(people[i]->observe("name", ObservingOption::New, [&told, i](const KeyValueChange &c) {
                told[i].push_back(c.newValue.toString());
            }));
        }
        int failures = 0;
        const int sizes[] = {300, 3, 0, 250, 40};
        for (int round = 0; round < int(std::size(sizes)); ++round) {
            for (auto &list : told)
                list.clear();
            {
                const Observable::ChangeBatch batch;
                for (int i = 0; i < sizes[round]; ++i) {
                    people[i]->setName(QStringLiteral("first %1").arg(round));
                    people[i]->setName(QStringLiteral("round %1").arg(round));
                }
            }
            for (int i = 0; i < kPeople; ++i) {
                const std::vector<QString> expected = i < sizes[round]
                                                          ? std::vector<QString> {QStringLiteral("round %1").arg(round)}
                                                          : std::vector<QString> {};
                failures += told[i] == expected ? 0 : 1;
            }
        }
        return failures;
    };
    EXPECT_EQ(rounds(), 0);
    for (int thread = 0; thread < 3; ++thread) {
        int failures = -1;
        std::thread([&] { failures = rounds(); }).join();
        EXPECT_EQ(failures, 0) << "thread " << thread;
    }
    EXPECT_EQ(rounds(), 0);
}

// An observation ended inside the batch is not told; an observer that throws
// at the end leaves the others told and its exception goes to the batch's
// owner, unless the batch ends because another exception leaves it (that
// one goes through, and the others are still told).
TEST(Observable, ABatchTellsTheRestWhenAnObserverThrowsOrAnObservationEnds)
{
    Person a;
    Person b;
    Person c;
    Recorder toldA;
    Recorder toldB;
    Recorder toldC;
    auto tokenA = a.observe("name", ObservingOption::New, toldA.observer());
    auto throwing = b.observe("name", ObservingOption::New,
                              [](const KeyValueChange &) { throw std::runtime_error("observer failed"); });
    auto tokenB = b.observe("name", ObservingOption::New, toldB.observer());
    auto tokenC = c.observe("name", ObservingOption::New, toldC.observer());

    bool observerFailure = false;
    try {
        const Observable::ChangeBatch batch;
        a.setName("A");
        b.setName("B");
        c.setName("C");
        tokenC.cancel();
    } catch (const std::runtime_error &) {
        observerFailure = true;
    }
    EXPECT_TRUE(observerFailure);
    EXPECT_EQ(toldA.take(), observableTexts({"old=nil new=A"}));
    EXPECT_EQ(toldB.take(), observableTexts({"old=nil new=B"}));
    EXPECT_TRUE(toldC.take().empty());

    bool editFailure = false;
    try {
        const Observable::ChangeBatch batch;
        b.setName("B2");
        a.setName("A2");
        throw std::logic_error("the edit failed");
    } catch (const std::logic_error &) {
        editFailure = true;
    }
    EXPECT_TRUE(editFailure);
    EXPECT_EQ(toldB.take(), observableTexts({"old=nil new=B2"}));
    EXPECT_EQ(toldA.take(), observableTexts({"old=nil new=A2"}));
}

// A change still open when its batch ends is told at its own end; calls made
// at a batch's end go to the thread's observer call sink when one is
// installed then.
TEST(Observable, AChangeOpenAcrossTheEndOfItsBatchIsToldAtItsOwnEnd)
{
    Person person;
    Recorder recorder;
    auto token = person.observe("name", ObservingOption::New, recorder.observer());
    auto batch = std::make_unique<Observable::ChangeBatch>();
    person.willChange("name");
    batch.reset();
    EXPECT_TRUE(recorder.take().empty());
    person.didChange("name");
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=Al"}));

    static std::vector<std::function<void()>> held;
    held.clear();
    Observable::ObserverCallSink previous = nullptr;
    {
        const Observable::ChangeBatch sunk;
        person.setName("S");
        previous = Observable::setObserverCallSink([](std::function<void()> call) { held.push_back(std::move(call)); });
    }
    Observable::setObserverCallSink(previous);
    EXPECT_TRUE(recorder.take().empty());
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    held.clear();
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=S"}));
}

// A key path whose intermediate is replaced inside a batch is told once with
// the final value of the new intermediate, and follows the new one after
// the batch (the old one no longer reaches it).
TEST(Observable, ABatchMovesTheLinksOfAReplacedIntermediate)
{
    Person person;
    auto first = std::make_shared<Address>("Oslo");
    person.setAddress(first);
    Recorder recorder;
    auto token = person.observe("address.city", ObservingOption::New, recorder.observer());
    auto second = std::make_shared<Address>("Rome");
    {
        const Observable::ChangeBatch batch;
        person.setAddress(second);
        second->setCity("Bern");
        first->setCity("Lima");
    }
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=Bern"}));
    first->setCity("Kyiv");
    EXPECT_TRUE(recorder.take().empty());
    second->setCity("Graz");
    EXPECT_EQ(recorder.take(), observableTexts({"old=nil new=Graz"}));
}

namespace {

// An object whose reads of its one key are counted.
class Gauge : public Observable
{
public:
    int level() const
    {
        ++reads;
        return m_level;
    }
    void setLevel(int level)
    {
        willChange("level");
        m_level = level;
        didChange("level");
    }
    mutable int reads = 0;

protected:
    const PropertyTable *propertyTable() const override
    {
        static const PropertyTable table = [] {
            PropertyTable t;
            t.add("level", &Gauge::level, &Gauge::setLevel);
            return t;
        }();
        return &table;
    }

private:
    int m_level = 0;
};

QString describeGroupCall(const std::vector<plat::ObserverGroup::Change> &changes)
{
    QStringList parts;
    for (const auto &change : changes) {
        const auto context = std::static_pointer_cast<QString>(change.context.lock());
        parts << QStringLiteral("%1 %2=%3")
                     .arg(context ? *context : QStringLiteral("?"), change.keyPath,
                          change.object ? change.object->valueForKeyPath(change.keyPath).toString()
                                        : QStringLiteral("-"));
    }
    return parts.join(QLatin1String(", "));
}

} // namespace

// A view's observations of many objects made through one group: outside a
// batch each is told on its own, with the values its options ask; a batch
// tells the group once with what it reached, each (object, key) once, in the
// order first reached, every object final, and reads no value for it (not
// even where the observations ask the old one) nor makes a prior notice. An
// observation outside the group on the same keys is told as before. An
// ended observation is not listed; a closed group is not called again.
TEST(Observable, AGroupHearsAWholeBatchInOneCallAndEachChangeOnItsOwnOutsideOne)
{
    constexpr int kGauges = 6;
    std::vector<std::unique_ptr<Gauge>> gauges;
    std::vector<std::shared_ptr<QString>> contexts;
    for (int i = 0; i < kGauges; ++i) {
        gauges.push_back(std::make_unique<Gauge>());
        contexts.push_back(std::make_shared<QString>(QStringLiteral("g%1").arg(i)));
    }
    const auto allFinal = [&] {
        return std::all_of(gauges.begin(), gauges.end(), [](const auto &g) { return g->level() >= 100; });
    };
    std::vector<QString> groupCalls;
    int calledUnfinished = 0;
    auto group = plat::ObserverGroup::make([&](const std::vector<plat::ObserverGroup::Change> &changes) {
        calledUnfinished += allFinal() ? 0 : 1;
        groupCalls.push_back(describeGroupCall(changes));
    });
    Recorder individually;
    std::vector<ObservationToken> tokens;
    for (int i = 0; i < kGauges; ++i)
        tokens.push_back(
            gauges[i]->observe("level", kOldNew | ObservingOption::Prior, individually.observer(), group, contexts[i]));
    Recorder outsider;
    auto outsiderToken = gauges[1]->observe("level", kOldNew, outsider.observer());

    // Outside a batch: each observation on its own, the group not at all.
    gauges[0]->setLevel(5);
    EXPECT_EQ(individually.take(), observableTexts({"prior old=0 new=nil", "old=0 new=5"}));
    EXPECT_TRUE(groupCalls.empty());

    const auto readsNow = [&] {
        int sum = 0;
        for (const auto &g : gauges)
            sum += std::exchange(g->reads, 0);
        return sum;
    };
    readsNow();
    {
        const Observable::ChangeBatch batch;
        gauges[3]->setLevel(1);
        for (int i = kGauges - 1; i >= 0; --i)
            gauges[i]->setLevel(100 + i);
        gauges[3]->setLevel(103);
        EXPECT_EQ(readsNow(), 1) << "only the outsider's old value is read inside the batch";
        EXPECT_TRUE(individually.take().empty());
        EXPECT_TRUE(groupCalls.empty());
    }
    ASSERT_EQ(groupCalls.size(), 1u);
    EXPECT_EQ(groupCalls.front(), "g3 level=103, g5 level=105, g4 level=104, g2 level=102, g1 level=101, g0 level=100");
    EXPECT_EQ(calledUnfinished, 0);
    EXPECT_TRUE(individually.take().empty());
    EXPECT_EQ(outsider.take(), observableTexts({"old=0 new=101"}));
    groupCalls.clear();

    // An observation ended inside the batch is not listed; a batch that
    // reaches none of the group's observations does not call it.
    {
        const Observable::ChangeBatch batch;
        gauges[2]->setLevel(200);
        gauges[4]->setLevel(200);
        tokens[4].cancel();
    }
    EXPECT_EQ(groupCalls, std::vector<QString> {"g2 level=200"});
    groupCalls.clear();
    {
        const Observable::ChangeBatch batch;
        gauges[4]->setLevel(300);
    }
    EXPECT_TRUE(groupCalls.empty());

    // Closed: the group is not called again; its observations still tell
    // their own observers outside a batch.
    group->close();
    {
        const Observable::ChangeBatch batch;
        gauges[0]->setLevel(400);
    }
    EXPECT_TRUE(groupCalls.empty());
    gauges[0]->setLevel(401);
    EXPECT_EQ(individually.take(), observableTexts({"prior old=400 new=nil", "old=400 new=401"}));
}

// Wherever a batch reaches a group's observation (a key it follows, a key
// its key depends on, an object along its key path), the group lists it
// once, in the order first reached, and moves the links of a replaced
// object on its path; an observation whose root object goes inside the
// batch (whether the change was of the root or of an object on its path)
// is not listed.
TEST(Observable, AGroupListsEachObservationOnceWhereverTheBatchReachesIt)
{
    std::vector<QString> groupCalls;
    auto group = plat::ObserverGroup::make([&](const std::vector<plat::ObserverGroup::Change> &changes) {
        groupCalls.push_back(describeGroupCall(changes));
    });
    auto a = std::make_unique<Person>();
    auto b = std::make_unique<Person>();
    auto c = std::make_unique<Person>();
    auto d = std::make_unique<Person>();
    auto oldAddress = std::make_shared<Address>("Oslo");
    auto newAddress = std::make_shared<Address>("Rome");
    auto bAddress = std::make_shared<Address>("Riga");
    auto dAddress = std::make_shared<Address>("Lund");
    a->setAddress(oldAddress);
    b->setAddress(bAddress);
    d->setAddress(dAddress);
    const auto ctxA = std::make_shared<QString>("a");
    const auto ctxB = std::make_shared<QString>("b");
    const auto ctxC = std::make_shared<QString>("c");
    const auto ctxD = std::make_shared<QString>("d");
    Recorder individually;
    std::vector<ObservationToken> tokens;
    for (const char *key : {"name", "summary", "location"})
        tokens.push_back(a->observe(key, ObservingOption::New, individually.observer(), group, ctxA));
    tokens.push_back(b->observe("address.city", kOldNew, individually.observer(), group, ctxB));
    tokens.push_back(c->observe("name", ObservingOption::New, individually.observer(), group, ctxC));
    tokens.push_back(d->observe("address.city", ObservingOption::New, individually.observer(), group, ctxD));

    {
        const Observable::ChangeBatch batch;
        a->setName("Bo");
        a->setValueForKey(7, "age"); // summary again
        c->setName("Cy");
        c.reset();
        dAddress->setCity("Malmo");
        d.reset();
        bAddress->setCity("Pisa");
        a->setAddress(newAddress); // location, through its dependency's path
        newAddress->setCity("Bern");
        oldAddress->setCity("Kyiv"); // location again, still linked until the end
    }
    EXPECT_EQ(groupCalls, std::vector<QString> {"a name=Bo, a summary=Bo (7), b address.city=Pisa, a location=Bern"});
    EXPECT_TRUE(individually.take().empty());
    groupCalls.clear();

    // The links followed the new address.
    {
        const Observable::ChangeBatch batch;
        oldAddress->setCity("Lima");
    }
    EXPECT_TRUE(groupCalls.empty());
    {
        const Observable::ChangeBatch batch;
        newAddress->setCity("Graz");
        bAddress->setCity("Bari");
    }
    EXPECT_EQ(groupCalls, std::vector<QString> {"a location=Graz, b address.city=Bari"});
}

// A batch as large as a mass edit of a long project: thousands of objects,
// some changed twice apart, one followed by far more observations of the
// group than the batch has changes, and a second group following the same
// objects. Each group is called once, in the order first reached, listing
// each observation once in the order it was first reached.
TEST(Observable, GroupsListEachOfThousandsOfObservationsOnceInTheOrderFirstReached)
{
    constexpr int kGauges = 3000;
    constexpr int kCrowd = 500; // observations of the one crowded gauge
    std::vector<std::unique_ptr<Gauge>> gauges;
    for (int i = 0; i < kGauges; ++i)
        gauges.push_back(std::make_unique<Gauge>());
    Gauge crowded;
    std::vector<std::pair<char, std::vector<QString>>> calls;
    const auto groupNamed = [&](char name) {
        return plat::ObserverGroup::make([&calls, name](const std::vector<plat::ObserverGroup::Change> &changes) {
            std::vector<QString> contexts;
            for (const auto &change : changes)
                contexts.push_back(*std::static_pointer_cast<QString>(change.context.lock()));
            calls.emplace_back(name, std::move(contexts));
        });
    };
    const auto first = groupNamed('A');
    const auto second = groupNamed('B');
    std::vector<std::shared_ptr<QString>> contexts;
    std::vector<ObservationToken> tokens;
    const auto follow = [&](Gauge &gauge, const plat::ObserverGroupPtr &group, const QString &name) {
        contexts.push_back(std::make_shared<QString>(name));
        tokens.push_back(gauge.observe(
            "level", ObservingOption::New, [](const KeyValueChange &) {}, group, contexts.back()));
    };
    for (int i = 0; i < kGauges; ++i) {
        follow(*gauges[i], first, QStringLiteral("a%1").arg(i));
        follow(*gauges[i], second, QStringLiteral("b%1").arg(i));
    }
    for (int i = 0; i < kCrowd; ++i)
        follow(crowded, first, QStringLiteral("c%1").arg(i));

    // Every gauge from the back, the crowded one in the middle, every third
    // gauge again from the front.
    std::vector<QString> expectedFirst;
    std::vector<QString> expectedSecond;
    {
        const Observable::ChangeBatch batch;
        for (int i = kGauges - 1; i >= 0; --i) {
            gauges[i]->setLevel(1);
            expectedFirst.push_back(QStringLiteral("a%1").arg(i));
            expectedSecond.push_back(QStringLiteral("b%1").arg(i));
            if (i == kGauges / 2) {
                crowded.setLevel(1);
                for (int k = 0; k < kCrowd; ++k)
                    expectedFirst.push_back(QStringLiteral("c%1").arg(k));
            }
        }
        for (int i = 0; i < kGauges; i += 3)
            gauges[i]->setLevel(2);
        crowded.setLevel(2);
        EXPECT_TRUE(calls.empty());
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, 'A');
    EXPECT_EQ(calls[0].second, expectedFirst);
    EXPECT_EQ(calls[1].first, 'B');
    EXPECT_EQ(calls[1].second, expectedSecond);
}

// A change noted for a batch instead of announced (as a mass edit stores
// its members' ranges) tells each observation at the batch's end as the
// announcement would: once, with the final value, a key depending on it
// too, a group listing it, an observation ended meanwhile not at all. It is
// refused outside a batch, where an observation asks the value before the
// change, and while an announcement of the key is open on the thread.
TEST(Observable, AChangeNotedForABatchTellsItsObservationsAsItsAnnouncementWould)
{
    static const QStringList ageKey {"age"};
    const auto setNoted = [&](Person &person, int age) {
        ASSERT_TRUE(person.canNoteChangesInBatch(ageKey));
        person.setAge(age); // announces nothing itself
        person.noteChangesInBatch(ageKey);
    };
    Person unobserved;
    EXPECT_FALSE(unobserved.canNoteChangesInBatch(ageKey));
    {
        const Observable::ChangeBatch batch;
        setNoted(unobserved, 3);
    }

    Person a;
    Person b;
    std::vector<QString> groupCalls;
    auto group = plat::ObserverGroup::make([&](const std::vector<plat::ObserverGroup::Change> &changes) {
        groupCalls.push_back(describeGroupCall(changes));
    });
    const auto ctxB = std::make_shared<QString>("b");
    Recorder told;
    Recorder ended;
    std::vector<ObservationToken> tokens;
    tokens.push_back(a.observe("age", ObservingOption::New, told.observer()));
    tokens.push_back(a.observe("summary", ObservingOption::New, told.observer()));
    tokens.push_back(b.observe("age", kOldNew, told.observer(), group, ctxB));
    auto endedToken = a.observe("age", ObservingOption::New, ended.observer());
    {
        const Observable::ChangeBatch batch;
        for (int age : {5, 9}) {
            setNoted(a, age);
            setNoted(b, age);
        }
        endedToken.cancel();
        EXPECT_TRUE(told.take().empty());
        EXPECT_TRUE(groupCalls.empty());
    }
    EXPECT_EQ(told.take(), observableTexts({"old=nil new=9", "old=nil new=Al (9)"}));
    EXPECT_EQ(groupCalls, std::vector<QString> {"b age=9"});
    EXPECT_TRUE(ended.take().empty());

    Recorder withOld;
    tokens.push_back(a.observe("age", kOldNew, withOld.observer()));
    {
        const Observable::ChangeBatch batch;
        EXPECT_FALSE(a.canNoteChangesInBatch(ageKey));
        EXPECT_TRUE(b.canNoteChangesInBatch(ageKey));
        b.willChange("age");
        EXPECT_FALSE(b.canNoteChangesInBatch(ageKey));
        b.didChange("age");
    }
}

// A group's call at a batch's end goes to the batch thread's observer call
// sink; and closing the group on the main thread while its call, on a
// worker's batch, hops synchronously to the main queue does not wait for
// that call (it finishes once the main queue runs again).
TEST(ObservableCancelling, AGroupCallGoesToTheSinkAndClosingDoesNotWaitForACallHoppingToTheMainQueue)
{
    Gauge gauge;
    int called = 0;
    auto sunkGroup = plat::ObserverGroup::make(
        [&](const std::vector<plat::ObserverGroup::Change> &changes) { called += int(changes.size()); });
    auto sunkToken = gauge.observe(
        "level", ObservingOption::New, [](const KeyValueChange &) {}, sunkGroup);
    static std::vector<std::function<void()>> held;
    held.clear();
    const auto previous = Observable::setObserverCallSink(
        [](std::function<void()> call) { held.push_back(std::move(call)); });
    {
        const Observable::ChangeBatch batch;
        gauge.setLevel(1);
    }
    Observable::setObserverCallSink(previous);
    EXPECT_EQ(called, 0);
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    held.clear();
    EXPECT_EQ(called, 1);
    sunkToken.cancel();

    std::atomic<int> groupCalls {0};
    std::atomic<bool> entered {false};
    std::atomic<bool> hopped {false};
    std::atomic<bool> finished {false};
    auto group = plat::ObserverGroup::make([&](const std::vector<plat::ObserverGroup::Change> &) {
        ++groupCalls;
        entered = true;
        plat::DispatchQueue::main()->sync([&] { hopped = true; });
        finished = true;
    });
    auto token = gauge.observe(
        "level", ObservingOption::New, [](const KeyValueChange &) {}, group);
    std::thread changer([&] {
        const Observable::ChangeBatch batch;
        gauge.setLevel(2);
    });
    ASSERT_TRUE(observableSpinUntil(entered));
    {
        ObservableDeadlockWatchdog watchdog("closing a group whose call waits for the main queue");
        group->close();
    }
    EXPECT_FALSE(hopped);
    EXPECT_TRUE(vktest::waitUntil([&] { return finished.load(); }));
    changer.join();
    EXPECT_TRUE(hopped);
    {
        const Observable::ChangeBatch batch;
        gauge.setLevel(3);
    }
    EXPECT_EQ(groupCalls, 1);
    EXPECT_EQ(called, 1);
}
