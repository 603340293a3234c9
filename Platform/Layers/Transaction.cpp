#include "Platform/Layers/Transaction.h"

#include "Platform/Layers/LayerThreadCheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QtDebug>

#include <vector>

namespace plat {

namespace {

// Waits for its owners (the open transaction, the animations added in it and
// the groups of nested transactions) to let go, then runs the block on the
// main event loop.
struct CompletionGroup
{
    std::function<void()> block;
    std::shared_ptr<CompletionGroup> parent;

    ~CompletionGroup()
    {
        if (!block)
            return;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
    }
};

struct Frame
{
    bool implicit = false;
    std::optional<double> durationSeconds;
    std::optional<TimingFunction> timingFunction;
    std::optional<bool> disableActions;
    std::shared_ptr<CompletionGroup> group;
};

// Owned by the main thread.
std::vector<Frame> &frames()
{
    static std::vector<Frame> stack;
    return stack;
}

bool implicitCommitScheduled = false;

void pushFrame(bool implicit)
{
    Frame frame;
    frame.implicit = implicit;
    frame.group = std::make_shared<CompletionGroup>();
    if (!frames().empty())
        frame.group->parent = frames().back().group;
    frames().push_back(std::move(frame));
}

void commitImplicit()
{
    implicitCommitScheduled = false;
    if (frames().size() == 1 && frames().front().implicit)
        frames().pop_back();
}

void scheduleImplicitCommit()
{
    if (implicitCommitScheduled)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    implicitCommitScheduled = true;
    QMetaObject::invokeMethod(
        app, [] { commitImplicit(); }, Qt::QueuedConnection);
}

template <typename T> std::optional<T> lookup(std::optional<T> Frame::*member)
{
    for (auto it = frames().rbegin(); it != frames().rend(); ++it)
        if ((*it).*member)
            return (*it).*member;
    return std::nullopt;
}

Frame &innermost()
{
    Transaction::ensureOpen();
    return frames().back();
}

} // namespace

void Transaction::ensureOpen()
{
    requireLayerMainThread("Transaction::ensureOpen");
    if (!frames().empty())
        return;
    pushFrame(true);
    scheduleImplicitCommit();
}

void Transaction::begin()
{
    requireLayerMainThread("Transaction::begin");
    pushFrame(false);
}

void Transaction::commit()
{
    requireLayerMainThread("Transaction::commit");
    if (frames().empty() || frames().back().implicit) {
        qWarning("Layer transaction committed without a matching begin; ignored");
        return;
    }
    frames().pop_back();
    if (frames().size() == 1 && frames().front().implicit)
        scheduleImplicitCommit();
}

void Transaction::flush()
{
    requireLayerMainThread("Transaction::flush");
    if (frames().size() == 1 && frames().front().implicit)
        frames().pop_back();
}

int Transaction::explicitDepth()
{
    requireLayerMainThread("Transaction::explicitDepth");
    int depth = 0;
    for (const Frame &frame : frames())
        if (!frame.implicit)
            ++depth;
    return depth;
}

double Transaction::animationDuration()
{
    requireLayerMainThread("Transaction::animationDuration");
    return lookup(&Frame::durationSeconds).value_or(kDefaultAnimationDurationSeconds);
}

void Transaction::setAnimationDuration(double seconds)
{
    requireLayerMainThread("Transaction::setAnimationDuration");
    innermost().durationSeconds = seconds > 0 ? seconds : 0;
}

TimingFunction Transaction::animationTimingFunction()
{
    requireLayerMainThread("Transaction::animationTimingFunction");
    return lookup(&Frame::timingFunction).value_or(TimingFunction::defaultCurve());
}

void Transaction::setAnimationTimingFunction(std::optional<TimingFunction> function)
{
    requireLayerMainThread("Transaction::setAnimationTimingFunction");
    innermost().timingFunction = function;
}

bool Transaction::disableActions()
{
    requireLayerMainThread("Transaction::disableActions");
    return lookup(&Frame::disableActions).value_or(false);
}

void Transaction::setDisableActions(bool disable)
{
    requireLayerMainThread("Transaction::setDisableActions");
    innermost().disableActions = disable;
}

std::function<void()> Transaction::completionBlock()
{
    requireLayerMainThread("Transaction::completionBlock");
    if (frames().empty())
        return {};
    return frames().back().group->block;
}

void Transaction::setCompletionBlock(std::function<void()> block)
{
    requireLayerMainThread("Transaction::setCompletionBlock");
    innermost().group->block = std::move(block);
}

std::shared_ptr<void> Transaction::completionTokenForAnimation()
{
    requireLayerMainThread("Transaction::completionTokenForAnimation");
    return innermost().group;
}

} // namespace plat
