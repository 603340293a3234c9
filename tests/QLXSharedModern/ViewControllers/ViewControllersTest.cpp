// The base view controller's one-time constraint set-up at the constraints
// passes of the main loop, and the interface constants.
#include "QLXSharedModern/AppKit/LayoutAdditions.h"
#include "QLXSharedModern/Constraints/LayoutConstraint.h"
#include "QLXSharedModern/UI/UIConstants.h"
#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include "tests/support/VkTest.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Lays a label out inside its view; refuses until allowed.
class LabelController : public BaseViewController
{
public:
    bool ready = true;
    int setups = 0;
    int attempts = 0;
    QLabel *label = nullptr;

    void viewDidLoad() override
    {
        label = new QLabel(QStringLiteral("label"), view());
        label->setObjectName(QStringLiteral("label"));
    }
    bool setupConstraintsPossibly() override
    {
        ++attempts;
        return ready ? BaseViewController::setupConstraintsPossibly() : false;
    }
    void setupConstraints() override
    {
        ++setups;
        const QHash<QString, QWidget *> views {{QStringLiteral("label"), label}};
        LayoutAdditions::addConstraints(
            view(), LayoutConstraint::constraintsWithVisualFormat(QStringLiteral("|-12-[label]"), {}, views));
    }
};

} // namespace

TEST(BaseViewController, BuildsOnceAtTheFirstPassWithASuperview)
{
    auto controller = std::make_shared<LabelController>();
    QWidget *view = controller->view();
    // A stale constraint of the view from before the set-up.
    const LayoutConstraintPtr stale = LayoutConstraint::constraintWithItem(
        view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 99);
    LayoutAdditions::addConstraints(view, {stale});

    controller->setNeedsUpdateConstraints();
    ASSERT_TRUE(vktest::waitUntil([&] { return !controller->needsUpdateConstraints(); }));
    EXPECT_FALSE(controller->haveSetConstraints());
    EXPECT_EQ(controller->attempts, 0);
    EXPECT_TRUE(stale->isActive());

    QWidget window;
    window.resize(300, 200);
    view->setParent(&window);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->haveSetConstraints(); }));
    EXPECT_EQ(controller->setups, 1);
    EXPECT_FALSE(stale->isActive());

    window.show();
    controller->setNeedsUpdateConstraints();
    ASSERT_TRUE(vktest::waitUntil([&] { return !controller->needsUpdateConstraints(); }));
    EXPECT_EQ(controller->setups, 1);
    view->resize(300, 200);
    LayoutAdditions::layoutSubtreeIfNeeded(view);
    EXPECT_EQ(controller->label->x(), 12);
}

TEST(BaseViewController, RetriesWhileItCannotLayOut)
{
    auto controller = std::make_shared<LabelController>();
    controller->ready = false;
    QWidget window;
    controller->view()->setParent(&window);
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->attempts == 1; }));
    EXPECT_FALSE(controller->haveSetConstraints());
    controller->ready = true;
    controller->setNeedsUpdateConstraints();
    ASSERT_TRUE(vktest::waitUntil([&] { return controller->haveSetConstraints(); }));
    EXPECT_EQ(controller->setups, 1);
    EXPECT_EQ(controller->attempts, 2);
}

TEST(UIConstants, SpacingsAndTheWindowColour)
{
    EXPECT_DOUBLE_EQ(UIConstants::standardSpacing(), 8.0);
    EXPECT_DOUBLE_EQ(UIConstants::controlIndent(), 8.0);
    EXPECT_DOUBLE_EQ(UIConstants::standardInset(), 20.0);
    EXPECT_TRUE(UIConstants::windowBackgroundColor().isValid());
    UIConstants::setWindowBackgroundColor(QColor(10, 20, 30));
    UIConstants::setWindowBackgroundColor(QColor());
    EXPECT_EQ(UIConstants::windowBackgroundColor(), QColor(10, 20, 30));
}
