// Visual-format strings, the grid layouts built from constraints, the
// constraint helper and the array layouts, on real widgets (offscreen).
#include "QLXSharedModern/AppKit/AutoLayoutAdditions.h"
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Constraints/ConstraintsHelper.h"
#include "QLXSharedModern/Constraints/LayoutConstraint.h"
#include "QLXSharedModern/Constraints/ViewConstraintStore.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include "tests/QLXSharedModern/UI/ModernLogCapture.h"

#include "Platform/Foundation/Exception.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A container of a fixed size with named children that keep their size hints.
class Panel
{
public:
    explicit Panel(QSize size = QSize(400, 300))
    {
        container.resize(size);
        container.setObjectName(QStringLiteral("container"));
    }
    QWidget *add(const QString &name, QSize hint = QSize(50, 20))
    {
        auto *child = new QPushButton(name, &container);
        child->setObjectName(name);
        child->setFixedSize(hint);
        views.insert(name, child);
        return child;
    }
    QWidget *addFlexible(const QString &name)
    {
        auto *child = new QWidget(&container);
        child->setObjectName(name);
        views.insert(name, child);
        return child;
    }
    void layout(const QStringList &formats)
    {
        for (const QString &format : formats)
            LayoutAdditions::addConstraints(&container,
                                            LayoutConstraint::constraintsWithVisualFormat(format, {}, views));
        settle();
    }
    void settle()
    {
        container.show();
        LayoutAdditions::layoutSubtreeIfNeeded(&container);
    }
    QRect frame(const QString &name) const { return views.value(name)->geometry(); }

    QWidget container;
    QHash<QString, QWidget *> views;
};

::testing::AssertionResult near(int actual, int expected, int tolerance = 1)
{
    if (std::abs(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

} // namespace

TEST(VisualFormat, MakesTheConstraintsOfEachConnection)
{
    Panel panel;
    QWidget *a = panel.add(QStringLiteral("a"));
    QWidget *b = panel.add(QStringLiteral("b"));
    const LayoutConstraintList constraints = LayoutConstraint::constraintsWithVisualFormat(
        QStringLiteral("H:|-10-[a(>=40@750)]-[b]-(>=5,<=30)-|"), {}, panel.views);
    ASSERT_EQ(constraints.size(), 5u);
    // a.leading == container.leading + 10
    EXPECT_EQ(constraints[0]->firstItem(), a);
    EXPECT_EQ(constraints[0]->firstAttribute(), LayoutAttribute::Leading);
    EXPECT_EQ(constraints[0]->secondItem(), &panel.container);
    EXPECT_DOUBLE_EQ(constraints[0]->constant(), 10.0);
    // a.width >= 40 at priority 750
    EXPECT_EQ(constraints[1]->firstAttribute(), LayoutAttribute::Width);
    EXPECT_EQ(constraints[1]->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(constraints[1]->secondItem(), nullptr);
    EXPECT_FLOAT_EQ(constraints[1]->priority(), 750.0f);
    // b.leading == a.trailing + standard spacing
    EXPECT_EQ(constraints[2]->firstItem(), b);
    EXPECT_EQ(constraints[2]->secondItem(), a);
    EXPECT_EQ(constraints[2]->secondAttribute(), LayoutAttribute::Trailing);
    EXPECT_DOUBLE_EQ(constraints[2]->constant(), 8.0);
    // container.trailing >= b.trailing + 5 and <= … + 30
    EXPECT_EQ(constraints[3]->firstItem(), &panel.container);
    EXPECT_EQ(constraints[3]->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_DOUBLE_EQ(constraints[4]->constant(), 30.0);
    EXPECT_FALSE(constraints[0]->isActive());
}

TEST(VisualFormat, RefusesMalformedStringsAndUnknownNamesByName)
{
    Panel panel;
    panel.add(QStringLiteral("a"));
    QWidget orphan;
    const QHash<QString, QWidget *> orphanViews {{QStringLiteral("o"), &orphan}};
    struct Case
    {
        QString format;
        QHash<QString, QWidget *> views;
    };
    const Case cases[] = {
        {QStringLiteral("H:|-[missing]-|"), panel.views}, {QStringLiteral("H:|-[a"), panel.views},
        {QStringLiteral("H:|-(>=x)-[a]"), panel.views},   {QStringLiteral("[a]-8-"), panel.views},
        {QStringLiteral("|-[o]"), orphanViews},
    };
    for (const Case &c : cases) {
        try {
            LayoutConstraint::constraintsWithVisualFormat(c.format, {}, c.views);
            ADD_FAILURE() << "accepted " << c.format.toStdString();
        } catch (const plat::Exception &exception) {
            EXPECT_EQ(exception.name(), LayoutConstraint::kInvalidVisualFormatException) << c.format.toStdString();
        }
    }
}

TEST(ConstraintLayout, PlacesAHorizontalChainWithItsGaps)
{
    Panel panel;
    panel.add(QStringLiteral("a"), QSize(50, 20));
    panel.add(QStringLiteral("b"), QSize(60, 20));
    panel.layout({QStringLiteral("H:|-10-[a]-8-[b]"), QStringLiteral("V:|-5-[a]"), QStringLiteral("V:|-5-[b]")});
    EXPECT_TRUE(near(panel.frame(QStringLiteral("a")).x(), 10));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("b")).x(), 68));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("a")).y(), 5));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("b")).y(), 5));
}

