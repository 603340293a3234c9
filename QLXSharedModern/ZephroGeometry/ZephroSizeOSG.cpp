// The size as the scene graph uses it: geometry in points, textures in pixels.
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

QSizeF ZephroSize::sizeForTextureUse() const { return sizeInPixels(); }

QSizeF ZephroSize::sizeForGeometryUse() const { return sizeInPoints(); }

bool ZephroSize::isEqualForGeometry(QSizeF points) const { return isEqualInPoints(points); }
