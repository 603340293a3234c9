#pragma once
// The base of every transition renderer: it draws one transition between
// the picture of the segment that ends (the from side, texture one) and the
// picture of the segment that starts (the to side, texture two); either
// texture may be absent. The transition scene item gives it the eased time
// and the segment's parameters on every update traversal
// (updateTraversalWithTime) and asks it to draw on every draw of its
// drawable, with the item's OpenGL context current (renderForTime).
//
// Threads: used by one thread at a time, the thread that renders the scene
// (the main thread in the editor, the encoder's worker during an export);
// no locks.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <osg/ref_ptr>

#include <functional>
#include <memory>

class ColourSpace;
class ZephroSize;

namespace osg {
class Node;
class RenderInfo;
class Texture;
} // namespace osg

class Transition;
using TransitionPtr = std::shared_ptr<Transition>;

// What the factory's table holds as a kind's "class": the renderer class's
// name and its constructor.
struct TransitionRendererClass
{
    using Constructor = std::function<TransitionPtr(
        osg::Texture *imageOne, osg::Texture *imageTwo, const std::shared_ptr<const ColourSpace> &colorspace,
        osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size, plat::ErrorPtr *error)>;
    QString className;
    Constructor construct;
};

class QLXSHAREDEDITING_EXPORT Transition
{
public:
    // The exception the base's class constructor raises.
    static const QString kImplementMeException; // "ImplementMe"

    Transition(const QString &name, osg::Texture *imageOne, osg::Texture *imageTwo,
               std::shared_ptr<const ColourSpace> colorspace, osg::Node *targetNode, std::shared_ptr<ZephroSize> size);
    virtual ~Transition();
    Transition(const Transition &) = delete;
    Transition &operator=(const Transition &) = delete;

    // Abstract on the base: raises "ImplementMe" ("Not implemented - implement on a subclass").
    static TransitionPtr transitionWithImageOne(osg::Texture *imageOne, osg::Texture *imageTwo,
                                                const std::shared_ptr<const ColourSpace> &colorspace,
                                                osg::Node *targetNode, const std::shared_ptr<ZephroSize> &size,
                                                plat::ErrorPtr *error = nullptr);

    // --- Sides -------------------------------------------------------------
    int numberOfValidTextures() const;
    bool isFromTransition() const; // only the from side has a picture
    bool isToTransition() const; // only the to side has a picture
    bool isFromToTransition() const; // both sides

    // --- Properties ----------------------------------------------------------
    // The pictures' colour space, kept as given: the textures hold
    // colours the side items have already converted, so nothing converts
    // them again here.
    std::shared_ptr<const ColourSpace> colorspace() const { return m_colorspace; }
    QString filterName() const { return m_filterName; }
    void setFilterName(const QString &name) { m_filterName = name; }
    std::shared_ptr<ZephroSize> size() const { return m_size; }
    // The size in points (geometry) and in pixels (textures); (0, 0) without a size.
    QSizeF geometrySize() const;
    QSizeF textureSize() const;
    const QVariantMap &transitionProperties() const { return m_transitionProperties; }
    osg::Texture *textureOne() const;
    osg::Texture *textureTwo() const;
    osg::Node *targetNode() const;

    // --- What the scene item calls ---------------------------------------------
    // Takes the segment's parameters (the time is for subclasses).
    virtual void updateTraversalWithTime(double time, const QVariantMap &properties);
    // Draws the frame at the time into the current framebuffer; the base
    // draws nothing and answers true.
    virtual bool renderForTime(double time, const QRectF &renderBounds, osg::RenderInfo *renderInfo,
                               plat::ErrorPtr *error = nullptr);
    // Takes out of the scene graph whatever the renderer added to it.
    virtual void removeFromGraph();

    // The parameter of that name; invalid (and logged) when there is none.
    QVariant getTransitionPropertyWithName(const QString &name) const;

    virtual QString description() const;

private:
    osg::ref_ptr<osg::Texture> m_textureOne;
    osg::ref_ptr<osg::Texture> m_textureTwo;
    osg::ref_ptr<osg::Node> m_targetNode;
    std::shared_ptr<const ColourSpace> m_colorspace;
    QString m_filterName;
    std::shared_ptr<ZephroSize> m_size;
    QVariantMap m_transitionProperties;
};
