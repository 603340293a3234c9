#pragma once
// A scene-graph drawable whose bounds and drawing belong to a delegate: the
// transition scene item hangs one under its target camera, so the
// renderer draws during that camera's pass. The bound is the delegate's
// size laid in the picture plane (x-z), centred on x; without a delegate
// (gone, or a clone) it draws nothing.
//
// Threads: drawn on the thread that renders the scene; the delegate is held
// weakly and must outlive any draw it is asked for (the item owns the
// drawable's camera).
#include "QLXSharedEditingExport.h"

#include <QtCore/QSizeF>

#include <osg/Drawable>

#include <memory>

class CocoaDrawableWrapperDelegate
{
public:
    virtual ~CocoaDrawableWrapperDelegate() = default;
    virtual QSizeF drawableBounds() const = 0;
    virtual void drawableImplementation(osg::RenderInfo *renderInfo) = 0;
};

class QLXSHAREDEDITING_EXPORT CocoaDrawableWrapper : public osg::Drawable
{
public:
    CocoaDrawableWrapper();
    explicit CocoaDrawableWrapper(std::weak_ptr<CocoaDrawableWrapperDelegate> delegate);
    CocoaDrawableWrapper(const CocoaDrawableWrapper &other, const osg::CopyOp &copyOp = osg::CopyOp::SHALLOW_COPY);

    osg::Object *cloneType() const override { return new CocoaDrawableWrapper(); }
    osg::Object *clone(const osg::CopyOp &) const override { return new CocoaDrawableWrapper(); }
    bool isSameKindAs(const osg::Object *object) const override
    {
        return dynamic_cast<const CocoaDrawableWrapper *>(object) != nullptr;
    }
    const char *libraryName() const override { return "QLXSharedEditing"; }
    const char *className() const override { return "CocoaDrawableWrapper"; }

    osg::BoundingBox computeBoundingBox() const override;
    void drawImplementation(osg::RenderInfo &renderInfo) const override;

private:
    std::weak_ptr<CocoaDrawableWrapperDelegate> m_delegate;
};
