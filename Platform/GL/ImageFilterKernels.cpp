#include "Platform/GL/ImageFilterKernels.h"

#include <QtGui/QColor>
#include <QtGui/QVector2D>
#include <QtGui/QVector4D>

#include <mutex>

namespace plat::image_filter_detail {

namespace {

const QStringList kTwoImages {QStringLiteral("inputImage"), QStringLiteral("inputTargetImage")};

// Every transition: A = inputImage, B = inputTargetImage (premultiplied,
// transparent outside their extents), t = inputTime clamped to 0..1.
const char *kDissolve = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    return mix(s0(p), s1(p), t);
})";

// k = 1 - |2t - 1|; the picture (A before the middle, B after) is washed
// with the colour C by k * max(0, 1 - |p - P| / (k * d)), d the diagonal of
// the domain.
const char *kFlash = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    vec4 base = t < 0.5 ? s0(p) : s1(p);
    float k = 1.0 - abs(2.0 * t - 1.0);
    if (k <= 0.0)
        return base;
    float d = length(uDomain.zw);
    float w = max(0.0, 1.0 - length(p - inputCenter) / (k * d));
    return mix(base, inputColor, k * w);
})";

// B where fract(p . (cos a, sin a) / W) < t, else A.
const char *kBars = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    float f = fract(dot(p, vec2(cos(inputAngle), sin(inputAngle))) / max(inputWidth, 1.0));
    return f < t ? s1(p) : s0(p);
})";

// A band of width b = w / 10 (w the extent's width) at s = t (w + b) - b:
// B left of it, A washed half with the colour on it, A right of it.
const char *kCopyMachine = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    float w = inputExtent.z;
    float b = w / 10.0;
    float s = t * (w + b) - b;
    float x = p.x - inputExtent.x;
    if (x < s)
        return s1(p);
    if (x < s + b)
        return mix(s0(p), inputColor, 0.5);
    return s0(p);
})";

// Holes on a lattice turned by the angle about the centre, squeezed across
// the angle by f = R / (R + compression): pitch 2R along the angle and 2Rf
// across it, each hole an ellipse of half-axes t * sqrt(2) * R and
// t * sqrt(2) * R * f (so at t = 1 the holes cover every cell, whatever the
// compression): B in a hole, A elsewhere.
const char *kMod = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    float R = max(inputRadius, 0.01);
    float f = R / (R + max(inputCompression, 0.0));
    vec2 q = p - inputCenter;
    float c = cos(-inputAngle);
    float s = sin(-inputAngle);
    q = vec2(c * q.x - s * q.y, s * q.x + c * q.y);
    q.y /= f;
    vec2 cell = q - 2.0 * R * floor(q / (2.0 * R) + 0.5);
    return length(cell) < t * 1.41421356 * R ? s1(p) : s0(p);
})";

// A rolls off along u = (cos a, sin a): with S0..S1 the extent's range
// along u, the shadow's width W = size * r (0 without a shadow amount) and
// L = S1 - t (S1 - S0 + r + W), A lies flat where p.u < L, on the cylinder
// (shaded from 1 down to 0.6) for L <= p.u < L + r, and B shows beyond,
// under the curl's shadow for e = p.u - L - r < W: black of opacity
// amount * (1 - e / W) laid over B, only inside the shadow extent when it
// is not empty.
const char *kPageCurl = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    vec2 u = vec2(cos(inputAngle), sin(inputAngle));
    vec2 o = inputExtent.xy;
    vec2 e = inputExtent.zw;
    float c0 = dot(o, u);
    float c1 = dot(o + vec2(e.x, 0.0), u);
    float c2 = dot(o + vec2(0.0, e.y), u);
    float c3 = dot(o + e, u);
    float S0 = min(min(c0, c1), min(c2, c3));
    float S1 = max(max(c0, c1), max(c2, c3));
    float r = max(inputRadius, 0.01);
    float amount = clamp(inputShadowAmount, 0.0, 1.0);
    float W = amount > 0.0 ? clamp(inputShadowSize, 0.0, 1.0) * r : 0.0;
    float L = S1 - t * (S1 - S0 + r + W);
    float d = dot(p, u) - L;
    if (d < 0.0)
        return s0(p);
    if (d < r) {
        vec4 a = s0(p);
        return vec4(a.rgb * (1.0 - 0.4 * d / r), a.a);
    }
    vec4 b = s1(p);
    vec4 x = inputShadowExtent;
    bool inExtent = x.z <= 0.0 || x.w <= 0.0
                    || (p.x >= x.x && p.y >= x.y && p.x < x.x + x.z && p.y < x.y + x.w);
    if (d - r >= W || !inExtent)
        return b;
    float k = amount * (1.0 - (d - r) / W);
    return vec4(b.rgb * (1.0 - k), b.a * (1.0 - k) + k);
})";

