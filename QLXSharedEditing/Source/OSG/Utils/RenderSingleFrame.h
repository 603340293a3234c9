#pragma once
// A cull callback that lets the subgraph below it be drawn in one frame only:
// the frame after the flag was set (it is set when the callback is made).
// The cull traversal reads and clears the flag under the callback's mutex;
// whoever changes what the subgraph draws sets it again.
#include "QLXSharedEditingExport.h"

#include <osg/NodeCallback>

#include <mutex>

class QLXSHAREDEDITING_EXPORT RenderSingleFrame : public osg::NodeCallback
{
public:
    RenderSingleFrame() = default;

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    // The subgraph is drawn again in the next frame.
    void setRenderNextFrame();
    bool rendersNextFrame() const;

protected:
    ~RenderSingleFrame() override = default;

private:
    mutable std::mutex m_mutex;
    bool m_renderNext = true;
};
