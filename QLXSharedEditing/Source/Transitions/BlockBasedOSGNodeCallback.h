#pragma once
// A scene-graph node callback that runs a block with the node and the
// visitor: when there is no block, or the block answers true, the traversal
// goes on below the node (the nested callback, else the node's children);
// when it answers false, that visitor skips the node's subgraph. Scene items
// use it for their per-frame update and for the cull test that keeps an item
// out of the main picture while a transition draws it.
//
// Threads: the block runs in whichever traversal reaches the node (the
// thread that renders the scene); the callback keeps no state of its own.
#include "QLXSharedEditingExport.h"

#include <osg/NodeCallback>

#include <functional>

class QLXSHAREDEDITING_EXPORT BlockBasedOSGNodeCallback : public osg::NodeCallback
{
public:
    using Block = std::function<bool(osg::Node *node, osg::NodeVisitor *visitor)>;

    explicit BlockBasedOSGNodeCallback(Block block);

    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "BlockBasedOSGNodeCallback"; }

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

protected:
    ~BlockBasedOSGNodeCallback() override;

private:
    Block m_block;
};
