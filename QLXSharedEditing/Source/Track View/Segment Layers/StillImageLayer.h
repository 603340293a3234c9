#pragma once
// A layer that shows one still picture and keeps it: a redisplay sets the
// same picture again instead of clearing it. Only its opacity animates.
//
// Main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include <QtGui/QImage>

class QLXSHAREDEDITING_EXPORT StillImageLayer : public ScaleAwareLayer
{
public:
    // At the contents scale of the layer it is shown in.
    explicit StillImageLayer(double contentsScale);
    static std::shared_ptr<StillImageLayer> create(double contentsScale);

    const QImage &retainedImageContents() const { return m_image; }
    void setRetainedImageContents(const QImage &image);

    void display() override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;

private:
    QImage m_image;
};
