#pragma once
// printf-style formatting with typed arguments.
//
//   plat::format("Cannot add effect %@, %@", name, error)
//   plat::format("%-8s|%5.2f|%#x", label, seconds, flags)
//
// Conversions: %@ (an object's description), %d %i %u %o %x %X, %f %F %e %E
// %g %G %a %A, %c, %s, %p and %%, with the flags - + space # 0 and ', a
// width and a precision (digits or * taken from the next argument) and
// positional arguments (%2$@). Length modifiers (hh h l ll q L j z t) are
// accepted and ignored: every argument carries its own type and size, so an
// integer is never truncated or read with the wrong size.
//
// The format is code; outside text (names, paths, user input) must only ever
// be an argument. Arguments are checked against their conversions when the
// text is made; nothing is read beyond the arguments given and nothing is
// written through them (%n is refused). Problems show in the text itself:
//   "<%d: missing argument>"           fewer arguments than conversions
//   "<%d: wrong argument (text)>"      an argument of the wrong kind; the kind
//                                      is one of integer, floating-point,
//                                      character, text, object, pointer
//   "<%y: unknown conversion>"         an unknown or unfinished conversion
//   "<%n: not supported>"              %n
// Arguments left over after the last conversion are ignored. Widths and
// precisions above kMaxFormatFieldWidth are reduced to it.
//
// Accepted kinds:
//   %d %i %u %o %x %X  integers, characters (their code), enums
//   %f %e %g %a …      floating-point numbers and integers (converted)
//   %c                 characters and integers (a Unicode code point)
//   %s                 text: const char * (null prints "(null)"), QString,
//                      QByteArray (UTF-8), std::string, std::string_view
//   %@                 anything but a plain pointer: text, numbers, an
//                      object with a `QString description() const` member,
//                      a shared_ptr/unique_ptr/weak_ptr/pointer to such an
//                      object (null prints "(null)"), ErrorPtr, QVariant,
//                      QStringList, QVariantList, QVariantMap, QVariantHash,
//                      Qt points, sizes and rectangles (as describe() shows
//                      them), types with `toString()` (QUuid, QUrl, QDateTime, …)
//   %p                 pointers, smart pointers, C strings: the address as
//                      printf prints it ("(nil)" for null)
// An argument of any other type does not compile.
//
// Threads: stateless; safe on every thread.
#include "Platform/Foundation/Error.h"
#include "PlatformFoundationExport.h"

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <concepts>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

inline constexpr int kMaxFormatFieldWidth = 10000;

// The text %@ prints for a value held in a QVariant: "(null)" for an invalid
// variant, an error's description, strings and numbers as text, lists as
// "(a, b)", maps as "{key = value; key = value}", other types as Qt's
// debug text of them.
PLAT_FOUNDATION_EXPORT QString describe(const QVariant &value);

namespace format_detail {

// One argument, reduced to what the conversions need.
struct PLAT_FOUNDATION_EXPORT Arg
{
    enum class Kind : quint8 { Integer, Floating, Character, Text, Object, Pointer };

    // bits: the value converted to 64 bits (sign-extended when signed).
    static Arg integer(quint64 bits, int byteSize, bool isSigned);
    static Arg floating(double value);
    static Arg character(char32_t codePoint);
    static Arg text(QString value);
    static Arg cString(const char *value);
    static Arg object(QString description, const void *address);
    static Arg nullObject();
    static Arg pointer(const void *address);
    static Arg variant(const QVariant &value);