// A ring of width W at radius R = t (d + W) about the centre (d the
// extent's diagonal): B inside, A outside, and in the ring A displaced
// outwards by scale / 10 * sin(pi * phi) (phi = (R - |p - P|) / W, sampled
// at the texel centre) and lit by the shading image at phi: rgb * (0.5 + shade.r).
const char *kRipple = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    float W = max(inputWidth, 1.0);
    float d = length(inputExtent.zw);
    float R = t * (d + W);
    vec2 v = p - inputCenter;
    float dist = length(v);
    bool ring = dist >= R - W && dist < R;
    float phi = (R - dist) / W;
    vec2 n = dist > 0.0 ? v / dist : vec2(0.0);
    // One read of A serves both its plain part (q = p) and the ring.
    vec2 q = ring ? floor(p + n * inputScale * 0.1 * sin(3.14159265 * phi)) + 0.5 : p;
    vec4 a = s0(q);
    if (dist < R - W)
        return s1(p);
    if (!ring)
        return a;
    vec4 shade = s2(vec2(uBox2.x + phi * (uBox2.z - uBox2.x), 0.5 * (uBox2.y + uBox2.w)));
    return vec4(min(a.rgb * (0.5 + shade.r), vec3(a.a)), a.a);
})";

// A swipe: B where p.(cos a, sin a) lies below t of the extent's span, A beyond.
const char *kSwipe = R"(
vec4 kernel(vec2 p) {
    float t = clamp(inputTime, 0.0, 1.0);
    vec2 u = vec2(cos(inputAngle), sin(inputAngle));
    float lo = min(0.0, dot(inputExtent.zw, u));
    float hi = max(dot(vec2(inputExtent.z, 0.0), u), dot(vec2(0.0, inputExtent.w), u));
    hi = max(hi, dot(inputExtent.zw, u));
    float s = dot(p - inputExtent.xy, u);
    return s < lo + t * (hi - lo) ? s1(p) : s0(p);
})";

const char *kConstantColour = R"(
vec4 kernel(vec2 p) {
    return inputColor;
})";

QVector4D extent(double w, double h) { return QVector4D(0, 0, float(w), float(h)); }

std::vector<Kernel> build()
{
    const QVariantMap transition {{QStringLiteral("inputImage"), QVariant()},
                                  {QStringLiteral("inputTargetImage"), QVariant()},
                                  {QStringLiteral("inputTime"), 0.0}};
    auto with = [&transition](QVariantMap extra) {
        for (auto it = transition.cbegin(); it != transition.cend(); ++it)
            extra.insert(it.key(), it.value());
        return extra;
    };
    return {
        {QStringLiteral("CIDissolveTransition"), transition, kTwoImages, QString::fromLatin1(kDissolve)},
        {QStringLiteral("CIFlashTransition"),
         with({{QStringLiteral("inputCenter"), QVector2D(150, 150)},
               {QStringLiteral("inputColor"), QColor::fromRgbF(1, 0.8f, 0.6f, 1)},
               {QStringLiteral("inputExtent"), extent(300, 300)},
               {QStringLiteral("inputMaxStriationRadius"), 2.58},
               {QStringLiteral("inputStriationStrength"), 0.5},
               {QStringLiteral("inputStriationContrast"), 1.375},
               {QStringLiteral("inputFadeThreshold"), 0.85}}),
         kTwoImages, QString::fromLatin1(kFlash)},
        {QStringLiteral("CIBarsSwipeTransition"),
         with({{QStringLiteral("inputAngle"), 3.14},
               {QStringLiteral("inputWidth"), 30.0},
               {QStringLiteral("inputBarOffset"), 10.0}}),
         kTwoImages, QString::fromLatin1(kBars)},
        {QStringLiteral("CICopyMachineTransition"),
         with({{QStringLiteral("inputExtent"), extent(300, 300)},
               {QStringLiteral("inputColor"), QColor::fromRgbF(0.6f, 1, 0.8f, 1)},
               {QStringLiteral("inputAngle"), 0.0},
               {QStringLiteral("inputWidth"), 200.0},
               {QStringLiteral("inputOpacity"), 1.3}}),
         kTwoImages, QString::fromLatin1(kCopyMachine)},
        {QStringLiteral("CIModTransition"),
         with({{QStringLiteral("inputCenter"), QVector2D(150, 150)},
               {QStringLiteral("inputAngle"), 2.0},
               {QStringLiteral("inputRadius"), 150.0},
               {QStringLiteral("inputCompression"), 300.0}}),
         kTwoImages, QString::fromLatin1(kMod)},
        {QStringLiteral("CIPageCurlWithShadowTransition"),
         with({{QStringLiteral("inputExtent"), extent(300, 300)},
               {QStringLiteral("inputAngle"), 0.0},
               {QStringLiteral("inputRadius"), 100.0},
               {QStringLiteral("inputBacksideImage"), QVariant()},
               {QStringLiteral("inputShadowSize"), 0.5},
               {QStringLiteral("inputShadowAmount"), 0.7},
               {QStringLiteral("inputShadowExtent"), QVector4D(0, 0, 0, 0)}}),
         kTwoImages, QString::fromLatin1(kPageCurl)},
        {QStringLiteral("CIRippleTransition"),
         with({{QStringLiteral("inputShadingImage"), QVariant()},
               {QStringLiteral("inputCenter"), QVector2D(150, 150)},
               {QStringLiteral("inputExtent"), extent(300, 300)},
               {QStringLiteral("inputWidth"), 100.0},
               {QStringLiteral("inputScale"), 50.0}}),
         kTwoImages + QStringList {QStringLiteral("inputShadingImage")}, QString::fromLatin1(kRipple), true},
        {QStringLiteral("CISwipeTransition"),
         with({{QStringLiteral("inputExtent"), extent(300, 300)},
               {QStringLiteral("inputColor"), QColor::fromRgbF(1, 1, 1, 1)},
               {QStringLiteral("inputAngle"), 0.0},
               {QStringLiteral("inputWidth"), 300.0},
               {QStringLiteral("inputOpacity"), 0.0}}),
         kTwoImages, QString::fromLatin1(kSwipe)},
        // Drawn in two passes (ImageFilterContext): a box of (2 round(r) + 1)
        // pixels each way, coordinates clamped to the image's extent.
        {QStringLiteral("CIBoxBlur"),
         {{QStringLiteral("inputImage"), QVariant()}, {QStringLiteral("inputRadius"), 10.0}},
         {QStringLiteral("inputImage")},
         QString()},
        {QStringLiteral("CIConstantColorGenerator"),
         {{QStringLiteral("inputColor"), QColor::fromRgbF(1, 0, 0, 1)}},
         {},
         QString::fromLatin1(kConstantColour)},
    };
}

} // namespace

