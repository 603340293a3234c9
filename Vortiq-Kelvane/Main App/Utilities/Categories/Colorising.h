#pragma once
// Tinting an image: a copy with the colour laid over its non-transparent
// pixels (source-atop), so an opaque colour gives a one-colour silhouette
// with the image's own opacity and a translucent colour tints it.
//
// Threads: stateless; any thread.
#include "VortiqKelvaneAppExport.h"

#include <QtGui/QColor>
#include <QtGui/QImage>

namespace Colorising {

VORTIQKELVANEAPP_EXPORT QImage coloredWith(const QImage &image, const QColor &colour);

} // namespace Colorising