    Kind kind = Kind::Object;
    bool isSigned = false; // Integer
    bool isNull = false; // Text or Object made from a null pointer
    bool hasAddress = false; // whether %p can print it
    quint8 byteSize = 0; // Integer: size of the argument's type
    quint64 bits = 0; // Integer: the value's bits; Character: the code point
    double floatValue = 0; // Floating
    const void *address = nullptr;
    QString textValue; // Text, or an Object's description
};

template <typename T>
concept Describable = requires(const T &value)
{
    {
        value.description()
        } -> std::convertible_to<QString>;
};

template <typename T>
concept HasToString = requires(const T &value)
{
    {
        value.toString()
        } -> std::convertible_to<QString>;
};

template <typename T> struct SmartPointer : std::false_type
{};
template <typename T> struct SmartPointer<std::shared_ptr<T>> : std::true_type
{
    using Element = T;
};
template <typename T, typename D> struct SmartPointer<std::unique_ptr<T, D>> : std::true_type
{
    using Element = T;
};

template <typename T> inline constexpr bool kDependentFalse = false;

template <typename P> Arg fromPointee(const P *pointee)
{
    if constexpr (Describable<P>) {
        if (!pointee)
            return Arg::nullObject();
        return Arg::object(QString(pointee->description()), pointee);
    } else {
        return Arg::pointer(pointee);
    }
}

template <typename T> Arg makeArg(const T &value)
{
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return Arg::integer(quint64(value ? 1 : 0), 1, false);
    } else if constexpr (
        std::is_same_v<
            D,
            char> || std::is_same_v<D, char8_t> || std::is_same_v<D, char16_t> || std::is_same_v<D, char32_t> || std::is_same_v<D, wchar_t>) {
        return Arg::character(char32_t(std::make_unsigned_t<D>(value)));
    } else if constexpr (std::is_same_v<D, QChar>) {
        return Arg::character(char32_t(value.unicode()));
    } else if constexpr (std::is_enum_v<D>) {
        return makeArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        return Arg::integer(quint64(qint64(value)), int(sizeof(D)), true);
    } else if constexpr (std::is_integral_v<D>) {
        return Arg::integer(quint64(value), int(sizeof(D)), false);
    } else if constexpr (std::is_floating_point_v<D>) {
        return Arg::floating(double(value));
    } else if constexpr (std::is_array_v<D>) {
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<D>>, char>,
                      "plat::format: only char arrays (C strings) can be formatted");
        return Arg::cString(value);
    } else if constexpr (std::is_same_v<D, const char *> || std::is_same_v<D, char *>) {
        return Arg::cString(value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        return Arg::nullObject();
    } else if constexpr (std::is_same_v<D, QString>) {
        return Arg::text(value);
    } else if constexpr (std::is_same_v<D, QByteArray>) {
        return Arg::text(QString::fromUtf8(value));
    } else if constexpr (std::is_same_v<D, QStringView> || std::is_same_v<D, QLatin1String>) {
        return Arg::text(value.toString());
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
        return Arg::text(QString::fromUtf8(value.data(), qsizetype(value.size())));
    } else if constexpr (std::is_same_v<D, QVariant>) {
        return Arg::variant(value);
    } else if constexpr (std::
                             is_same_v<
                                 D,
                                 QStringList> || std::is_same_v<D, QVariantList> || std::is_same_v<D, QVariantMap> || std::is_same_v<D, QVariantHash> || std::is_same_v<D, QPoint> || std::is_same_v<D, QPointF> || std::is_same_v<D, QSize> || std::is_same_v<D, QSizeF> || std::is_same_v<D, QRect> || std::is_same_v<D, QRectF>) {
        return Arg::object(describe(QVariant::fromValue(value)), &value);
    } else if constexpr (Describable<D>) {
        return Arg::object(QString(value.description()), &value);
    } else if constexpr (std::is_pointer_v<D>) {
        return fromPointee<std::remove_cv_t<std::remove_pointer_t<D>>>(value);
    } else if constexpr (SmartPointer<D>::value) {
        return fromPointee<std::remove_cv_t<typename SmartPointer<D>::Element>>(value.get());
    } else if constexpr (HasToString<D>) {
        return Arg::object(QString(value.toString()), &value);
    } else {
        static_assert(kDependentFalse<D>, "plat::format: no conversion for this argument type");
    }
}

template <typename T> Arg makeArg(const std::weak_ptr<T> &value) { return makeArg(value.lock()); }

PLAT_FOUNDATION_EXPORT QString formatArgs(const char *fmt, std::span<const Arg> args);

} // namespace format_detail

// Formats fmt (UTF-8) with args; see above. A null fmt gives an empty text.
template <typename... Args> QString format(const char *fmt, const Args &...args)
{
    if constexpr (sizeof...(Args) == 0) {
        return format_detail::formatArgs(fmt, {});
    } else {
        const format_detail::Arg list[] = {format_detail::makeArg(args)...};
        return format_detail::formatArgs(fmt, std::span<const format_detail::Arg>(list));
    }
}

template <typename... Args> QString format(const QString &fmt, const Args &...args)
{
    const QByteArray utf8 = fmt.toUtf8();
    return format(utf8.constData(), args...);
}

} // namespace plat
