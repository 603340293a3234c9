#pragma once
// Where the model's deferred work runs: the redraw queue's delayed delivery
// and its observer calls, and the model's delayed main-thread announcements
// (the folded selection change). The system scheduler uses the dispatch
// queues; tests put in a manual one and run the work when they choose.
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

    // The dispatch-queue scheduler (default-priority global queue, main queue).
    static std::shared_ptr<RedrawScheduler> systemScheduler();
};