TEST(ConstraintLayout, FillsBetweenFixedInsetsAndPushesToTheOnlyPinnedEdge)
{
    Panel panel;
    panel.addFlexible(QStringLiteral("fill"));
    panel.add(QStringLiteral("end"), QSize(40, 20));
    panel.layout({QStringLiteral("|-12-[fill]-12-|"), QStringLiteral("V:|-0-[fill(30)]"), QStringLiteral("[end]-20-|"),
                  QStringLiteral("V:[end]-10-|")});
    EXPECT_TRUE(near(panel.frame(QStringLiteral("fill")).x(), 12));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("fill")).width(), 400 - 24));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("fill")).height(), 30));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("end")).right() + 1, 380));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("end")).bottom() + 1, 290));
}

TEST(ConstraintLayout, CentresWithAnOffset)
{
    Panel panel;
    QWidget *box = panel.add(QStringLiteral("box"), QSize(40, 20));
    panel.layout({QStringLiteral("|-0-[box]")});
    ConstraintsHelper helper;
    helper.positionViewToMidOfSuperview(box, -10);
    helper.addConstraintsToView(&panel.container);
    panel.settle();
    EXPECT_TRUE(near(panel.frame(QStringLiteral("box")).center().y(), 150 - 10, 2));
}

TEST(ConstraintLayout, GreaterOrEqualGapTakesTheSlackAndDeactivationUndoesTheLayout)
{
    Panel panel(QSize(200, 200));
    panel.addFlexible(QStringLiteral("view"));
    panel.layout({QStringLiteral("|-0-[view]-0-|"), QStringLiteral("V:|-0-[view(50)]-(>=8)-|")});
    EXPECT_TRUE(near(panel.frame(QStringLiteral("view")).y(), 0));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("view")).height(), 50));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("view")).width(), 200));

    LayoutAdditions::removeAllConstraintsRecursive(&panel.container);
    panel.settle();
    EXPECT_TRUE(LayoutAdditions::constraints(&panel.container)->empty());
    EXPECT_EQ(panel.container.layout(), nullptr);
    EXPECT_EQ(panel.views.value(QStringLiteral("view"))->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST(LayoutAdditions, RemovalsEndConstraintsInactiveWhereverHeld)
{
    Panel panel;
    QWidget *a = panel.add(QStringLiteral("a"));
    QWidget *inner = panel.addFlexible(QStringLiteral("inner"));
    auto *grandChild = new QWidget(inner);
    LayoutConstraintList own = LayoutConstraint::constraintsWithVisualFormat(QStringLiteral("|-[a]"), {}, panel.views);
    LayoutAdditions::addConstraintsPerOperatingSystemVersion(&panel.container, own);
    const LayoutConstraintPtr innerSize = LayoutConstraint::constraintWithItem(
        grandChild, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 12);
    LayoutAdditions::addConstraints(grandChild, {innerSize});
    ASSERT_TRUE(own.front()->isActive());
    EXPECT_EQ(own.front()->holder(), &panel.container);

    LayoutAdditions::removeConstraintsPerOperatingSystemVersion(&panel.container, std::nullopt);
    EXPECT_TRUE(own.front()->isActive());
    LayoutAdditions::removeAllConstraintsRecursive(&panel.container);
    EXPECT_FALSE(own.front()->isActive());
    EXPECT_FALSE(innerSize->isActive());
    for (QWidget *view : {static_cast<QWidget *>(&panel.container), a, inner, grandChild})
        EXPECT_TRUE(LayoutAdditions::constraints(view)->empty());
}

TEST(ConstraintsHelper, NamesAreMadeSafeAndClashesAreLogged)
{
    Panel panel;
    QWidget *first = panel.add(QStringLiteral("first"));
    QWidget *second = panel.add(QStringLiteral("second"));
    EXPECT_EQ(ConstraintsHelper::safeVariantOfNameStatic(QStringLiteral("a b.c&d")), QStringLiteral("abc_d"));

    ModernLogCapture log;
    ConstraintsHelper helper;
    helper.addViewIntoDictionary(first, QStringLiteral("my view.1"));
    EXPECT_EQ(helper.lookupViewInDictionary(QStringLiteral("myview1")), first);
    EXPECT_EQ(helper.lookupViewInDictionary(QStringLiteral("my view.1")), first);
    helper.addViewIntoDictionary(second, QStringLiteral("myview1"));
    EXPECT_EQ(helper.lookupViewInDictionary(QStringLiteral("myview1")), second);
    EXPECT_EQ(log.count(QStringLiteral("already exists in the dictionary")), 1);
    helper.addViewIntoDictionary(second, QStringLiteral("other"));
    EXPECT_EQ(helper.lookupViewInDictionary(QStringLiteral("other")), second);
    EXPECT_EQ(helper.lookupViewInDictionary(QStringLiteral("myview1")), second);
    EXPECT_EQ(log.count(QStringLiteral("is already installed into the dictionary, with name myview1")), 1);
}

TEST(ConstraintsHelper, BadStringsStayQueuedWhileTheOthersInstall)
{
    Panel panel;
    QWidget *box = panel.add(QStringLiteral("box"));
    ConstraintsHelper helper;
    helper.addViewIntoDictionary(box, QStringLiteral("box"));
    helper.addConstraint(QStringLiteral("|-[nobody]-|"));
    helper.addConstraintFormat("V:|-%d-[box(%d)]", 4, 20);
    EXPECT_TRUE(helper.haveHeightConstraintFor(box));

    ModernLogCapture log;
    const LayoutConstraintList &installed = helper.addConstraintsToView(&panel.container);
    EXPECT_EQ(installed.size(), 2u);
    EXPECT_TRUE(installed.front()->isActive());
    EXPECT_EQ(helper.deferredConstraintStrings(), QStringList {QStringLiteral("|-[nobody]-|")});
    EXPECT_EQ(log.count(QStringLiteral("Couldn't convert constraint '|-[nobody]-|'")), 1);
    EXPECT_EQ(helper.description().left(15), QStringLiteral("2 constraints, "));
    panel.settle();
    EXPECT_TRUE(near(panel.frame(QStringLiteral("box")).y(), 4));
}

TEST(ConstraintsHelper, StackingStrings)
{
    Panel panel;
    QWidget *a = panel.add(QStringLiteral("a"));
    QWidget *b = panel.add(QStringLiteral("b"));
    QWidget *c = panel.add(QStringLiteral("c"));
    ConstraintsHelper helper;
    helper.addViewIntoDictionary(a, QStringLiteral("a"));
    helper.addViewIntoDictionary(b, QStringLiteral("b"));
    helper.addViewIntoDictionary(c, QStringLiteral("c"));
    EXPECT_EQ(helper.stackViewsUsingAutoNamingArt({a, b, c}, 8), QStringLiteral("[c]-8-[b]-8-[a]"));
    EXPECT_EQ(helper.stackViewsUsingAutoNamingArt({a, b, c}), QStringLiteral("[c]-(>=0)-[b]-(>=0)-[a]"));
    EXPECT_EQ(helper.stackViewsUsingAutoNamingArt({a}), QStringLiteral("[a]"));
    EXPECT_EQ(helper.stackViewsUsingAutoNamingArt({}), QString());

    QWidget *unnamed = panel.add(QStringLiteral("unnamed"));
    const QString art = helper.stackViewsUsingAutoNamingArt({unnamed});
    const QString autoName = *helper.lookupNameOfView(unnamed);
    EXPECT_TRUE(autoName.startsWith(QStringLiteral("autoName_")));
    EXPECT_EQ(art, QStringLiteral("[%1]").arg(autoName));

    auto x = std::make_shared<ViewController>();
    auto y = std::make_shared<ViewController>();
    const ConstraintsHelper::ViewDictionary named = ConstraintsHelper::constructViewDictionaryUsingViewControllers(
        {x, y}, [&x](const std::shared_ptr<ViewController> &controller) {
            return controller == x ? QStringLiteral("x") : QStringLiteral("y");
        });
    ConstraintsHelper stack(named);
    EXPECT_EQ(stack.stackControllersVerticallyArt({x, y}), QStringLiteral("V:[y][x]-0-|"));
}

TEST(ConstraintsHelper, ProgrammingErrorsRaiseNamedExceptions)
{
    auto controller = std::make_shared<ViewController>();
    const auto raisedName = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const plat::Exception &exception) {
            return exception.name();
        }
        return QString();
    };
    ConstraintsHelper helper;
    EXPECT_EQ(raisedName([&] { helper.automaticNameForView(nullptr); }), QStringLiteral("BadView"));
    EXPECT_EQ(raisedName([&] { helper.makeAllViewsFillAvailableHorizontalSpace({controller}); }),
              QStringLiteral("CantFindView"));
    EXPECT_EQ(raisedName([&] {
                  ConstraintsHelper::constructViewDictionaryUsingViewControllers(
                      {controller}, [](const std::shared_ptr<ViewController> &) { return QString(); });
              }),
              QStringLiteral("InvalidName"));
    EXPECT_EQ(raisedName([&] {
                  ConstraintsHelper::constructViewDictionaryUsingViewControllers(
                      {controller, std::make_shared<ViewController>()},
                      [](const std::shared_ptr<ViewController> &) { return QStringLiteral("same"); });
              }),
              QStringLiteral("InvalidName"));
    {
        auto *doomed = new QWidget;
        helper.addViewIntoDictionary(doomed, QStringLiteral("doomed"));
        delete doomed;
    }
    QWidget other;
    EXPECT_EQ(raisedName([&] { helper.lookupNameOfView(&other); }), QStringLiteral("ConsistencyProblem"));
}

