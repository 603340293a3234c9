#pragma once
// The classes keyed archives can hold, by the class name written into the
// archive: archivable objects (Coding subclasses, with a factory and a
// superclass), the built-in collections (array, dictionary, set) and value
// classes (QVariant types such as QPointF that are archived as small objects).
//
// Every class descends from kRootClassName. Allow-lists name classes; a class is
// allowed when it or one of its registered superclasses is named, so allowing
// kRootClassName allows every class. Superclasses are looked up by name when an
// archive is read or written, so classes may register in any order.
//
// Also keeps the process-wide class substitutions of decoding (an archived class
// name read as another class), which each unarchiver can override.
//
// Threads: registrations and look-ups may come from any thread (a
// reader/writer lock guards the tables).
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>

namespace plat {

class KeyedArchiver;
class KeyedUnarchiver;

class PLAT_FOUNDATION_EXPORT ArchiveClassRegistry
{
public:
    enum class Kind { Object, Array, Dictionary, Set, Value };

    // Makes a plain instance that initWithCoder() then fills in.
    using Factory = std::function<CodingPtr()>;
    // Writes a value's fields with the archiver's keyed operations.
    using ValueEncoder = std::function<void(KeyedArchiver &coder, const QVariant &value)>;
    // Reads them back. A null QVariant rejects the value: the decoder reports why
    // with coder.failWithError() (otherwise a generic error is recorded).
    using ValueDecoder = std::function<QVariant(KeyedUnarchiver &coder)>;

    struct ClassInfo
    {
        QString name;
        Kind kind = Kind::Object;
        QStringList hierarchy; // the class, its superclass, ..., kRootClassName
        Factory factory; // objects only; empty for the root class
        QMetaType valueType; // value classes only
        ValueEncoder encodeValue;
        ValueDecoder decodeValue;
    };

    // Built-in class names.
    static const QString kRootClassName; // ancestor of every class
    static const QString kArrayClassName; // QVariantList
    static const QString kDictionaryClassName; // QVariantMap
    static const QString kSetClassName; // a QVariantList of distinct members
    static const QString kPointClassName; // QPointF
    static const QString kSizeClassName; // QSizeF
    static const QString kRectClassName; // QRectF

    static ArchiveClassRegistry &shared();

    // Registers T (a Coding subclass) under className, made by std::make_shared<T>().
    template <class T>
    bool registerClass(const QString &className, const QString &superclassName = kRootClassName,
                       ErrorPtr *error = nullptr)
    {
        static_assert(std::is_base_of_v<Coding, T>, "archivable classes derive from plat::Coding");
        static_assert(std::is_default_constructible_v<T>, "give a factory for classes without a default constructor");
        return registerClass(
            className, superclassName, std::type_index(typeid(T)), [] { return std::make_shared<T>(); }, error);
    }

    // Registers T under className with its own factory.
    template <class T>
    bool registerClass(const QString &className, const QString &superclassName, Factory factory,
                       ErrorPtr *error = nullptr)
    {
        static_assert(std::is_base_of_v<Coding, T>, "archivable classes derive from plat::Coding");
        return registerClass(className, superclassName, std::type_index(typeid(T)), std::move(factory), error);
    }

    // Fails when the name is empty, built in, or already taken by another type,
    // or when the type is already registered under another name. Registering
    // the same type under the same name again replaces the entry.
    bool registerClass(const QString &className, const QString &superclassName, std::type_index type, Factory factory,
                       ErrorPtr *error = nullptr);

    // Registers a QVariant type archived as a small object of class className.
    template <class T>
    bool registerValueClass(const QString &className, ValueEncoder encode, ValueDecoder decode,
                            ErrorPtr *error = nullptr)
    {
        return registerValueClass(className, QMetaType::fromType<T>(), std::move(encode), std::move(decode), error);
    }
    bool registerValueClass(const QString &className, QMetaType type, ValueEncoder encode, ValueDecoder decode,
                            ErrorPtr *error = nullptr);

    // The class name of a registered object type (Coding itself answers
    // kRootClassName); empty when the type is not registered.
    QString classNameForType(std::type_index type) const;
    template <class T> QString classNameFor() const { return classNameForType(std::type_index(typeid(T))); }

    // The class of className with its hierarchy resolved; nullopt (and *error)
    // when the class or one of its superclasses is unknown.
    std::optional<ClassInfo> classInfo(const QString &className, ErrorPtr *error = nullptr) const;
    // The value class registered for a QVariant type.
    std::optional<ClassInfo> valueClassInfo(QMetaType type) const;

    // Whether a class with this hierarchy may be decoded where `allowed` applies.
    static bool isAllowed(const QStringList &hierarchy, const QStringList &allowed);

    // Process-wide substitution: archives naming archivedClassName decode as
    // className. An empty className removes the substitution.
    void setClassForClassName(const QString &className, const QString &archivedClassName);
    // The substitute for archivedClassName; empty when there is none.
    QString classForClassName(const QString &archivedClassName) const;

private:
    ArchiveClassRegistry();
    ~ArchiveClassRegistry();
    ArchiveClassRegistry(const ArchiveClassRegistry &) = delete;
    ArchiveClassRegistry &operator=(const ArchiveClassRegistry &) = delete;

    struct Private;
    std::unique_ptr<Private> d;
};

// Logs a refused registration (see registerArchiveClassWhenLoaded());
// answers `registered`.
PLAT_FOUNDATION_EXPORT bool reportArchiveClassRegistration(const QString &className, bool registered,
                                                           const ErrorPtr &error);

// Registers T as its library loads, in one line per class:
//   [[maybe_unused]] const bool kFooRegistered = plat::registerArchiveClassWhenLoaded<Foo>(Foo::kClassName);
// (made by std::make_shared<T>(), or by `factory`). A refused registration
// (a name clash: a programming error) is written to the Qt log as a critical
// message naming the class and the reason. Answers whether T was registered.
// Name a superclass whose constant lives in another file by its literal name
// (QStringLiteral("Base")): the order in which a library makes the constants
// of its files is not defined, so another file's constant may still be empty.
template <class T>
bool registerArchiveClassWhenLoaded(const QString &className,
                                    const QString &superclassName = ArchiveClassRegistry::kRootClassName)
{
    ErrorPtr error;
    const bool registered = ArchiveClassRegistry::shared().registerClass<T>(className, superclassName, &error);
    return reportArchiveClassRegistration(className, registered, error);
}

template <class T>
bool registerArchiveClassWhenLoaded(const QString &className, const QString &superclassName,
                                    ArchiveClassRegistry::Factory factory)
{
    ErrorPtr error;
    const bool registered = ArchiveClassRegistry::shared().registerClass<T>(className, superclassName,
                                                                            std::move(factory), &error);
    return reportArchiveClassRegistration(className, registered, error);
}

} // namespace plat
