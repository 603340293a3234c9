#include "QLXSharedEditing/Source/PropertyAnimation/PresentationPropertyAnimator.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationContext.h"
#include "QLXSharedEditing/Source/PropertyAnimation/PropertyAnimationTransaction.h"
#include "QLXSharedEditing/Source/Undo/QLXUndoManager.h"

#include "tests/QLXSharedEditing/PropertyAnimation/AnimatedSegmentModel.h"
#include "tests/support/VkTest.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <memory>
#include <vector>

namespace {

// Writes down what a transaction's observers hear, in order.
class TransactionNotificationLog : public PresentationPropertyAnimatorNotifications
{
public:
    void presentationAnimatorCompleted(const std::shared_ptr<PresentationPropertyAnimator> &animator) override
    {
        events << QStringLiteral("done ") + animator->targettedKeyPath();
    }
    void presentationAnimatorAnimatedValueChanged(
        const std::shared_ptr<PresentationPropertyAnimator> &animator) override
    {
        events << QStringLiteral("value ") + animator->targettedKeyPath();
    }
    void presentationTransactionCompleted(const std::shared_ptr<PropertyAnimationTransaction> &) override
    {
        events << QStringLiteral("transaction");
    }
    QStringList events;
};

struct Tick
{
    QString key;
    double value;
};

} // namespace

// The segment's opacity follows the ticks on the main loop, written without
// undo; the end registers the whole change as one step.
TEST(PropertyAnimationTransactionTest, InterpolatesOnTheMainLoopAndCommitsOneUndoStep)
{
    auto segment = std::make_shared<propanimtest::AnimatedSegmentModel>();
    segment->setOpacity(0.2);
    QLXUndoManager undo;
    undo.setGroupsByEvent(false);
    std::vector<Tick> ticks;
    auto transaction = PropertyAnimationTransaction::transactionWithDuration(
        0.4, [&](const void *, const QString &key, const QVariant &value) {
            ticks.push_back({key, value.toDouble()});
            if (key == QStringLiteral("opacity"))
                segment->setOpacity(value.toDouble());
            return value;
        });
    ASSERT_TRUE(transaction->addAnimationOn("opacity", "opacity", 0.2, 0.9));
    ASSERT_TRUE(transaction->addAnimationOn("scale", "scale", 10.0, 20.0));
    auto observer = std::make_shared<TransactionNotificationLog>();
    transaction->addNotificationObserver(observer);
    transaction->addNotificationObserver(observer); // told once all the same

    qsizetype eventsAtCompletion = -1;
    transaction->startWithCompletionHandler([&](const std::shared_ptr<PropertyAnimationTransaction> &) {
        eventsAtCompletion = observer->events.size();
        undo.beginUndoGrouping();
        undo.registerUndo(segment.get(), [segment] { segment->setOpacity(0.2); });
        undo.setActionName(QStringLiteral("Fade"));
        undo.endUndoGrouping();
    });
    // The first tick, progress 0, came inside start.
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].key, QStringLiteral("opacity"));
    EXPECT_DOUBLE_EQ(ticks[0].value, 0.2);
    EXPECT_DOUBLE_EQ(ticks[1].value, 10.0);
    EXPECT_EQ(observer->events, (QStringList {"value opacity", "value scale"}));
    EXPECT_TRUE(transaction->started());
    EXPECT_FALSE(transaction->completed());

    ASSERT_TRUE(vktest::waitUntil([&] { return transaction->completed(); }));
    EXPECT_DOUBLE_EQ(segment->opacity(), 0.9);
    // Ticks in between, each opacity value no smaller than the one before.
    int between = 0;
    double last = 0.2;
    for (const Tick &tick : ticks) {
        if (tick.key != QStringLiteral("opacity"))
            continue;
        EXPECT_GE(tick.value, last);
        last = tick.value;
        between += tick.value > 0.2 && tick.value < 0.9;
    }
    EXPECT_GT(between, 0);
    // The completion handler ran before any end notice; the notices end with
    // each animator's end and last value, then the transaction's end.
    ASSERT_GE(eventsAtCompletion, 0);
    EXPECT_EQ(observer->events.mid(eventsAtCompletion),
              (QStringList {"done opacity", "value opacity", "done scale", "value scale", "transaction"}));
    const qsizetype ticksAtEnd = qsizetype(ticks.size());
    vktest::spinEventLoop(100);
    EXPECT_EQ(qsizetype(ticks.size()), ticksAtEnd);

    ASSERT_EQ(undo.undoActionName(), QStringLiteral("Fade"));
    undo.undo();
    EXPECT_DOUBLE_EQ(segment->opacity(), 0.2);
    EXPECT_FALSE(undo.canUndo());
}

