#pragma once
// Picking the objects of a list at a set of indexes.
//
// Threads: stateless; safe on every thread.
#include <QtCore/QList>
#include <QtCore/QString>

#include <set>
#include <stdexcept>

namespace IndexSetAdditions {

// The objects of `source` at the given indexes (each index once), from the
// highest index to the lowest. Throws std::out_of_range for an index outside
// the list.
template <typename Indexes, typename T> QList<T> objectsForIndexSet(const Indexes &indexSet, const QList<T> &source)
{
    const std::set<qsizetype> sorted(std::begin(indexSet), std::end(indexSet));
    QList<T> picked;
    picked.reserve(qsizetype(sorted.size()));
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (*it < 0 || *it >= source.size()) {
            throw std::out_of_range(
                QStringLiteral("index %1 is outside a list of %2 objects").arg(*it).arg(source.size()).toStdString());
        }
        picked.append(source.at(*it));
    }
    return picked;
}

} // namespace IndexSetAdditions
