#include "Recording/SuperQueueNonCancellableOperation.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <utility>

std::shared_ptr<SuperQueueNonCancellableOperation> SuperQueueNonCancellableOperation::operationWithTask(Block block,
                                                                                                        QString name)
{
    return std::make_shared<SuperQueueNonCancellableOperation>(std::move(name), std::move(block));
}

SuperQueueNonCancellableOperation::SuperQueueNonCancellableOperation(QString name, Block block)
    : SuperQueueOperation(std::move(name))
    , m_executionBlock(std::move(block))
{}

SuperQueueNonCancellableOperation::~SuperQueueNonCancellableOperation() = default;

void SuperQueueNonCancellableOperation::start()
{
    if (isExecuting() || isFinished())
        return;
    m_executing.store(true);
    main();
    m_executing.store(false);
    m_finished.store(true);
}

void SuperQueueNonCancellableOperation::main()
{
    QLXLogInArea(kLoggingSuperQueue, kQLXLogFlagInfo, kQLXLogAsync, "Executing block: %@", name());
    if (m_executionBlock)
        m_executionBlock();
}