TEST(PropertyAnimationTransactionTest, WithoutAnimationsItCompletesInsideStart)
{
    auto transaction = PropertyAnimationTransaction::transactionWithDuration(1.0);
    auto observer = std::make_shared<TransactionNotificationLog>();
    transaction->addNotificationObserver(observer);
    int completions = 0;
    transaction->startWithCompletionHandler([&](const auto &) { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(observer->events, QStringList {"transaction"});
    EXPECT_TRUE(transaction->completed());
    EXPECT_FALSE(transaction->started());
}

TEST(PropertyAnimationTransactionTest, SecondAddRetargetsAndLaterStartKeepsTheHandler)
{
    std::vector<Tick> ticks;
    auto transaction = PropertyAnimationTransaction::transactionWithDuration(
        0.1, [&](const void *, const QString &key, const QVariant &value) {
            ticks.push_back({key, value.toDouble()});
            return value;
        });
    const auto first = transaction->addAnimationOn("opacity", "o", 0.0, 1.0);
    const auto second = transaction->addAnimationOn("opacity", "o", 0.5, 0.7);
    EXPECT_EQ(first, second);
    EXPECT_EQ(transaction->animations().size(), 1u);
    EXPECT_DOUBLE_EQ(second->lastInterpolatedValue().toDouble(), 0.5);
    // Values no interpolator can blend give no animator.
    EXPECT_EQ(transaction->addAnimationOn("name", "n", 1.0, QStringLiteral("x")), nullptr);

    int completions = 0;
    transaction->startWithCompletionHandler([&](const auto &) { ++completions; });
    transaction->startWithCompletionHandler({});
    ASSERT_TRUE(vktest::waitUntil([&] { return transaction->completed(); }));
    EXPECT_EQ(completions, 1);
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front().value, 0.5);
    EXPECT_DOUBLE_EQ(ticks.back().value, 0.7);
}

// A cancelled transaction is silent from then on and leaves the context.
TEST(PropertyAnimationTransactionTest, CancelStopsTicksAndNoticesAndLeavesTheContext)
{
    const auto context = PropertyAnimationContext::current();
    int ticks = 0;
    const auto transaction = context->beginTransactionWithDuration(
        0.3, [&](const void *, const QString &, const QVariant &value) {
            ++ticks;
            return value;
        });
    ASSERT_TRUE(transaction);
    EXPECT_EQ(context->currentTransaction(), transaction);
    transaction->addAnimationOn("opacity", "opacity", 0.0, 1.0);
    auto observer = std::make_shared<TransactionNotificationLog>();
    transaction->addNotificationObserver(observer);
    int completions = 0;
    transaction->startWithCompletionHandler([&](const auto &) { ++completions; });
    vktest::spinEventLoop(60);
    transaction->cancel();
    const int ticksAtCancel = ticks;
    const qsizetype eventsAtCancel = observer->events.size();
    vktest::spinEventLoop(500);
    EXPECT_EQ(ticks, ticksAtCancel);
    EXPECT_EQ(observer->events.size(), eventsAtCancel);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(transaction->completed());
    EXPECT_TRUE(context->transactions().empty());
    EXPECT_EQ(context->currentTransaction(), nullptr);
}

TEST(PropertyAnimationTransactionTest, ContextListsTransactionsUntilTheyComplete)
{
    const auto context = PropertyAnimationContext::current();
    const auto first = context->beginTransactionWithDuration(0.1);
    first->addAnimationOn("opacity", "a", 0.0, 1.0);
    context->commitExistingTranscation();
    EXPECT_EQ(context->currentTransaction(), nullptr);
    EXPECT_TRUE(first->started());
    const auto second = context->beginTransaction();
    EXPECT_DOUBLE_EQ(second->duration(), 0.5);
    second->addAnimationOn("scale", "b", 1.0, 2.0);
    EXPECT_EQ(context->transactions().size(), 2u);
    EXPECT_EQ(context->transactionManagingTargettedKeyPath("a"), first);
    EXPECT_EQ(context->transactionManagingTargettedKeyPath("b"), second);
    ASSERT_TRUE(vktest::waitUntil([&] { return first->completed(); }));
    EXPECT_EQ(context->transactions().size(), 1u);
    EXPECT_EQ(context->currentTransaction(), second);

    context->disableAnimations();
    EXPECT_EQ(context->beginTransaction(), nullptr);
    EXPECT_EQ(context->beginTransactionWithDuration(1.0), nullptr);
    context->enableAnimations();
    EXPECT_NE(context->beginTransactionWithDuration(1.0), nullptr);
}
