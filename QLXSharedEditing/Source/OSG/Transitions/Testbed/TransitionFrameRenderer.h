#pragma once
// One transition kind drawn off screen between two pictures, a frame at a
// time, the way the scene item draws it (the kind's renderer under a
// drawable of the "CI Transition Renderer" geode, the pictures as rectangle
// textures): the transition previews are made with it and the renderers'
// benchmark times it.
//
// Threads: the thread that made it; it owns an embedded renderer and the
// OpenGL context it draws in.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QImage>

#include <memory>

class QLXSHAREDEDITING_EXPORT TransitionFrameRenderer
{
public:
    // The kind's defaults, then the given properties (a list entry's
    // choice), apply. Both pictures are scaled to the size; a null picture
    // is a missing side (no texture, as the scene item gives it).
    TransitionFrameRenderer(const QString &kind, const QVariantMap &properties, const QImage &from, const QImage &to,
                            QSize size);
    ~TransitionFrameRenderer();
    TransitionFrameRenderer(const TransitionFrameRenderer &) = delete;
    TransitionFrameRenderer &operator=(const TransitionFrameRenderer &) = delete;

    // The kind's renderer was made and the context could be set up (*error
    // says why not).
    bool isReady(plat::ErrorPtr *error = nullptr) const;
    // Draws the frame at the renderer time (0..1) and waits for the GPU to
    // finish it; *picture (when given) is the frame read back, top row first.
    bool renderAt(double time, QImage *picture = nullptr, plat::ErrorPtr *error = nullptr);
    // What the image filters made in this context so far (textures,
    // framebuffers and programs): a kind makes all it needs on its first frame.
    int glObjectsMade() const { return m_glObjectsMade; }

private:
    struct Graph;
    std::unique_ptr<Graph> m_graph;
    int m_glObjectsMade = 0;
};