TEST(ConstraintsHelper, PositionToMidAddsOneCentringConstraint)
{
    Panel panel;
    QWidget *box = panel.add(QStringLiteral("box"));
    ConstraintsHelper helper;
    helper.positionViewToMidOfSuperview(box, -10);
    const LayoutConstraintList made = helper.constraintsCopy();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->firstItem(), box);
    EXPECT_EQ(made[0]->firstAttribute(), LayoutAttribute::CenterY);
    EXPECT_EQ(made[0]->relation(), LayoutRelation::Equal);
    EXPECT_EQ(made[0]->secondItem(), &panel.container);
    EXPECT_EQ(made[0]->secondAttribute(), LayoutAttribute::CenterY);
    EXPECT_DOUBLE_EQ(made[0]->multiplier(), 1.0);
    EXPECT_DOUBLE_EQ(made[0]->constant(), -10.0);
}

TEST(ConstraintsHelper, SetupRemovesPlaceholdersAndConstraintsAboutRegisteredViews)
{
    Panel panel;
    QWidget *mine = panel.add(QStringLiteral("mine"));
    QWidget *theirs = panel.add(QStringLiteral("theirs"));
    const LayoutConstraintList aboutMine = LayoutConstraint::constraintsWithVisualFormat(QStringLiteral("|-[mine]"), {},
                                                                                         panel.views);
    const LayoutConstraintList aboutTheirs = LayoutConstraint::constraintsWithVisualFormat(QStringLiteral("|-[theirs]"),
                                                                                           {}, panel.views);
    const LayoutConstraintList placeholder = LayoutConstraint::constraintsWithVisualFormat(
        QStringLiteral("V:|-[theirs]"), {}, panel.views);
    placeholder.front()->setPrototyping(true);
    for (const auto *list : {&aboutMine, &aboutTheirs, &placeholder})
        LayoutAdditions::addConstraints(&panel.container, *list);

    ConstraintsHelper helper;
    helper.addViewIntoDictionary(mine, QStringLiteral("mine"));
    helper.setupRegisteredViewsForAutoLayoutAndRemoveConstraints(&panel.container);
    EXPECT_FALSE(aboutMine.front()->isActive());
    EXPECT_FALSE(placeholder.front()->isActive());
    EXPECT_TRUE(aboutTheirs.front()->isActive());
    EXPECT_FALSE(ViewConstraintStore::translatesAutoresizingMaskIntoConstraints(mine));
    EXPECT_TRUE(ViewConstraintStore::translatesAutoresizingMaskIntoConstraints(theirs));
}

