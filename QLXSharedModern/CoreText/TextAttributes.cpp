#include "QLXSharedModern/CoreText/TextAttributes.h"

#include <QtGui/QGuiApplication>

const QString kTextFontAttribute = QStringLiteral("font");
const QString kTextForegroundColorAttribute = QStringLiteral("foregroundColor");
const QString kTextParagraphStyleAttribute = QStringLiteral("paragraphStyle");

namespace TextAttributes {

QFont fontOf(const QVariantMap &attributes)
{
    const QVariant font = attributes.value(kTextFontAttribute);
    if (font.canConvert<QFont>())
        return font.value<QFont>();
    return QGuiApplication::font();
}

TextParagraphStyle paragraphStyleOf(const QVariantMap &attributes)
{
    const QVariant style = attributes.value(kTextParagraphStyleAttribute);
    if (style.canConvert<TextParagraphStyle>())
        return style.value<TextParagraphStyle>();
    return TextParagraphStyle();
}

} // namespace TextAttributes
