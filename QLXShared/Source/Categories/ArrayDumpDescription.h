#pragma once
// The text of a list of items for logs and error messages.
//
// An item's text is what plat::format's %@ prints for it: texts and numbers
// as they are, objects with a description() member by it, smart pointers to
// such objects (null prints "(null)"), QVariants, and types with toString().
//
// Threads: stateless; safe on every thread.
#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

namespace ArrayDumpDescription {

// The text of one item, as %@ prints it.
template <typename T> QString describeItem(const T &item) { return plat::format("%@", item); }

// The texts of the items in order, separated by ", ".
template <typename Container> QString describeElements(const Container &items)
{
    QString text(QLatin1String(""));
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            text += QLatin1String(", ");
        text += describeItem(item);
        first = false;
    }
    return text;
}

} // namespace ArrayDumpDescription
