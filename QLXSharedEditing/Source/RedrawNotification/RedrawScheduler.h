#pragma once
// Where the model's deferred work runs: the redraw queue's delayed delivery
// and its observer calls, and the model's delayed main-thread announcements
// (the folded selection change), the drag manager's timers and the range
// selectors' delayed steps. The system scheduler uses the dispatch queues
// and the host clock; tests put in a manual one, run the work when they
// choose and move its clock (which the layers' animations can follow,
// plat::setLayerMediaTimeSource).
#include "QLXSharedEditingExport.h"

#include <functional>
#include <memory>

class QLXSHAREDEDITING_EXPORT RedrawScheduler
{
public:
    using Block = std::function<void()>;

    virtual ~RedrawScheduler();
    // Runs the block on a background thread `seconds` from now.
    virtual void runAfter(double seconds, Block block) = 0;
    // Runs the block on a background thread soon; blocks may run in parallel.
    virtual void runInBackground(Block block) = 0;
    // Runs the block on the main thread `seconds` from now.
    virtual void runOnMainAfter(double seconds, Block block) = 0;
    // Seconds on this scheduler's clock (the host clock's by default).
    virtual double now() const;

    // The dispatch-queue scheduler (default-priority global queue, main queue).
    static std::shared_ptr<RedrawScheduler> systemScheduler();
};
