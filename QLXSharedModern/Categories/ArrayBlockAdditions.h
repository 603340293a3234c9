#pragma once
// Filtering and iterating lists with blocks, and filtering lists of objects by
// class: the vocabulary of the project model, the scene graph, the timeline
// and the inspector.
//
// Lists are sequence containers (std::vector, QList) and keep their order;
// every filter answers a new list of the same type. Elements tested by class
// are shared pointers to polymorphic objects; a class is named by an
// ObjectClass made with classOf<T>(), which tests "is a kind of" (the class or
// one derived from it) and "is exactly" (that class only).
//
//   auto segments = ArrayBlockAdditions::filteredArrayUsingBlock(items, [](const auto &item) { ... });
//   auto groups = ArrayBlockAdditions::filteredArrayIncludingClasses(items, {classOf<GroupSegment>()});
//
// Threads: stateless; each function only reads the list it is given.
#include "QLXSharedModern/Classes/ObjectClassName.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ArrayBlockAdditions {

// The exception a missing test raises: "NSArray (BlockAdditions)", reason
// "Invalid Argument".
inline const char *const kArrayBlockAdditionsExceptionName = "NSArray (BlockAdditions)";
inline const char *const kInvalidArgumentReason = "Invalid Argument";

namespace detail {

template <typename List> using ElementOf = typename List::value_type;

template <typename P> struct PointeeOf;
template <typename T> struct PointeeOf<std::shared_ptr<T>>
{
    using type = T;
};

// Whether a value the iteration block made counts as a result (non-null).
template <typename R> bool isPresent(const R &value)
{
    if constexpr (std::is_same_v<R, QVariant>)
        return value.isValid();
    else
        return static_cast<bool>(value);
}

template <typename R> struct ResultValue
{
    using type = R;
    static R take(R &&value) { return std::move(value); }
};
template <typename T> struct ResultValue<std::optional<T>>
{
    using type = T;
    static T take(std::optional<T> &&value) { return std::move(*value); }
};

} // namespace detail

// A class to test list elements of the pointer type Element against.
template <typename Element> struct ObjectClass
{
    QString name;
    std::function<bool(const Element &element)> isKindOf;
    std::function<bool(const Element &element)> isMemberOf;
};

// The class T for lists of std::shared_ptr<Base> (Base polymorphic).
template <typename T, typename Base> ObjectClass<std::shared_ptr<Base>> classOf()
{
    static_assert(std::is_polymorphic_v<Base>, "class tests need a polymorphic base class");
    ObjectClass<std::shared_ptr<Base>> objectClass;
    objectClass.name = ObjectClassName::nameOfType(typeid(T));
    objectClass.isKindOf = [](const std::shared_ptr<Base> &element) {
        return dynamic_cast<const T *>(element.get()) != nullptr;
    };
    objectClass.isMemberOf = [](const std::shared_ptr<Base> &element) {
        return element && typeid(*element) == typeid(T);
    };
    return objectClass;
}

// The elements for which the test answers true, in order. An empty test
// throws plat::Exception "NSArray (BlockAdditions)" (also for an empty list).
template <typename List, typename Test> List filteredArrayUsingBlock(const List &list, const Test &test)
{
    const std::function<bool(const detail::ElementOf<List> &)> predicate(test);
    if (!predicate)
        throw plat::Exception(QString::fromLatin1(kArrayBlockAdditionsExceptionName),
                              QString::fromLatin1(kInvalidArgumentReason));
    List filtered;
    for (const auto &element : list) {
        if (predicate(element))
            filtered.push_back(element);
    }
    return filtered;
}

// The elements that are kinds of T.
template <typename T, typename List> List filteredArrayOfClass(const List &list)
{
    return filteredArrayUsingBlock(
        list, [](const detail::ElementOf<List> &element) { return dynamic_cast<const T *>(element.get()) != nullptr; });
}

// For each element: going through the classes in order, an element that is a
// kind of a class is dropped; otherwise, with a test, the test is called and
// the element dropped when it answers false. Elements that pass every class
// stay. The test is thus called once per class; with no classes every element
// stays and the test is never called.
template <typename List>
List filteredArrayExcludingClasses(const List &list, const std::vector<ObjectClass<detail::ElementOf<List>>> &classes,
                                   const std::function<bool(const detail::ElementOf<List> &)> &additionalTest = {})
{
    return filteredArrayUsingBlock(list, [&](const detail::ElementOf<List> &element) {
        for (const auto &objectClass : classes) {
            if (objectClass.isKindOf(element))
                return false;
            if (additionalTest && !additionalTest(element))
                return false;
        }
        return true;
    });
}

// The elements that are kinds of at least one of the classes; without
// subclasses, the elements whose class is exactly one of them.
template <typename List>
List filteredArrayIncludingClasses(const List &list, const std::vector<ObjectClass<detail::ElementOf<List>>> &classes,
                                   bool includeSubclasses = true)
{
    return filteredArrayUsingBlock(list, [&](const detail::ElementOf<List> &element) {
        for (const auto &objectClass : classes) {
            if (includeSubclasses ? objectClass.isKindOf(element) : objectClass.isMemberOf(element))
                return true;
        }
        return false;
    });
}

// Calls the block with each element; an empty block does nothing.
template <typename List>
void iterateArrayWithBlock(const List &list, const std::function<void(const detail::ElementOf<List> &)> &block)
{
    if (!block)
        return;
    for (const auto &element : list)
        block(element);
}

// The block's non-null results (null pointers, empty optionals and invalid
// variants are skipped), in order; an empty block gives an empty list.
template <typename List, typename Block> auto createNewArrayByIteration(const List &list, const Block &block)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<const Block &, const detail::ElementOf<List> &>>;
    std::vector<typename detail::ResultValue<Result>::type> results;
    if constexpr (std::is_constructible_v<bool, const Block &>) {
        if (!static_cast<bool>(block))
            return results;
    }
    for (const auto &element : list) {
        Result result = block(element);
        if (detail::isPresent(result))
            results.push_back(detail::ResultValue<Result>::take(std::move(result)));
    }
    return results;
}

// The first element for which the test answers true; a value-initialised
// element (null) when none does or there is no test.
template <typename List>
detail::ElementOf<List> firstObjectMatching(const List &list,
                                            const std::function<bool(const detail::ElementOf<List> &)> &test)
{
    if (test) {
        for (const auto &element : list) {
            if (test(element))
                return element;
        }
    }
    return detail::ElementOf<List> {};
}

// The first element that is a kind of T, as T; null when none is.
template <typename T, typename List> std::shared_ptr<T> firstObjectOfClass(const List &list)
{
    for (const auto &element : list) {
        if (auto object = std::dynamic_pointer_cast<T>(element))
            return object;
    }
    return nullptr;
}

} // namespace ArrayBlockAdditions
