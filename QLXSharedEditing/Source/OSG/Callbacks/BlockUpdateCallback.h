#pragma once
// Blocks as scene-graph callbacks.
//
// BlockUpdateCallback runs its block with the node and the visitor on each
// traversal, then traverses (without a block it only traverses).
//
// BlockDraggerTransformCallback is a handle callback that lets its undo-aware
// base see each motion command first (one undo step per drag, at its first
// movement), then runs its block with the command, and answers the base's
// result (false once the undo target is gone; the block runs in every case).
//
// Threads: update blocks run in the traversal of whoever draws the scene;
// dragger blocks on the main thread (the viewer's event traversal).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Media Items/UndoAwareDraggerTransformCallback.h"

#include <osg/NodeCallback>

#include <functional>

class QLXSHAREDEDITING_EXPORT BlockUpdateCallback : public osg::NodeCallback
{
public:
    using Block = std::function<void(osg::Node *node, osg::NodeVisitor *visitor)>;

    explicit BlockUpdateCallback(Block block);

    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "BlockUpdateCallback"; }

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

protected:
    ~BlockUpdateCallback() override;

private:
    Block m_block;
};

class QLXSHAREDEDITING_EXPORT BlockDraggerTransformCallback : public UndoAwareDraggerTransformCallback
{
public:
    using Block = std::function<void(const osgManipulator::MotionCommand &command)>;

    BlockDraggerTransformCallback(const std::shared_ptr<OSGMediaUndo> &undo, const QString &actionName, Block block);

    using UndoAwareDraggerTransformCallback::receive;
    bool receive(const osgManipulator::MotionCommand &command) override;

protected:
    ~BlockDraggerTransformCallback() override;

private:
    Block m_block;
};
