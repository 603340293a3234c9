#include "Platform/Bindings/ArrayController.h"

#include "Platform/Foundation/PropertyTable.h"

#include <gtest/gtest.h>

namespace {

// A level that accepts 0..10 (larger values are limited to 10) but refuses
// anything when it is locked.
class Level : public plat::Observable
{
public:
    explicit Level(double level, bool locked = false)
        : m_level(level)
        , m_locked(locked)
    {}
    double level() const { return m_level; }
    void setLevel(double level) { m_level = level; }
    bool locked() const { return m_locked; }

protected:
    const plat::PropertyTable *propertyTable() const override
    {
        static const plat::PropertyTable table = [] {
            plat::PropertyTable t;
            t.add(QStringLiteral("level"), &Level::level, &Level::setLevel)
                .validator<Level>(QStringLiteral("level"), [](const Level &l, QVariant &v, plat::ErrorPtr *error) {
                    if (l.locked()) {
                        if (error)
                            *error = plat::Error::make(plat::kKeyValueCodingErrorDomain, plat::kKeyValueValidationError,
                                                       QStringLiteral("locked"));
                        return false;
                    }
                    v = qMin(v.toDouble(), 10.0);
                    return true;
                });
            return t;
        }();
        return &table;
    }

private:
    double m_level;
    bool m_locked;
};

std::optional<plat::SelectionMarker::Kind> markerOf(const QVariant &value)
{
    return plat::ArrayController::markerKind(value);
}

} // namespace

TEST(ArrayControllerTest, CommonValueOrMarker)
{
    auto a = std::make_shared<Level>(2);
    auto b = std::make_shared<Level>(2);
    plat::ArrayController controller(QStringLiteral("Level"));
    EXPECT_EQ(markerOf(controller.value("level")), plat::SelectionMarker::None);
    controller.setSelectsInsertedObjects(true);
    controller.setContent({a, b});
    EXPECT_EQ(controller.value("level").toDouble(), 2.0);
    EXPECT_FALSE(markerOf(controller.value("level")));
    b->setValueForKey(3.0, "level");
    EXPECT_EQ(markerOf(controller.value("level")), plat::SelectionMarker::Multiple);
    EXPECT_EQ(markerOf(controller.value("noSuchKey")), plat::SelectionMarker::NotApplicable);
}

// Every object checks a value before any is written; a limit one object
// applies is what all of them get; one refusal writes nothing.
TEST(ArrayControllerTest, WritesAllOrNothing)
{
    auto a = std::make_shared<Level>(1);
    auto b = std::make_shared<Level>(2);
    auto locked = std::make_shared<Level>(3, true);
    plat::ArrayController controller;
    controller.setSelectsInsertedObjects(true);
    controller.setContent({a, b});
    ASSERT_TRUE(controller.setValue(25.0, "level"));
    EXPECT_EQ(a->level(), 10.0);
    EXPECT_EQ(b->level(), 10.0);

    controller.setContent({a, locked, b});
    plat::ErrorPtr error;
    EXPECT_FALSE(controller.setValue(5.0, "level", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(a->level(), 10.0);
    EXPECT_EQ(b->level(), 10.0);
    EXPECT_EQ(locked->level(), 3.0);

    controller.removeAllArrangedObjects();
    EXPECT_FALSE(controller.setValue(5.0, "level"));
}

TEST(ArrayControllerTest, ObservesTheSelectionUntilTheTokenGoes)
{
    auto a = std::make_shared<Level>(1);
    auto b = std::make_shared<Level>(2);
    plat::ArrayController controller;
    controller.setSelectsInsertedObjects(true);
    controller.setContent({a});
    int calls = 0;
    plat::ObservationToken token = controller.observeSelection("level", [&] { ++calls; });
    a->setValueForKey(4.0, "level");
    EXPECT_EQ(calls, 1);
    b->setValueForKey(5.0, "level"); // not selected
    EXPECT_EQ(calls, 1);
    controller.setContent({a, b}); // the selection changed
    EXPECT_EQ(calls, 2);
    b->setValueForKey(6.0, "level");
    EXPECT_EQ(calls, 3);
    token.cancel();
    a->setValueForKey(7.0, "level");
    EXPECT_EQ(calls, 3);
}

// Watchers of one key path share the objects' observation: each is called
// once per change, in the order they came; one that goes (even from inside
// another's call) is not called again, and the rest go on.
TEST(ArrayControllerTest, WatchersOfOneKeyPathShareTheObservation)
{
    auto a = std::make_shared<Level>(1);
    plat::ArrayController controller;
    controller.setSelectsInsertedObjects(true);
    controller.setContent({a});
    QStringList calls;
    plat::ObservationToken second;
    plat::ObservationToken first = controller.observeSelection("level", [&] {
        calls << "first";
        if (calls.size() == 3)
            second.cancel();
    });
    second = controller.observeSelection("level", [&] { calls << "second"; });
    a->setValueForKey(4.0, "level");
    EXPECT_EQ(calls, (QStringList {"first", "second"}));
    a->setValueForKey(5.0, "level");
    EXPECT_EQ(calls, (QStringList {"first", "second", "first"})) << "the second went inside the first's call";
    plat::ObservationToken third = controller.observeSelection("level", [&] { calls << "third"; });
    calls.clear();
    controller.setContent({a}); // a new selection calls every watcher
    EXPECT_EQ(calls, (QStringList {"first", "third"}));
    first.cancel();
    third.cancel();
    calls.clear();
    a->setValueForKey(6.0, "level");
    EXPECT_TRUE(calls.isEmpty());
    // A new watcher after all had gone observes afresh.
    plat::ObservationToken fourth = controller.observeSelection("level", [&] { calls << "fourth"; });
    a->setValueForKey(7.0, "level");
    EXPECT_EQ(calls, QStringList {"fourth"});
}
