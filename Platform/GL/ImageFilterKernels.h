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
    // It samples its images somewhere else than at p (displaced), so their
    // boxes are checked even where they cover the whole output.
    bool readsAwayFromPixel = false;
};

// The filters, built once.
const std::vector<Kernel> &kernels();
const Kernel *kernelNamed(const QString &name);

// How a program reads each of its images (s0, s1, s2), one character a
// slot, part of the program's key:
//   'n' no image: transparent;
//   'c' a colour, transparent outside its box; 'C' a colour whose box covers
//       every place the program reads;
//   't' a texture, transparent outside its box; 'T' a texture whose box
//       covers every place the program reads (no test per pixel);
//   'a' the same texture, box and placement as s0 (read once: the shader
//       compiler merges the two reads).
// A program made for one reading works only for images read that way, so
// each way gets a program of its own; a kind reads its images the same way
// on every frame, so it makes them on its first.
QString fragmentPrelude(const QString &slotKinds);
const char *vertexSource();

} // namespace plat::image_filter_detail
