#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/CocoaDrawableWrapper.h"

CocoaDrawableWrapper::CocoaDrawableWrapper() = default;

CocoaDrawableWrapper::CocoaDrawableWrapper(std::weak_ptr<CocoaDrawableWrapperDelegate> delegate)
    : m_delegate(std::move(delegate))
{
    setDataVariance(osg::Object::DYNAMIC);
    setUseDisplayList(false);
}

CocoaDrawableWrapper::CocoaDrawableWrapper(const CocoaDrawableWrapper &other, const osg::CopyOp &copyOp)
    : osg::Drawable(other, copyOp)
{}

osg::BoundingBox CocoaDrawableWrapper::computeBoundingBox() const
{
    const auto delegate = m_delegate.lock();
    const QSizeF size = delegate ? delegate->drawableBounds() : QSizeF();
    const float w = float(size.width());
    const float h = float(size.height());
    return osg::BoundingBox(-w / 2, 0, -h / 2, w / 2, 0, h / 2);
}

void CocoaDrawableWrapper::drawImplementation(osg::RenderInfo &renderInfo) const
{
    if (const auto delegate = m_delegate.lock())
        delegate->drawableImplementation(&renderInfo);
}
