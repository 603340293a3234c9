#pragma once
// The table of image filters (private to PlatformGL): each filter's input
// keys with their defaults, which of them are images (in sampler order), and
// the GLSL 1.20 body that computes one output pixel. See ImageFilter.h.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <vector>

namespace plat::image_filter_detail {

struct Kernel
{
    QString name;
    QVariantMap defaults; // every input key, images absent (null)
    QStringList imageKeys; // sampled as s0, s1, s2 in this order
    // GLSL: a function "vec4 kernel(vec2 p)" using s0(p)… and the uniforms
    // named by the non-image keys; empty for filters drawn specially.
    QString body;
};

// The filters, built once.
const std::vector<Kernel> &kernels();
const Kernel *kernelNamed(const QString &name);

// The shared prelude of every fragment program (samplers, sampling outside
// an image's box answers transparent) and the vertex program.
QString fragmentPrelude(int imageCount);
const char *vertexSource();

} // namespace plat::image_filter_detail
