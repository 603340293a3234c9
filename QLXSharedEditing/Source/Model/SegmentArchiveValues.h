#pragma once
// Archive forms of the colour and font values that segments keep in their
// property bags and the editors' settings: a colour is archived as a small
// object of class "QLXColour" with its RGB components and alpha ("r", "g",
// "b", "a", doubles 0-1), a font as one of class "QLXFont" with its family,
// point size, weight and italic flag. Both are registered as value classes
// of the archive registry when the library loads.
//
// Decoding refuses components outside 0-1, non-finite numbers and fonts
// without a family or with a size that is not positive, so a damaged archive
// never yields a colour or font the drawing code cannot use.
//
// Stateless; thread-safe.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

QLXSHAREDEDITING_EXPORT extern const QString kColourArchiveClassName; // "QLXColour"
QLXSHAREDEDITING_EXPORT extern const QString kFontArchiveClassName; // "QLXFont"

namespace SegmentArchiveValues {

// Registers both value classes (already done at load; repeating changes nothing).
QLXSHAREDEDITING_EXPORT bool registerArchiveValueClasses(plat::ErrorPtr *error = nullptr);

// A colour as keyed-archive data (through its RGB form); empty for an invalid colour.
QLXSHAREDEDITING_EXPORT QByteArray archivedColour(const QColor &colour);
// The colour of such data; an invalid colour for anything else.
QLXSHAREDEDITING_EXPORT QColor unarchivedColour(const QByteArray &data);

QLXSHAREDEDITING_EXPORT QByteArray archivedFont(const QFont &font);
// The font of such data; nullopt-like: a default QFont and false in *ok for anything else.
QLXSHAREDEDITING_EXPORT QFont unarchivedFont(const QByteArray &data, bool *ok = nullptr);

// Unarchives data that holds a colour or a font (the two classes the
// editors' settings store); an invalid QVariant for anything else.
QLXSHAREDEDITING_EXPORT QVariant unarchivedSettingValue(const QByteArray &data);

} // namespace SegmentArchiveValues
