#pragma once
// The properties a class of ours offers to key-value access, with the keys
// each depends on. Built once per class and shared by all its instances:
//
//   const plat::PropertyTable *Segment::propertyTable() const
//   {
//       static const plat::PropertyTable table = [] {
//           plat::PropertyTable t(Base::staticPropertyTable());   // or no base
//           t.add("name", &Segment::name, &Segment::setName)
//            .add("duration", &Segment::duration)                 // read-only
//            .add<Segment>("opacity",
//                          [](const Segment &s) { return QVariant(s.opacity()); },
//                          [](Segment &s, const QVariant &v) { s.setOpacity(v.toDouble()); })
//            .dependsOn("summary", {"name", "duration"})
//            .validator<Segment>("opacity", [](const Segment &, QVariant &v, plat::ErrorPtr *) {
//                v = qBound(0.0, v.toDouble(), 1.0); return true; });
//           return t;
//       }();
//       return &table;
//   }
//
// Member-function registrations convert values both ways: a getter's result
// goes into a QVariant (std::shared_ptr<T> of an Observable subclass as
// ObservablePtr, so key paths can go through it), and setValueForKey converts
// the given QVariant to the setter's parameter type before anything changes
// (a nil value for a number, bool or enum is refused; for other types it
// becomes the default value). Closure registrations get the QVariant as given.
// A key found in this table wins over the base table's.
//
// Threads: immutable after construction; read from any thread.
#include "PlatformFoundationExport.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Observable.h"

#include <QtCore/QHash>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <type_traits>

namespace plat {

class PLAT_FOUNDATION_EXPORT PropertyTable
{
public:
    using Getter = std::function<QVariant(const Observable &)>;
    using Setter = std::function<void(Observable &, const QVariant &)>;
    // Converts a value in place to what the setter takes; false with a reason when impossible.
    using Converter = std::function<bool(QVariant &value, QString *problem)>;
    using Validator = std::function<bool(const Observable &, QVariant &ioValue, ErrorPtr *error)>;

    struct Property
    {
        Getter get;
        Setter set; // empty: read-only
        Converter convert; // empty: the value is passed as given
    };

    explicit PropertyTable(const PropertyTable *base = nullptr);

    // Closures on the class T (T derives from Observable, non-virtually).
    template <class T>
    PropertyTable &add(const QString &key, std::function<QVariant(const T &)> get,
                       std::function<void(T &, const QVariant &)> set = {})
    {
        Property property;
        property.get = [get = std::move(get)](const Observable &o) { return get(static_cast<const T &>(o)); };
        if (set)
            property.set = [set = std::move(set)](Observable &o, const QVariant &v) { set(static_cast<T &>(o), v); };
        return addProperty(key, std::move(property));
    }

    // A getter and a setter of a class T (member functions; T derives from
    // Observable, non-virtually).
    template <class Get, class Set>
    requires(std::is_member_function_pointer_v<Get> &&std::is_member_function_pointer_v<Set>)
        PropertyTable &add(const QString &key, Get get, Set set)
    {
        using T = typename SetterTraits<Set>::Class;
        using Value = std::remove_cvref_t<typename SetterTraits<Set>::Argument>;
        Property property;
        property.get = memberGetter(get);
        property.set = [set](Observable &o, const QVariant &v) { (static_cast<T &>(o).*set)(fromVariant<Value>(v)); };
        property.convert = [](QVariant &v, QString *problem) { return convertTo<Value>(v, problem); };
        return addProperty(key, std::move(property));
    }

    // A read-only property (a member getter).
    template <class Get>
    requires std::is_member_function_pointer_v<Get> PropertyTable &add(const QString &key, Get get)
    {
        Property property;
        property.get = memberGetter(get);
        return addProperty(key, std::move(property));
    }

    PropertyTable &addProperty(const QString &key, Property property);

