#include "Platform/Layers/TextLayer.h"

#include "Platform/Layers/LayerDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace plat {

TextLayer::TextLayer()
    : m_alignmentMode(QStringLiteral("natural"))
    , m_truncationMode(QStringLiteral("none"))
{}

std::shared_ptr<TextLayer> TextLayer::layer() { return std::make_shared<TextLayer>(); }

LayerPtr TextLayer::makeCopy() const { return LayerPtr(new TextLayer(*this)); }

void TextLayer::setString(const QString &text) { changeProperty(QStringLiteral("string"), m_string, text, false); }
void TextLayer::setFont(const QFont &font) { changeProperty(QStringLiteral("font"), m_font, font, false); }
void TextLayer::setFontSize(double points)
{
    if (!(points > 0) || !std::isfinite(points))
        return;
    changeProperty(QStringLiteral("fontSize"), m_fontSize, points, false);
}
void TextLayer::setForegroundColor(const QColor &c)
{
    changeProperty(QStringLiteral("foregroundColor"), m_foregroundColor, c, false);
}
void TextLayer::setAlignmentMode(const QString &m)
{
    changeProperty(QStringLiteral("alignmentMode"), m_alignmentMode, m, false);
}
void TextLayer::setWrapped(bool w) { changeProperty(QStringLiteral("wrapped"), m_wrapped, w, false); }
void TextLayer::setTruncationMode(const QString &m)
{
    changeProperty(QStringLiteral("truncationMode"), m_truncationMode, m, false);
}

QFont TextLayer::effectiveFont() const
{
    QFont font = m_font;
    font.setPointSizeF(m_fontSize);
    return font;
}

int TextLayer::alignmentFlags() const
{
    int flags = Qt::AlignTop;
    if (m_alignmentMode == QLatin1String("center"))
        flags |= Qt::AlignHCenter;
    else if (m_alignmentMode == QLatin1String("right"))
        flags |= Qt::AlignRight;
    else if (m_alignmentMode == QLatin1String("justified"))
        flags |= Qt::AlignJustify;
    else
        flags |= Qt::AlignLeft;
    if (m_wrapped)
        flags |= Qt::TextWordWrap;
    return flags;
}

QSizeF TextLayer::preferredTextSize() const
{
    const QFontMetricsF metrics(effectiveFont());
    if (m_wrapped && bounds().width() > 0)
        return metrics.boundingRect(QRectF(0, 0, bounds().width(), 1e6), alignmentFlags(), m_string).size();
    return QSizeF(metrics.horizontalAdvance(m_string), metrics.height());
}

void TextLayer::renderContent(QPainter &painter) const
{
    Layer::renderContent(painter);
    if (m_string.isEmpty() || !m_foregroundColor.isValid())
        return;
    const QRectF b = bounds();
    const QFont font = effectiveFont();
    QString text = m_string;
    if (!m_wrapped && m_truncationMode != QLatin1String("none")) {
        Qt::TextElideMode mode = Qt::ElideRight;
        if (m_truncationMode == QLatin1String("start"))
            mode = Qt::ElideLeft;
        else if (m_truncationMode == QLatin1String("middle"))
            mode = Qt::ElideMiddle;
        text = QFontMetricsF(font).elidedText(text, mode, b.width());
    }
    painter.save();
    painter.setClipRect(b, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(m_foregroundColor);
    LayerDrawing::drawTextUpright(painter, b, alignmentFlags(), text);
    painter.restore();
}

QVariant TextLayer::valueForKey(const QString &key) const
{
    if (key == QLatin1String("string"))
        return m_string;
    if (key == QLatin1String("font"))
        return m_font;
    if (key == QLatin1String("fontSize"))
        return m_fontSize;
    if (key == QLatin1String("foregroundColor"))
        return m_foregroundColor;
    if (key == QLatin1String("alignmentMode"))
        return m_alignmentMode;
    if (key == QLatin1String("wrapped"))
        return m_wrapped;
    if (key == QLatin1String("truncationMode"))
        return m_truncationMode;
    return Layer::valueForKey(key);
}

bool TextLayer::setValueForKey(const QString &key, const QVariant &value)
{
    const int type = value.metaType().id();
    if (key == QLatin1String("string")) {
        if (type != QMetaType::QString)
            return false;
        setString(value.toString());
    } else if (key == QLatin1String("font")) {
        if (type != QMetaType::QFont)
            return false;
        setFont(value.value<QFont>());
    } else if (key == QLatin1String("fontSize")) {
        bool ok = false;
        const double size = value.toDouble(&ok);
        if (!ok || type == QMetaType::QString)
            return false;
        setFontSize(size);
    } else if (key == QLatin1String("foregroundColor")) {
        if (type != QMetaType::QColor)
            return false;
        setForegroundColor(value.value<QColor>());
    } else if (key == QLatin1String("alignmentMode")) {
        if (type != QMetaType::QString)
            return false;
        setAlignmentMode(value.toString());
    } else if (key == QLatin1String("wrapped")) {
        if (type != QMetaType::Bool)
            return false;
        setWrapped(value.toBool());
    } else if (key == QLatin1String("truncationMode")) {
        if (type != QMetaType::QString)
            return false;
        setTruncationMode(value.toString());
    } else {
        return Layer::setValueForKey(key, value);
    }
    return true;
}

bool TextLayer::isAnimatableKey(const QString &key) const
{
    return key == QLatin1String("fontSize") || key == QLatin1String("foregroundColor") || Layer::isAnimatableKey(key);
}

} // namespace plat
