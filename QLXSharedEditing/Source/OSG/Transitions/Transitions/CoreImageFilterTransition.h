#pragma once
// The image-filter renderer: applies one named image filter
// (plat::ImageFilter, the names of Core Image's transition filters) to the
// two textures and draws the result into the framebuffer current at the
// draw. The filter, the input images (which read the textures in place by
// their OpenGL names) and the filter context are made on the first
// successful draw and kept; a failed first draw is tried again on the next.
// A missing side is a transparent image of the picture's pixel size.
// Subclasses (the image-filter kinds) name their filter, may rearrange the
// images once when they are made, and set the filter's inputs before every
// draw.
//
// Threads: as Transition (the drawing thread, with its context current).
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/QLXCIContext.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/Transition.h"

#include "Platform/GL/ImageFilter.h"

#include <QtCore/QSizeF>

class QLXSHAREDEDITING_EXPORT CoreImageFilterTransition : public Transition
{
public:
    static QString coreImageFilterName() { return QStringLiteral("CIDissolveTransition"); }
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);
    using Transition::Transition;

    bool renderForTime(double time, const QRectF &renderBounds, osg::RenderInfo *renderInfo,
                       plat::ErrorPtr *error = nullptr) override;

    const plat::ImageFilterPtr &transition() const { return m_transition; }
    const std::shared_ptr<QLXCIContext> &ciContext() const { return m_ciContext; }
    const plat::FilterImagePtr &fromImage() const { return m_fromImage; }
    const plat::FilterImagePtr &toImage() const { return m_toImage; }
    void setFromImage(const plat::FilterImagePtr &image) { m_fromImage = image; }
    void setToImage(const plat::FilterImagePtr &image) { m_toImage = image; }

    // Makes the input images once (see the class comment).
    virtual bool createResourcesDependentOnRenderPass(unsigned contextID, plat::ErrorPtr *error = nullptr);
    // Sets the filter's inputs for the time ("inputTime" on the base).
    virtual void updateCITransitionState(double time);
    // What is drawn: the filter's output on the base.
    virtual plat::FilterImagePtr outputImage() const;
    // (0, 0, pixel width, pixel height).
    QRectF extent() const;
    plat::FilterImagePtr imageFromTexture(osg::Texture *texture, unsigned contextID, plat::ErrorPtr *error = nullptr);
    void swapFromAndToImages() { std::swap(m_fromImage, m_toImage); }
    // Copies one parameter into a filter input (a missing one is logged).
    void applyTransitionProperty(const QString &name, const QString &inputKey);
    // Copies a "position" parameter ((0, 0) the centre, ±0.5 the edges,
    // beyond clamped) into the input as pixels; the default when missing.
    void applyTransitionProperty(const QString &name, const QString &inputKey, QSizeF defaultValue);

private:
    plat::ImageFilterPtr m_transition;
    std::shared_ptr<QLXCIContext> m_ciContext;
    plat::FilterImagePtr m_fromImage;
    plat::FilterImagePtr m_toImage;
};

// Makes a renderer of class T the way every image-filter kind is made.
template <class T>
TransitionPtr makeCoreImageTransition(osg::Texture *imageOne, osg::Texture *imageTwo,
                                      const std::shared_ptr<const ColourSpace> &colorspace, osg::Node *targetNode,
                                      const std::shared_ptr<ZephroSize> &size)
{
    return std::make_shared<T>(T::coreImageFilterName(), imageOne, imageTwo, colorspace, targetNode, size);
}
