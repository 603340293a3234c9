#include "Platform/Layers/Layer.h"

#include "Platform/Layers/TransformComponents.h"

#include <QtCore/QHash>

// Layer: reading and writing properties by key and key path.

namespace plat {

namespace layer_key_value {

bool readDouble(const QVariant &v, double *out)
{
    if (!v.isValid() || !v.canConvert<double>() || v.metaType().id() == QMetaType::QString)
        return false;
    bool ok = false;
    *out = v.toDouble(&ok);
    return ok;
}

bool readBool(const QVariant &v, bool *out)
{
    if (v.metaType().id() != QMetaType::Bool && !v.canConvert<int>())
        return false;
    *out = v.toBool();
    return true;
}

bool readPoint(const QVariant &v, QPointF *out)
{
    if (v.metaType().id() != QMetaType::QPointF && v.metaType().id() != QMetaType::QPoint)
        return false;
    *out = v.toPointF();
    return true;
}

bool readSize(const QVariant &v, QSizeF *out)
{
    if (v.metaType().id() != QMetaType::QSizeF && v.metaType().id() != QMetaType::QSize)
        return false;
    *out = v.toSizeF();
    return true;
}

bool readRect(const QVariant &v, QRectF *out)
{
    if (v.metaType().id() != QMetaType::QRectF && v.metaType().id() != QMetaType::QRect)
        return false;
    *out = v.toRectF();
    return true;
}

bool readColor(const QVariant &v, QColor *out)
{
    if (v.metaType().id() != QMetaType::QColor)
        return false;
    *out = v.value<QColor>();
    return true;
}

bool readTransform(const QVariant &v, Transform3D *out)
{
    if (v.metaType() != QMetaType::fromType<Transform3D>())
        return false;
    *out = v.value<Transform3D>();
    return true;
}

bool readString(const QVariant &v, QString *out)
{
    if (v.metaType().id() != QMetaType::QString)
        return false;
    *out = v.toString();
    return true;
}

// One step into a geometric value: "x", "y", "width", "height", "origin",
// "size".
QVariant subValue(const QVariant &value, const QString &part)
{
    switch (value.metaType().id()) {
    case QMetaType::QPointF:
        if (part == QLatin1String("x"))
            return value.toPointF().x();
        if (part == QLatin1String("y"))
            return value.toPointF().y();
        break;
    case QMetaType::QSizeF:
        if (part == QLatin1String("width"))
            return value.toSizeF().width();
        if (part == QLatin1String("height"))
            return value.toSizeF().height();
        break;
    case QMetaType::QRectF:
        if (part == QLatin1String("origin"))
            return value.toRectF().topLeft();
        if (part == QLatin1String("size"))
            return value.toRectF().size();
        break;
    default: break;
    }
    return {};
}

QVariant withSubValue(const QVariant &value, const QString &part, const QVariant &partValue)
{
    double d = 0;
    switch (value.metaType().id()) {
    case QMetaType::QPointF: {
        QPointF p = value.toPointF();
        if (!readDouble(partValue, &d))
            return {};
        if (part == QLatin1String("x"))
            p.setX(d);
        else if (part == QLatin1String("y"))
            p.setY(d);
        else
            return {};
        return p;
    }
    case QMetaType::QSizeF: {
        QSizeF s = value.toSizeF();
        if (!readDouble(partValue, &d))
            return {};
        if (part == QLatin1String("width"))
            s.setWidth(d);
        else if (part == QLatin1String("height"))
            s.setHeight(d);
        else
            return {};
        return s;
    }
    case QMetaType::QRectF: {
        QRectF r = value.toRectF();
        if (part == QLatin1String("origin")) {
            QPointF p;
            if (!readPoint(partValue, &p))
                return {};
            r.moveTopLeft(p);
        } else if (part == QLatin1String("size")) {
            QSizeF s;
            if (!readSize(partValue, &s))
                return {};
            r.setSize(s);
        } else {
            return {};
        }
        return r;
    }
    default: break;
    }
    return {};
}

QVariant valueAtPath(QVariant value, const QStringList &parts, qsizetype from)
{
    for (qsizetype i = from; i < parts.size() && value.isValid(); ++i)
        value = subValue(value, parts[i]);
    return value;
}

QVariant replaceAtPath(const QVariant &value, const QStringList &parts, qsizetype from, const QVariant &newValue)
{
    if (from >= parts.size())
        return newValue;
    const QVariant inner = subValue(value, parts[from]);
    if (!inner.isValid())
        return {};
    const QVariant replaced = replaceAtPath(inner, parts, from + 1, newValue);
    if (!replaced.isValid())
        return {};
    return withSubValue(value, parts[from], replaced);
}

bool isTransformKey(const QString &key)
{
    return key == QLatin1String("transform") || key == QLatin1String("sublayerTransform");
}

// The layer's own keys, looked up once through a table instead of compared
// one by one.
enum class LayerKey {
    Unknown,
    Name,
    Bounds,
    Position,
    Frame,
    AnchorPoint,
    AnchorPointZ,
    ZPosition,
    Transform,
    SublayerTransform,
    GeometryFlipped,
    Hidden,
    Opacity,
    MasksToBounds,
    BackgroundColor,
    BorderColor,
    BorderWidth,
    CornerRadius,
    ShadowColor,
    ShadowOpacity,
    ShadowOffset,
    ShadowRadius,
    Contents,
    ContentsGravity,
    ContentsScale,
    MagnificationFilter,
    MinificationFilter,
    NeedsDisplayOnBoundsChange,
};

LayerKey layerKeyOf(const QString &key)
{
    static const QHash<QString, LayerKey> table = [] {
        QHash<QString, LayerKey> keys;
        keys.insert(QStringLiteral("name"), LayerKey::Name);
        keys.insert(QStringLiteral("bounds"), LayerKey::Bounds);
        keys.insert(QStringLiteral("position"), LayerKey::Position);
        keys.insert(QStringLiteral("frame"), LayerKey::Frame);
        keys.insert(QStringLiteral("anchorPoint"), LayerKey::AnchorPoint);
        keys.insert(QStringLiteral("anchorPointZ"), LayerKey::AnchorPointZ);
        keys.insert(QStringLiteral("zPosition"), LayerKey::ZPosition);
        keys.insert(QStringLiteral("transform"), LayerKey::Transform);
        keys.insert(QStringLiteral("sublayerTransform"), LayerKey::SublayerTransform);
        keys.insert(QStringLiteral("geometryFlipped"), LayerKey::GeometryFlipped);
        keys.insert(QStringLiteral("hidden"), LayerKey::Hidden);
        keys.insert(QStringLiteral("opacity"), LayerKey::Opacity);
        keys.insert(QStringLiteral("masksToBounds"), LayerKey::MasksToBounds);
        keys.insert(QStringLiteral("backgroundColor"), LayerKey::BackgroundColor);
        keys.insert(QStringLiteral("borderColor"), LayerKey::BorderColor);
        keys.insert(QStringLiteral("borderWidth"), LayerKey::BorderWidth);
        keys.insert(QStringLiteral("cornerRadius"), LayerKey::CornerRadius);
        keys.insert(QStringLiteral("shadowColor"), LayerKey::ShadowColor);
        keys.insert(QStringLiteral("shadowOpacity"), LayerKey::ShadowOpacity);
        keys.insert(QStringLiteral("shadowOffset"), LayerKey::ShadowOffset);
        keys.insert(QStringLiteral("shadowRadius"), LayerKey::ShadowRadius);
        keys.insert(QStringLiteral("contents"), LayerKey::Contents);
        keys.insert(QStringLiteral("contentsGravity"), LayerKey::ContentsGravity);
        keys.insert(QStringLiteral("contentsScale"), LayerKey::ContentsScale);
        keys.insert(QStringLiteral("magnificationFilter"), LayerKey::MagnificationFilter);
        keys.insert(QStringLiteral("minificationFilter"), LayerKey::MinificationFilter);
        keys.insert(QStringLiteral("needsDisplayOnBoundsChange"), LayerKey::NeedsDisplayOnBoundsChange);
        return keys;
    }();
    return table.value(key, LayerKey::Unknown);
}

} // namespace layer_key_value

// --- Key-value access --------------------------------------------------------------------------

QVariant Layer::valueForKey(const QString &key) const
{
    using layer_key_value::LayerKey;
    switch (layer_key_value::layerKeyOf(key)) {
    case LayerKey::Unknown: break;
    case LayerKey::Name: return m_name;
    case LayerKey::Bounds: return m_bounds;
    case LayerKey::Position: return m_position;
    case LayerKey::Frame: return frame();
    case LayerKey::AnchorPoint: return m_anchorPoint;
    case LayerKey::AnchorPointZ: return m_anchorPointZ;
    case LayerKey::ZPosition: return m_zPosition;
    case LayerKey::Transform: return QVariant::fromValue(m_transform);
    case LayerKey::SublayerTransform: return QVariant::fromValue(m_sublayerTransform);
    case LayerKey::GeometryFlipped: return m_geometryFlipped;
    case LayerKey::Hidden: return m_hidden;
    case LayerKey::Opacity: return double(m_opacity);
    case LayerKey::MasksToBounds: return m_masksToBounds;
    case LayerKey::BackgroundColor: return m_backgroundColor;
    case LayerKey::BorderColor: return m_borderColor;
    case LayerKey::BorderWidth: return m_borderWidth;
    case LayerKey::CornerRadius: return m_cornerRadius;
    case LayerKey::ShadowColor: return m_shadowColor;
    case LayerKey::ShadowOpacity: return double(m_shadowOpacity);
    case LayerKey::ShadowOffset: return m_shadowOffset;
    case LayerKey::ShadowRadius: return m_shadowRadius;
    case LayerKey::Contents: return m_contents;
    case LayerKey::ContentsGravity: return m_contentsGravity;
    case LayerKey::ContentsScale: return m_contentsScale;
    case LayerKey::MagnificationFilter: return m_magnificationFilter;
    case LayerKey::MinificationFilter: return m_minificationFilter;
    case LayerKey::NeedsDisplayOnBoundsChange: return m_needsDisplayOnBoundsChange;
    }
    return {};
}

bool Layer::setValueForKey(const QString &key, const QVariant &value)
{
    using layer_key_value::LayerKey;
    double d = 0;
    bool b = false;
    QPointF p;
    QSizeF s;
    QRectF r;
    QColor c;
    Transform3D t;
    QString text;
    switch (layer_key_value::layerKeyOf(key)) {
    case LayerKey::Unknown: return false;
    case LayerKey::Name:
        if (!layer_key_value::readString(value, &text))
            return false;
        setName(text);
        break;
    case LayerKey::Bounds:
        if (!layer_key_value::readRect(value, &r))
            return false;
        setBounds(r);
        break;
    case LayerKey::Position:
        if (!layer_key_value::readPoint(value, &p))
            return false;
        setPosition(p);
        break;
    case LayerKey::Frame:
        if (!layer_key_value::readRect(value, &r))
            return false;
        setFrame(r);
        break;
    case LayerKey::AnchorPoint:
        if (!layer_key_value::readPoint(value, &p))
            return false;
        setAnchorPoint(p);
        break;
    case LayerKey::AnchorPointZ:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setAnchorPointZ(d);
        break;
    case LayerKey::ZPosition:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setZPosition(d);
        break;
    case LayerKey::Transform:
        if (!layer_key_value::readTransform(value, &t))
            return false;
        setTransform(t);
        break;
    case LayerKey::SublayerTransform:
        if (!layer_key_value::readTransform(value, &t))
            return false;
        setSublayerTransform(t);
        break;
    case LayerKey::GeometryFlipped:
        if (!layer_key_value::readBool(value, &b))
            return false;
        setGeometryFlipped(b);
        break;
    case LayerKey::Hidden:
        if (!layer_key_value::readBool(value, &b))
            return false;
        setHidden(b);
        break;
    case LayerKey::Opacity:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setOpacity(float(d));
        break;
    case LayerKey::MasksToBounds:
        if (!layer_key_value::readBool(value, &b))
            return false;
        setMasksToBounds(b);
        break;
    case LayerKey::BackgroundColor:
        if (!layer_key_value::readColor(value, &c))
            return false;
        setBackgroundColor(c);
        break;
    case LayerKey::BorderColor:
        if (!layer_key_value::readColor(value, &c))
            return false;
        setBorderColor(c);
        break;
    case LayerKey::BorderWidth:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setBorderWidth(d);
        break;
    case LayerKey::CornerRadius:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setCornerRadius(d);
        break;
    case LayerKey::ShadowColor:
        if (!layer_key_value::readColor(value, &c))
            return false;
        setShadowColor(c);
        break;
    case LayerKey::ShadowOpacity:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setShadowOpacity(float(d));
        break;
    case LayerKey::ShadowOffset:
        if (!layer_key_value::readSize(value, &s))
            return false;
        setShadowOffset(s);
        break;
    case LayerKey::ShadowRadius:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setShadowRadius(d);
        break;
    case LayerKey::Contents:
        if (value.metaType().id() != QMetaType::QImage)
            return false;
        setContents(value.value<QImage>());
        break;
    case LayerKey::ContentsGravity:
        if (!layer_key_value::readString(value, &text))
            return false;
        setContentsGravity(text);
        break;
    case LayerKey::ContentsScale:
        if (!layer_key_value::readDouble(value, &d))
            return false;
        setContentsScale(d);
        break;
    case LayerKey::MagnificationFilter:
        if (!layer_key_value::readString(value, &text))
            return false;
        setMagnificationFilter(text);
        break;
    case LayerKey::MinificationFilter:
        if (!layer_key_value::readString(value, &text))
            return false;
        setMinificationFilter(text);
        break;
    case LayerKey::NeedsDisplayOnBoundsChange:
        if (!layer_key_value::readBool(value, &b))
            return false;
        setNeedsDisplayOnBoundsChange(b);
        break;
    }
    return true;
}

QVariant Layer::valueForKeyPath(const QString &keyPath) const
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return valueForKey(keyPath);
    const QString head = keyPath.left(dot);
    const QString rest = keyPath.mid(dot + 1);
    const QVariant base = valueForKey(head);
    if (layer_key_value::isTransformKey(head))
        return TransformComponents::decompose(base.value<Transform3D>()).value(rest);
    return layer_key_value::valueAtPath(base, rest.split(QLatin1Char('.')), 0);
}

bool Layer::setValueForKeyPath(const QString &keyPath, const QVariant &value)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return setValueForKey(keyPath, value);
    const QString head = keyPath.left(dot);
    const QString rest = keyPath.mid(dot + 1);
    const QVariant base = valueForKey(head);
    if (!base.isValid())
        return false;
    if (layer_key_value::isTransformKey(head)) {
        TransformComponents components = TransformComponents::decompose(base.value<Transform3D>());
        if (!components.setValue(rest, value))
            return false;
        return setValueForKey(head, QVariant::fromValue(components.compose()));
    }
    const QVariant replaced = layer_key_value::replaceAtPath(base, rest.split(QLatin1Char('.')), 0, value);
    return replaced.isValid() && setValueForKey(head, replaced);
}
} // namespace plat
