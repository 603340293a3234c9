#include "QLXSharedEditing/Source/OSG/Media Items/OSGBitmapImageMediaItem.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/PictureSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/Model/TextSegment.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ArrowShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CGImageRenderer.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/CircleShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/KeypressShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/LineShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/RectangleShape.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/ShapeRenderer.h"
#include "QLXSharedEditing/Source/OSG/Media Items/Renderers/TextShape.h"
#include "QLXSharedEditing/Source/OSG/Utils/OSGUtils.h"

#include "QLXSharedModern/Colour Correction/ColourCorrection.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QPainter>

OSGBitmapImageMediaItem::OSGBitmapImageMediaItem(ConstructionKey key)
    : OSGImageMediaItem(key)
{}

OSGBitmapImageMediaItem::~OSGBitmapImageMediaItem() { m_context = QImage(); }

void OSGBitmapImageMediaItem::initWithSegment(const std::shared_ptr<BasicSegment> &segment,
                                              const std::shared_ptr<OSGOpenGLContextMaster> &openGLMaster,
                                              const std::shared_ptr<OSGBasicScene> &scene,
                                              const std::shared_ptr<OSGBasicScene> &undo)
{
    OSGImageMediaItem::initWithSegment(segment, openGLMaster, scene, undo);
    const auto self = std::static_pointer_cast<OSGImageMediaItem>(shared_from_this());
    std::shared_ptr<BasicRenderer> chosen = rendererForSegment(segment, self);
    if (!chosen)
        plat::Exception::raise(QStringLiteral("CantRender"), "Cannot render segment: %@", segment->description());
    m_renderer = std::move(chosen);
}

std::shared_ptr<BasicRenderer> OSGBitmapImageMediaItem::rendererForSegment(
    const std::shared_ptr<BasicSegment> &segment, const std::shared_ptr<OSGImageMediaItem> &item)
{
    std::shared_ptr<BasicRenderer> renderer;
    if (std::dynamic_pointer_cast<KeypressSegment>(segment))
        renderer = std::make_shared<KeypressShape>();
    else if (std::dynamic_pointer_cast<TextSegment>(segment))
        renderer = std::make_shared<TextShape>();
    else if (const auto shape = std::dynamic_pointer_cast<ShapeSegment>(segment)) {
        switch (shape->shapeType()) {
        case 0: renderer = std::make_shared<LineShape>(); break;
        case 1: renderer = std::make_shared<ArrowShape>(); break;
        case 3: renderer = std::make_shared<CircleShape>(); break;
        case 4: renderer = std::make_shared<ShapeRenderer>(); break;
        default: renderer = std::make_shared<RectangleShape>(); break;
        }
    } else if (std::dynamic_pointer_cast<PictureSegment>(segment))
        renderer = std::make_shared<CGImageRenderer>();
    if (renderer) {
        renderer->setSegment(segment);
        renderer->setOsgImageMediaItem(item);
    }
    return renderer;
}

void OSGBitmapImageMediaItem::releaseContexts() { m_context = QImage(); }

void OSGBitmapImageMediaItem::createDrawingContext()
{
    const std::shared_ptr<BasicSegment> owner = segment();
    const ColourSpacePtr space = owner ? owner->colorSpace() : nullptr;
    const QColorSpace colourSpace = ColourCorrection::createCGColorSpaceFromColorSyncProfile(
        space ? space->colourProfile() : nullptr);
    if (!colourSpace.isValid())
        return;
    m_context = OSGUtils::createDrawingContextForImage(m_osgImage.get());
    if (!m_context.isNull())
        m_context.setColorSpace(colourSpace);
}

void OSGBitmapImageMediaItem::_drawImage()
{
    const QSizeF size = visibleTextureSize();
    if (m_context.isNull() || !m_renderer)
        return;
    QPainter painter(&m_context);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The bitmap's first row is the bottom of the texture.
    painter.translate(0, m_context.height());
    painter.scale(1, -1);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, 0, size.width(), size.height()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_renderer->drawActualObjectIntoContext(painter, size);
}