TEST(AutoLayoutAdditions, VerticalLayoutInSuperviewPinsBothEndsAndTheGaps)
{
    Panel panel(QSize(200, 200));
    QObject notAView;
    QList<QObject *> items {panel.add(QStringLiteral("a")), &notAView, panel.add(QStringLiteral("b")),
                            panel.add(QStringLiteral("c"))};
    const LayoutConstraintList made = AutoLayoutAdditions::autoVerticallyLayoutViewInSuperviewWithSpacing(items, 8);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->firstAttribute(), LayoutAttribute::Top);
    EXPECT_DOUBLE_EQ(made[0]->constant(), 8);
    EXPECT_EQ(made[1]->secondItem(), panel.views.value(QStringLiteral("a")));
    EXPECT_DOUBLE_EQ(made[2]->constant(), 8);
    EXPECT_EQ(made[3]->firstAttribute(), LayoutAttribute::Bottom);
    EXPECT_DOUBLE_EQ(made[3]->constant(), -8);
    for (const LayoutConstraintPtr &constraint : made)
        EXPECT_TRUE(constraint->isActive());

    AutoLayoutAdditions::autoPinViewsToSuperviewEdge(items, LayoutAttribute::Leading, 4);
    panel.container.resize(200, 8 + 20 + 8 + 20 + 8 + 20 + 8);
    panel.settle();
    EXPECT_TRUE(near(panel.frame(QStringLiteral("a")).y(), 8));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("b")).y(), 36));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("c")).y(), 64));
    EXPECT_TRUE(near(panel.frame(QStringLiteral("c")).x(), 4));
}

