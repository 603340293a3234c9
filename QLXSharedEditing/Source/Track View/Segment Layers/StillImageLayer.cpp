#include "QLXSharedEditing/Source/Track View/Segment Layers/StillImageLayer.h"

StillImageLayer::StillImageLayer(double contentsScale)
    : ScaleAwareLayer(contentsScale)
{}

std::shared_ptr<StillImageLayer> StillImageLayer::create(double contentsScale)
{
    auto layer = std::make_shared<StillImageLayer>(contentsScale);
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    return layer;
}

void StillImageLayer::setRetainedImageContents(const QImage &image)
{
    m_image = image;
    setContents(image);
}

void StillImageLayer::display() { setContents(m_image); }

std::optional<plat::AnimationPtr> StillImageLayer::actionForLayer(plat::Layer &, const QString &key)
{
    if (key == QLatin1String("opacity"))
        return std::nullopt;
    return plat::AnimationPtr();
}
