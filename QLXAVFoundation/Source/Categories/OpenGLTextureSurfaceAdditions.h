#pragma once
// Surface operations of rectangle textures: filling a texture with the
// picture of a surface-backed pixel buffer (RGB, or 4:2:2 Y'CbCr when `yuv`),
// emptying it, and the text of a surface's size.
//
// Any thread; OpenGL work runs under the lock of the texture's context
// manager's selected context, given back on every path.
#include "QLXAVFoundationExport.h"

#include "QLXShared/Source/Video/Texture Management/OpenGLTexture.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

namespace OpenGLTexture_SurfaceAdditions {

// False and *error (domain "OpenGLTexture", code 0) without a context:
// "Unable to copy IOSurface to texture %d. There is no current context.";
// when the surface cannot be put into the texture (no surface, a format
// other than the flag says, a failed upload): "Unable to CGLTexImageIOSurface2D
// texture %d, error: %d" with the upload's status.
QLXAVFOUNDATION_EXPORT bool bindToIOSurface(OpenGLTexture &texture, const plat::PixelBufferPtr &surface, bool yuv,
                                            plat::ErrorPtr *error = nullptr);
// Gives the texture empty storage (0 x 0). False without an error when no
// context can be locked; false and *error ("Unable to unbind via
// CGLTexImageIOSurface2D texture %d, error: %d") when OpenGL refuses.
QLXAVFOUNDATION_EXPORT bool unbind(OpenGLTexture &texture, plat::ErrorPtr *error = nullptr);
// "%d x %d" of the surface's width and height.
QLXAVFOUNDATION_EXPORT QString describeSurface(const plat::PixelBufferPtr &surface);

} // namespace OpenGLTexture_SurfaceAdditions