    // Observers of key are also told when one of these key paths changes.
    PropertyTable &dependsOn(const QString &key, const QStringList &affectingKeyPaths);

    // The validation hook of a key (see Observable::validateValueForKey).
    template <class T>
    PropertyTable &validator(const QString &key, std::function<bool(const T &, QVariant &, ErrorPtr *)> check)
    {
        return addValidator(key, [check = std::move(check)](const Observable &o, QVariant &v, ErrorPtr *e) {
            return check(static_cast<const T &>(o), v, e);
        });
    }
    PropertyTable &addValidator(const QString &key, Validator check);

    // Lookups, through the base tables.
    const Property *find(const QString &key) const;
    const Validator *findValidator(const QString &key) const;
    // Null when no table declares dependencies of key.
    const QStringList *dependencies(const QString &key) const;
    // Every registered key, this table's and its bases'.
    QStringList keys() const;

    // --- Value conversions used by the typed registrations -----------------
    template <class V> static QVariant toVariant(const V &value)
    {
        if constexpr (std::is_same_v<V, QVariant>) {
            return value;
        } else if constexpr (isObservablePointer<V>()) {
            return QVariant::fromValue(ObservablePtr(value));
        } else {
            return QVariant::fromValue(value);
        }
    }

    template <class V> static V fromVariant(const QVariant &value)
    {
        if constexpr (std::is_same_v<V, QVariant>) {
            return value;
        } else if constexpr (isObservablePointer<V>()) {
            return std::dynamic_pointer_cast<typename V::element_type>(value.value<ObservablePtr>());
        } else {
            return value.value<V>();
        }
    }

    template <class V> static bool convertTo(QVariant &value, QString *problem)
    {
        if constexpr (std::is_same_v<V, QVariant>) {
            return true;
        } else if constexpr (isObservablePointer<V>()) {
            return convertToObject(value, problem, [](const ObservablePtr &p) {
                return !p || std::dynamic_pointer_cast<typename V::element_type>(p) != nullptr;
            });
        } else {
            return convertToType(value, QMetaType::fromType<V>(), std::is_arithmetic_v<V> || std::is_enum_v<V>,
                                 problem);
        }
    }

private:
    template <class V> struct IsSharedPtr : std::false_type
    {};
    template <class U> struct IsSharedPtr<std::shared_ptr<U>> : std::true_type
    {};

    template <class V> static constexpr bool isObservablePointer()
    {
        if constexpr (IsSharedPtr<V>::value)
            return std::is_base_of_v<Observable, typename V::element_type>;
        else
            return false;
    }

    template <class M> struct GetterTraits;
    template <class C, class R> struct GetterTraits<R (C::*)() const>
    {
        using Class = C;
        using Result = R;
    };
    template <class C, class R> struct GetterTraits<R (C::*)() const noexcept>
    {
        using Class = C;
        using Result = R;
    };

    template <class M> struct SetterTraits;
    template <class C, class A> struct SetterTraits<void (C::*)(A)>
    {
        using Class = C;
        using Argument = A;
    };
    template <class C, class A> struct SetterTraits<void (C::*)(A) noexcept>
    {
        using Class = C;
        using Argument = A;
    };

    template <class Get> static Getter memberGetter(Get get)
    {
        using T = typename GetterTraits<Get>::Class;
        using R = std::remove_cvref_t<typename GetterTraits<Get>::Result>;
        return [get](const Observable &o) { return toVariant<R>((static_cast<const T &>(o).*get)()); };
    }

    static bool convertToType(QVariant &value, QMetaType type, bool refusesNil, QString *problem);
    static bool convertToObject(QVariant &value, QString *problem,
                                const std::function<bool(const ObservablePtr &)> &isAcceptable);

    const PropertyTable *m_base;
    QHash<QString, Property> m_properties;
    QHash<QString, QStringList> m_dependencies;
    QHash<QString, Validator> m_validators;
};

} // namespace plat
