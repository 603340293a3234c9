#include "Platform/GL/GLRendererInfo.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/qguiapplication_platform.h>

#include <GL/glx.h>
#include <GL/glxext.h>

namespace plat {

namespace {

using QueryCurrentInteger = Bool (*)(int attribute, unsigned int *value);
using QueryInteger = Bool (*)(Display *, int screen, int renderer, int attribute, unsigned int *value);
using QueryString = const char *(*)(Display *, int screen, int renderer, int attribute);

template <typename Function> Function lookUp(const char *name)
{
    return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(name)));
}

Display *qtX11Display()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QString glString(QOpenGLContext *context, GLenum name)
{
    using GetString = const GLubyte *(APIENTRY *)(GLenum);
    auto getString = reinterpret_cast<GetString>(context->getProcAddress("glGetString"));
    const GLubyte *text = getString ? getString(name) : nullptr;
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

} // namespace

std::optional<GLRendererInfo> GLRendererInfo::forCurrentContext()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return std::nullopt;
    GLRendererInfo info;
    info.renderer = glString(context, GL_RENDERER);
    info.vendor = glString(context, GL_VENDOR);
    info.version = glString(context, GL_VERSION);
    auto queryInteger = lookUp<QueryCurrentInteger>("glXQueryCurrentRendererIntegerMESA");
    unsigned int values[2] = {0, 0};
    if (queryInteger && queryInteger(GLX_RENDERER_ACCELERATED_MESA, values)) {
        info.hasRendererQuery = true;
        info.accelerated = values[0] != 0;
        if (queryInteger(GLX_RENDERER_VENDOR_ID_MESA, values))
            info.vendorID = values[0];
        if (queryInteger(GLX_RENDERER_DEVICE_ID_MESA, values))
            info.deviceID = values[0];
        if (queryInteger(GLX_RENDERER_VIDEO_MEMORY_MESA, values))
            info.videoMemoryMegabytes = std::int32_t(values[0]);
    }
    return info;
}

std::optional<GLRendererInfo> GLRendererInfo::forDefaultScreen()
{
    Display *display = qtX11Display();
    if (!display)
        return std::nullopt;
    auto queryInteger = lookUp<QueryInteger>("glXQueryRendererIntegerMESA");
    auto queryString = lookUp<QueryString>("glXQueryRendererStringMESA");
    const int screen = DefaultScreen(display);
    unsigned int values[2] = {0, 0};
    if (!queryInteger || !queryInteger(display, screen, 0, GLX_RENDERER_ACCELERATED_MESA, values))
        return std::nullopt;
    GLRendererInfo info;
    info.hasRendererQuery = true;
    info.accelerated = values[0] != 0;
    if (queryInteger(display, screen, 0, GLX_RENDERER_VENDOR_ID_MESA, values))
        info.vendorID = values[0];
    if (queryInteger(display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA, values))
        info.deviceID = values[0];
    if (queryInteger(display, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, values))
        info.videoMemoryMegabytes = std::int32_t(values[0]);
    if (queryString) {
        if (const char *vendor = queryString(display, screen, 0, GLX_RENDERER_VENDOR_ID_MESA))
            info.vendor = QString::fromUtf8(vendor);
        if (const char *device = queryString(display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA))
            info.renderer = QString::fromUtf8(device);
    }
    return info;
}

} // namespace plat
