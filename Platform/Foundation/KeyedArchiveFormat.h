#pragma once
// Names and text forms of the keyed-archive layout, shared by the archiver and
// the unarchiver. Private to PlatformFoundation.
#include "PlatformFoundationExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <exception>
#include <optional>

namespace plat::keyedarchive {

// Keys of the top-level dictionary.
inline constexpr char kArchiverKey[] = "$archiver";
inline constexpr char kTopKey[] = "$top";
inline constexpr char kObjectsKey[] = "$objects";
inline constexpr char kVersionKey[] = "$version";
// The first entry of $objects, what UID 0 refers to.
inline constexpr char kNullObject[] = "$null";

// Keys of object and class dictionaries.
inline constexpr char kClassKey[] = "$class";
inline constexpr char kClassNameKey[] = "$classname";
inline constexpr char kClassesKey[] = "$classes";

// Keys of the built-in collections: arrays and sets list their members under
// kItemsKey; dictionaries list keys and values in two arrays of equal length.
inline constexpr char kItemsKey[] = "items";
inline constexpr char kKeysKey[] = "keys";
inline constexpr char kValuesKey[] = "values";

// The key as stored: keys beginning with "$" get one more "$", so they can
// never be taken for the layout's own keys.
QString escapedKey(const QString &key);

// "{x, y}", "{w, h}", "{{x, y}, {w, h}}" with the shortest decimal form of
// each number that reads back exactly.
QString stringFromPoint(const QPointF &point);
QString stringFromSize(const QSizeF &size);
QString stringFromRect(const QRectF &rect);

// The reverse; blanks around numbers and braces are allowed. nullopt when the
// text is not of that form.
PLAT_FOUNDATION_EXPORT std::optional<QPointF> pointFromString(const QString &text);
std::optional<QSizeF> sizeFromString(const QString &text);
std::optional<QRectF> rectFromString(const QString &text);

// What an exception caught by the archiver or unarchiver says (its what()).
QString exceptionText(std::exception_ptr exception);

} // namespace plat::keyedarchive
