#pragma once
// A task that runs even when its series was cancelled or failed: start()
// never looks at the cancelled flag. `__is_executing` and `__is_finished`
// are the two flags its queue watches.
//
// Threads: see SuperQueueOperation.
#include "Recording/SuperQueueOperation.h"

#include <functional>
#include <memory>

class VORTIQKELVANEAPP_EXPORT SuperQueueNonCancellableOperation : public SuperQueueOperation
{
public:
    using Block = std::function<void()>;

    static std::shared_ptr<SuperQueueNonCancellableOperation> operationWithTask(Block block, QString name = {});

    SuperQueueNonCancellableOperation(QString name, Block block);
    ~SuperQueueNonCancellableOperation() override;

    const Block &executionBlock() const { return m_executionBlock; }
    bool isCancellable() const override { return false; }
    void start() override;

protected:
    void main() override;

private:
    Block m_executionBlock;
};
