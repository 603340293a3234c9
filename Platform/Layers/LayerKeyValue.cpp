#include "Platform/Layers/Layer.h"

#include "Platform/Layers/TransformComponents.h"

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
    default:
        break;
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
    default:
        break;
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

} // namespace layer_key_value

// --- Key-value access --------------------------------------------------------------------------

QVariant Layer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("name")) return m_name;
    if (key == QLatin1String("bounds")) return m_bounds;
    if (key == QLatin1String("position")) return m_position;
    if (key == QLatin1String("frame")) return frame();
    if (key == QLatin1String("anchorPoint")) return m_anchorPoint;
    if (key == QLatin1String("anchorPointZ")) return m_anchorPointZ;
    if (key == QLatin1String("zPosition")) return m_zPosition;
    if (key == QLatin1String("transform")) return QVariant::fromValue(m_transform);
    if (key == QLatin1String("sublayerTransform")) return QVariant::fromValue(m_sublayerTransform);
    if (key == QLatin1String("geometryFlipped")) return m_geometryFlipped;
    if (key == QLatin1String("hidden")) return m_hidden;
    if (key == QLatin1String("opacity")) return double(m_opacity);
    if (key == QLatin1String("masksToBounds")) return m_masksToBounds;
    if (key == QLatin1String("backgroundColor")) return m_backgroundColor;
    if (key == QLatin1String("borderColor")) return m_borderColor;
    if (key == QLatin1String("borderWidth")) return m_borderWidth;
    if (key == QLatin1String("cornerRadius")) return m_cornerRadius;
    if (key == QLatin1String("shadowColor")) return m_shadowColor;
    if (key == QLatin1String("shadowOpacity")) return double(m_shadowOpacity);
    if (key == QLatin1String("shadowOffset")) return m_shadowOffset;
    if (key == QLatin1String("shadowRadius")) return m_shadowRadius;
    if (key == QLatin1String("contents")) return m_contents;
    if (key == QLatin1String("contentsGravity")) return m_contentsGravity;
    if (key == QLatin1String("contentsScale")) return m_contentsScale;
    if (key == QLatin1String("magnificationFilter")) return m_magnificationFilter;
    if (key == QLatin1String("minificationFilter")) return m_minificationFilter;
    if (key == QLatin1String("needsDisplayOnBoundsChange")) return m_needsDisplayOnBoundsChange;
    return {};
}

bool Layer::setValueForKey(const QString &key, const QVariant &value)
{
    double d = 0;
    bool b = false;
    QPointF p;
    QSizeF s;
    QRectF r;
    QColor c;
    Transform3D t;
    QString text;
    if (key == QLatin1String("name")) {
        if (!layer_key_value::readString(value, &text)) return false;
        setName(text);
    } else if (key == QLatin1String("bounds")) {
        if (!layer_key_value::readRect(value, &r)) return false;
        setBounds(r);
    } else if (key == QLatin1String("position")) {
        if (!layer_key_value::readPoint(value, &p)) return false;
        setPosition(p);
    } else if (key == QLatin1String("frame")) {
        if (!layer_key_value::readRect(value, &r)) return false;
        setFrame(r);
    } else if (key == QLatin1String("anchorPoint")) {
        if (!layer_key_value::readPoint(value, &p)) return false;
        setAnchorPoint(p);
    } else if (key == QLatin1String("anchorPointZ")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setAnchorPointZ(d);
    } else if (key == QLatin1String("zPosition")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setZPosition(d);
    } else if (key == QLatin1String("transform")) {
        if (!layer_key_value::readTransform(value, &t)) return false;
        setTransform(t);
    } else if (key == QLatin1String("sublayerTransform")) {
        if (!layer_key_value::readTransform(value, &t)) return false;
        setSublayerTransform(t);
    } else if (key == QLatin1String("geometryFlipped")) {
        if (!layer_key_value::readBool(value, &b)) return false;
        setGeometryFlipped(b);
    } else if (key == QLatin1String("hidden")) {
        if (!layer_key_value::readBool(value, &b)) return false;
        setHidden(b);
    } else if (key == QLatin1String("opacity")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setOpacity(float(d));
    } else if (key == QLatin1String("masksToBounds")) {
        if (!layer_key_value::readBool(value, &b)) return false;
        setMasksToBounds(b);
    } else if (key == QLatin1String("backgroundColor")) {
        if (!layer_key_value::readColor(value, &c)) return false;
        setBackgroundColor(c);
    } else if (key == QLatin1String("borderColor")) {
        if (!layer_key_value::readColor(value, &c)) return false;
        setBorderColor(c);
    } else if (key == QLatin1String("borderWidth")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setBorderWidth(d);
    } else if (key == QLatin1String("cornerRadius")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setCornerRadius(d);
    } else if (key == QLatin1String("shadowColor")) {
        if (!layer_key_value::readColor(value, &c)) return false;
        setShadowColor(c);
    } else if (key == QLatin1String("shadowOpacity")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setShadowOpacity(float(d));
    } else if (key == QLatin1String("shadowOffset")) {
        if (!layer_key_value::readSize(value, &s)) return false;
        setShadowOffset(s);
    } else if (key == QLatin1String("shadowRadius")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setShadowRadius(d);
    } else if (key == QLatin1String("contents")) {
        if (value.metaType().id() != QMetaType::QImage) return false;
        setContents(value.value<QImage>());
    } else if (key == QLatin1String("contentsGravity")) {
        if (!layer_key_value::readString(value, &text)) return false;
        setContentsGravity(text);
    } else if (key == QLatin1String("contentsScale")) {
        if (!layer_key_value::readDouble(value, &d)) return false;
        setContentsScale(d);
    } else if (key == QLatin1String("magnificationFilter")) {
        if (!layer_key_value::readString(value, &text)) return false;
        setMagnificationFilter(text);
    } else if (key == QLatin1String("minificationFilter")) {
        if (!layer_key_value::readString(value, &text)) return false;
        setMinificationFilter(text);
    } else if (key == QLatin1String("needsDisplayOnBoundsChange")) {
        if (!layer_key_value::readBool(value, &b)) return false;
        setNeedsDisplayOnBoundsChange(b);
    } else {
        return false;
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
