#pragma once
// The text attributes of measured and drawn text: attribute keys of the
// attribute dictionaries (QVariantMap) and the paragraph style value.
//
//   kTextFontAttribute            QFont
//   kTextForegroundColorAttribute QColor
//   kTextParagraphStyleAttribute  TextParagraphStyle
//
// Threads: plain values; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtGui/QFont>

QLXSHAREDMODERN_EXPORT extern const QString kTextFontAttribute; // "font"
QLXSHAREDMODERN_EXPORT extern const QString kTextForegroundColorAttribute; // "foregroundColor"
QLXSHAREDMODERN_EXPORT extern const QString kTextParagraphStyleAttribute; // "paragraphStyle"

struct QLXSHAREDMODERN_EXPORT TextParagraphStyle
{
    enum class LineBreakMode { WordWrapping, CharWrapping, Clipping };
    enum class Alignment { Left, Center, Right, Justified };

    Alignment alignment = Alignment::Left;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;

    bool operator==(const TextParagraphStyle &other) const = default;
};

Q_DECLARE_METATYPE(TextParagraphStyle)

namespace TextAttributes {

// The font of the attributes; the application's default font when none is set.
QLXSHAREDMODERN_EXPORT QFont fontOf(const QVariantMap &attributes);
// The paragraph style of the attributes; the default style when none is set.
QLXSHAREDMODERN_EXPORT TextParagraphStyle paragraphStyleOf(const QVariantMap &attributes);

} // namespace TextAttributes