const std::vector<Kernel> &kernels()
{
    static std::vector<Kernel> table;
    static std::once_flag once;
    std::call_once(once, [] { table = build(); });
    return table;
}

const Kernel *kernelNamed(const QString &name)
{
    for (const Kernel &kernel : kernels())
        if (kernel.name == name)
            return &kernel;
    return nullptr;
}

QString fragmentPrelude(const QString &slotKinds)
{
    QString prelude = QStringLiteral("#version 120\n#extension GL_ARB_texture_rectangle : require\n"
                                     "varying vec2 p;\nuniform vec4 uDomain;\n");
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i);
        const QChar slot = i < slotKinds.size() ? slotKinds.at(i) : QLatin1Char('n');
        // A texture's pixel (0, 0) lies at uOrigin; uBox is (left, bottom, right, top).
        prelude += QStringLiteral("uniform sampler2DRect uTex%1;\nuniform vec4 uColour%1;\n"
                                  "uniform vec4 uBox%1;\nuniform vec2 uOrigin%1;\n")
                       .arg(n);
        const QString inside =
            QStringLiteral("q.x >= uBox%1.x && q.y >= uBox%1.y && q.x < uBox%1.z && q.y < uBox%1.w").arg(n);
        QString body;
        switch (slot.toLatin1()) {
        case 'c': body = QStringLiteral("return %1 ? uColour%2 : vec4(0.0);").arg(inside, n); break;
        case 'C': body = QStringLiteral("return uColour%1;").arg(n); break;
        case 't':
            body = QStringLiteral("vec4 c = texture2DRect(uTex%2, q - uOrigin%2);\n    return %1 ? c : vec4(0.0);")
                       .arg(inside, n);
            break;
        case 'T': body = QStringLiteral("return texture2DRect(uTex%1, q - uOrigin%1);").arg(n); break;
        case 'a': body = QStringLiteral("return s0(q);"); break;
        default: body = QStringLiteral("return vec4(0.0);"); break;
        }
        prelude += QStringLiteral("vec4 s%1(vec2 q) {\n    %2\n}\n").arg(n, body);
    }
    return prelude;
}

const char *vertexSource()
{
    return "#version 120\n"
           "attribute vec2 aPosition;\n"
           "attribute vec2 aCoordinate;\n"
           "varying vec2 p;\n"
           "void main() {\n"
           "    p = aCoordinate;\n"
           "    gl_Position = vec4(aPosition, 0.0, 1.0);\n"
           "}\n";
}

} // namespace plat::image_filter_detail
