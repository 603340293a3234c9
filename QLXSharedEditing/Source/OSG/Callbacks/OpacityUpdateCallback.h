#pragma once
// Fades one touch of a gesture: on each update traversal with a frame stamp
// it maps the frame's time from the item's segment onto the span of the
// touch's opacity keyframes, reads the value there and makes it (clamped to
// 0 … 1, times the item's effect opacity) the material's alpha.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/OSG/Callbacks/UpdateCallbackForOSGMediaItem.h"

#include <osg/Material>
#include <osg/ref_ptr>

#include <memory>

class KeyframeContainer;

class QLXSHAREDEDITING_EXPORT OpacityUpdateCallback : public UpdateCallbackForOSGMediaItem
{
public:
    // Empty keyframes, no material, no item.
    OpacityUpdateCallback();
    OpacityUpdateCallback(std::weak_ptr<BaseOSGMediaItem> item, std::shared_ptr<KeyframeContainer> keyframes,
                          osg::Material *material);
    // Copies the keyframes and shares the material.
    OpacityUpdateCallback(const OpacityUpdateCallback &other, const osg::CopyOp &copyop);

    osg::Object *cloneType() const override { return new OpacityUpdateCallback; }
    osg::Object *clone(const osg::CopyOp &copyop) const override { return new OpacityUpdateCallback(*this, copyop); }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const OpacityUpdateCallback *>(object) != nullptr;
    }
    const char *libraryName() const override { return "qlx"; }
    const char *className() const override { return "OpacityUpdateCallback"; }

    void operator()(osg::Node *node, osg::NodeVisitor *visitor) override;

    std::shared_ptr<KeyframeContainer> keyframes() const { return m_keyframes; }
    osg::Material *material() const { return m_material.get(); }

protected:
    ~OpacityUpdateCallback() override;

private:
    std::shared_ptr<KeyframeContainer> m_keyframes;
    osg::ref_ptr<osg::Material> m_material;
};
