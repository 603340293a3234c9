#pragma once
// Uploading a pixel buffer into a rectangle texture of the current OpenGL
// context: 32-bit BGRA and ARGB directly through GL_BGRA (internal format
// GL_RGBA); '2vuy' converted to BGRA first (Mesa has no texture format for
// packed 4:2:2 Y'CbCr) and stored as GL_RGB, so the texture samples as RGB
// either way. Other formats are refused.
//
// Runs on the thread whose OpenGL context is current; no state of its own.
#include "QLXSharedModernExport.h"

#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QString>

#include <cstdint>

namespace PixelBufferTextureUpload {

enum class Result { Uploaded, NoContext, BindFailed, UnsupportedFormat, UploadFailed };

// The GL texture target the uploads use (GL_TEXTURE_RECTANGLE).
QLXSHAREDMODERN_EXPORT std::uint32_t textureTarget();

// Binds the texture to the rectangle target and fills it with the buffer's
// pixels (width x height of the buffer). *glError receives the OpenGL error
// of a failed bind or upload.
QLXSHAREDMODERN_EXPORT Result upload(plat::PixelBuffer &buffer, std::uint32_t textureName, int *glError);

} // namespace PixelBufferTextureUpload