TEST(AutoLayoutAdditions, CentringAndChains)
{
    Panel panel;
    QList<QObject *> one {panel.add(QStringLiteral("a"))};
    const std::optional<LayoutConstraintList> centred = AutoLayoutAdditions::autoCentreInSuperviewOnAxis(
        one, LayoutAttribute::CenterX, 10, LayoutRelation::GreaterThanOrEqual);
    ASSERT_TRUE(centred);
    ASSERT_EQ(centred->size(), 3u);
    EXPECT_EQ((*centred)[0]->firstAttribute(), LayoutAttribute::Leading);
    EXPECT_EQ((*centred)[1]->firstAttribute(), LayoutAttribute::Trailing);
    EXPECT_EQ((*centred)[1]->relation(), LayoutRelation::LessThanOrEqual);
    EXPECT_EQ((*centred)[2]->firstAttribute(), LayoutAttribute::CenterX);
    EXPECT_FALSE(AutoLayoutAdditions::autoCentreInSuperviewOnAxis(one, LayoutAttribute::Top, 10));

    EXPECT_TRUE(AutoLayoutAdditions::autoVerticallyLayoutWithSpacing(one, 8).empty());
    QObject notAView;
    QList<QObject *> chain {panel.add(QStringLiteral("b")), &notAView, panel.add(QStringLiteral("c"))};
    const LayoutConstraintList linked = AutoLayoutAdditions::autoHorizontallyLayoutWithSpacing(chain, 6);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0]->firstItem(), panel.views.value(QStringLiteral("c")));
    EXPECT_EQ(linked[0]->secondItem(), panel.views.value(QStringLiteral("b")));
    EXPECT_DOUBLE_EQ(linked[0]->constant(), 6);

    panel.settle();
    EXPECT_TRUE(near(panel.frame(QStringLiteral("a")).center().x(), 200, 2));
}
