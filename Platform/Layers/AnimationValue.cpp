#include "Platform/Layers/AnimationValue.h"

#include "Platform/Layers/Transform3D.h"
#include "Platform/Layers/TransformComponents.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <algorithm>

namespace plat {

namespace {

enum class Kind { Number, Point, Size, Rect, Color, Transform, List, Other };

Kind kindOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return Kind::Number;
    case QMetaType::QPointF:
    case QMetaType::QPoint: return Kind::Point;
    case QMetaType::QSizeF:
    case QMetaType::QSize: return Kind::Size;
    case QMetaType::QRectF:
    case QMetaType::QRect: return Kind::Rect;
    case QMetaType::QColor: return Kind::Color;
    case QMetaType::QVariantList: return Kind::List;
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<Transform3D>())
        return Kind::Transform;
    return Kind::Other;
}

double lerp(double a, double b, double f) { return a + (b - a) * f; }

bool splitsExactly(const Transform3D &t) { return TransformComponents::decompose(t).compose().fuzzyEquals(t, 1e-6); }

Transform3D interpolateTransform(const Transform3D &a, const Transform3D &b, double f)
{
    if (splitsExactly(a) && splitsExactly(b)) {
        const TransformComponents ca = TransformComponents::decompose(a);
        const TransformComponents cb = TransformComponents::decompose(b);
        TransformComponents r;
        r.scaleX = lerp(ca.scaleX, cb.scaleX, f);
        r.scaleY = lerp(ca.scaleY, cb.scaleY, f);
        r.scaleZ = lerp(ca.scaleZ, cb.scaleZ, f);
        r.rotationX = lerp(ca.rotationX, cb.rotationX, f);
        r.rotationY = lerp(ca.rotationY, cb.rotationY, f);
        r.rotationZ = lerp(ca.rotationZ, cb.rotationZ, f);
        r.translationX = lerp(ca.translationX, cb.translationX, f);
        r.translationY = lerp(ca.translationY, cb.translationY, f);
        r.translationZ = lerp(ca.translationZ, cb.translationZ, f);
        for (int i = 0; i < 4; ++i)
            r.perspective[i] = lerp(ca.perspective[i], cb.perspective[i], f);
        return r.compose();
    }
    Transform3D r;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            r.setM(i, j, lerp(a.m(i, j), b.m(i, j), f));
    return r;
}

QColor interpolateColor(const QColor &a, const QColor &b, double f)
{
    // An unset colour counts as transparent black, so fades to and from "no
    // colour" look right.
    const QColor ca = a.isValid() ? a.toRgb() : QColor(0, 0, 0, 0);
    const QColor cb = b.isValid() ? b.toRgb() : QColor(0, 0, 0, 0);
    QColor r;
    r.setRgbF(float(std::clamp(lerp(ca.redF(), cb.redF(), f), 0.0, 1.0)),
              float(std::clamp(lerp(ca.greenF(), cb.greenF(), f), 0.0, 1.0)),
              float(std::clamp(lerp(ca.blueF(), cb.blueF(), f), 0.0, 1.0)),
              float(std::clamp(lerp(ca.alphaF(), cb.alphaF(), f), 0.0, 1.0)));
    return r;
}

} // namespace

bool AnimationValue::isInterpolable(const QVariant &value) { return kindOf(value) != Kind::Other; }

QVariant AnimationValue::interpolate(const QVariant &from, const QVariant &to, double f)
{
    const Kind kind = kindOf(to);
    if (kind != kindOf(from) || kind == Kind::Other)
        return f < 0.5 ? from : to;
    switch (kind) {
    case Kind::Number: return lerp(from.toDouble(), to.toDouble(), f);
    case Kind::Point: {
        const QPointF a = from.toPointF(), b = to.toPointF();
        return QPointF(lerp(a.x(), b.x(), f), lerp(a.y(), b.y(), f));
    }
    case Kind::Size: {
        const QSizeF a = from.toSizeF(), b = to.toSizeF();
        return QSizeF(lerp(a.width(), b.width(), f), lerp(a.height(), b.height(), f));
    }
    case Kind::Rect: {
        const QRectF a = from.toRectF(), b = to.toRectF();
        return QRectF(lerp(a.x(), b.x(), f), lerp(a.y(), b.y(), f), lerp(a.width(), b.width(), f),
                      lerp(a.height(), b.height(), f));
    }
    case Kind::Color: return interpolateColor(from.value<QColor>(), to.value<QColor>(), f);
    case Kind::Transform:
        return QVariant::fromValue(interpolateTransform(from.value<Transform3D>(), to.value<Transform3D>(), f));
    case Kind::List: {
        const QVariantList a = from.toList(), b = to.toList();
        if (a.size() != b.size())
            return f < 0.5 ? from : to;
        QVariantList r;
        r.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            r.append(interpolate(a[i], b[i], f));
        return r;
    }
    case Kind::Other: break;
    }
    return to;
}

QVariant AnimationValue::add(const QVariant &a, const QVariant &b)
{
    const Kind kind = kindOf(b);
    if (kind != kindOf(a))
        return b;
    switch (kind) {
    case Kind::Number: return a.toDouble() + b.toDouble();
    case Kind::Point: return a.toPointF() + b.toPointF();
    case Kind::Size: return a.toSizeF() + b.toSizeF();
    case Kind::Rect: {
        const QRectF ra = a.toRectF(), rb = b.toRectF();
        return QRectF(ra.x() + rb.x(), ra.y() + rb.y(), ra.width() + rb.width(), ra.height() + rb.height());
    }
    case Kind::Color: {
        const QColor ca = a.value<QColor>().toRgb(), cb = b.value<QColor>().toRgb();
        QColor r;
        r.setRgbF(std::min(1.0f, ca.redF() + cb.redF()), std::min(1.0f, ca.greenF() + cb.greenF()),
                  std::min(1.0f, ca.blueF() + cb.blueF()), std::min(1.0f, ca.alphaF() + cb.alphaF()));
        return r;
    }
    case Kind::Transform: return QVariant::fromValue(a.value<Transform3D>() * b.value<Transform3D>());
    case Kind::List: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return b;
        QVariantList r;
        for (qsizetype i = 0; i < la.size(); ++i)
            r.append(add(la[i], lb[i]));
        return r;
    }
    case Kind::Other: break;
    }
    return b;
}

} // namespace plat
