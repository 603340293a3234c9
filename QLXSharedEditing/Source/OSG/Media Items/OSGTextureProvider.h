#pragma once
// An object that holds the OpenGL texture an item shows now (the current
// video frame): asked at every draw for the texture's name.
//
// Threads: asked in the draw traversal, with the drawing context current;
// the name must be valid in that context or one sharing with it.
#include "QLXSharedEditingExport.h"

class QLXSHAREDEDITING_EXPORT OSGTextureProvider
{
public:
    virtual ~OSGTextureProvider();
    // 0 when there is nothing to show.
    virtual unsigned int currentTextureForOSGItem() = 0;
    // Whether every texel of the texture named last is opaque (alpha 255 in
    // the texture itself), asked after currentTextureForOSGItem().
    virtual bool currentTextureIsOpaque() const { return false; }
};
