#pragma once
// Helpers on lists: joined texts for logs and errors, membership tests,
// adding without duplicates, collecting dirty rectangles, and removing by a
// test.
//
// Lists of rectangles are QList<QRectF>. A rectangle is empty when its width
// or height is 0 or less.
//
// Threads: stateless; each function touches only the list it is given, which
// the caller must not share across threads while it changes.
#include "QLXSharedExport.h"

#include "QLXShared/Source/Categories/ArrayDumpDescription.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ArrayVariousAdditions {

namespace detail {

template <typename T> using ElementOf = std::remove_cvref_t<decltype(*std::begin(std::declval<const T &>()))>;

template <typename Callable> bool isNullCallable(const Callable &callable)
{
    if constexpr (std::is_same_v<Callable, std::nullptr_t>)
        return true;
    else if constexpr (std::is_constructible_v<bool, const Callable &>)
        return !static_cast<bool>(callable);
    else
        return false;
}

template <typename Pointer> const auto *pointee(const Pointer &pointer)
{
    if constexpr (std::is_pointer_v<Pointer>)
        return pointer;
    else
        return pointer.get();
}

} // namespace detail

// The items' texts joined by the separator, the prefix (when not empty) in
// front and the suffix (when not empty) behind. An item's text is the
// summary creator's answer for it when one is given, else its %@ text. The
// separator is only written once the text so far is not empty, so items with
// empty texts at the start of the list add no separators.
template <typename Container, typename SummaryCreator>
QString stringWithItemsJoinedBy(const Container &items, const QString &separator, const QString &prefix,
                                const QString &suffix, const SummaryCreator &summaryCreator)
{
    QString joined(QLatin1String(""));
    const auto textOf = [&](const auto &item) {
        if constexpr (std::is_same_v<SummaryCreator, std::nullptr_t>)
            return ArrayDumpDescription::describeItem(item);
        else
            return detail::isNullCallable(summaryCreator) ? ArrayDumpDescription::describeItem(item)
                                                          : QString(summaryCreator(item));
    };
    for (const auto &item : items) {
        if (!joined.isEmpty())
            joined += separator;
        joined += textOf(item);
    }
    return prefix + joined + suffix;
}

template <typename Container, typename SummaryCreator>
QString stringWithItemsJoinedBy(const Container &items, const QString &separator, const SummaryCreator &summaryCreator)
{
    return stringWithItemsJoinedBy(items, separator, QString(), QString(), summaryCreator);
}

template <typename Container>
QString stringWithItemsJoinedBy(const Container &items, const QString &separator, const QString &prefix,
                                const QString &suffix)
{
    return stringWithItemsJoinedBy(items, separator, prefix, suffix, nullptr);
}

template <typename Container> QString stringWithItemsJoinedBy(const Container &items, const QString &separator)
{
    return stringWithItemsJoinedBy(items, separator, QString(), QString(), nullptr);
}

// Whether a rectangle of the list equals the given one exactly.
QLXSHARED_EXPORT bool containsRectValue(const QList<QRectF> &rects, const QRectF &rect);
// The same for a mixed list: elements that hold no rectangle are skipped.
QLXSHARED_EXPORT bool containsRectValue(const QVariantList &values, const QRectF &rect);

// Whether an element (a pointer or smart pointer) points to a Class or a
// subclass of it; stops at the first one.
template <typename Class, typename Container> bool containsObjectWithClass(const Container &items)
{
    return std::any_of(std::begin(items), std::end(items),
                       [](const auto &item) { return dynamic_cast<const Class *>(detail::pointee(item)) != nullptr; });
}

// Appends the object unless an equal one is already in the list.
template <typename Container, typename T> void addObjectAvoidingDuplicates(Container &items, const T &object)
{
    if (std::find(std::begin(items), std::end(items), object) == std::end(items))
        items.push_back(object);
}

// Appends the rectangle unless it is empty.
QLXSHARED_EXPORT void addObjectIfNotEmpty(QList<QRectF> &rects, const QRectF &rect);

// Adds a dirty rectangle, merging it into the element with which it saves the
// most area (their union covers less than the two together); false when it
// is empty or already in the list.
QLXSHARED_EXPORT bool addOrCoalesceRect(QList<QRectF> &rects, const QRectF &rect);

// Collects in order the elements for which the test answers true, removes
// every element equal to a collected one, and answers the collected ones.
// Without a test nothing is removed and the answer is empty.
template <typename Container, typename Test> Container removeObjectsWithBlock(Container &items, const Test &test)
{
    Container removed;
    if constexpr (std::is_same_v<Test, std::nullptr_t>) {
        return removed;
    } else {
        if (detail::isNullCallable(test))
            return removed;
        for (const auto &item : items) {
            if (test(item))
                removed.push_back(item);
        }
    }
    if (removed.empty())
        return removed;
    const auto wasCollected = [&removed](const auto &item) {
        return std::find(std::begin(removed), std::end(removed), item) != std::end(removed);
    };
    items.erase(std::remove_if(std::begin(items), std::end(items), wasCollected), std::end(items));
    return removed;
}

} // namespace ArrayVariousAdditions
