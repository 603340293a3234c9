#include "QLXShared/Source/Categories/ArrayVariousAdditions.h"

#include "QLXShared/Source/Utils/GeometryFunctions.h"

#include <QtCore/QRect>
#include <QtCore/QVariant>

#include <cmath>
#include <optional>

namespace ArrayVariousAdditions {

namespace {

bool exactlyEqual(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

qint64 truncatedArea(const QRectF &rect) { return qint64(std::trunc(rect.width() * rect.height())); }

std::optional<QRectF> rectFromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QRectF>())
        return value.toRectF();
    if (value.metaType() == QMetaType::fromType<QRect>())
        return QRectF(value.toRect());
    return std::nullopt;
}

} // namespace

bool containsRectValue(const QList<QRectF> &rects, const QRectF &rect)
{
    return std::any_of(rects.cbegin(), rects.cend(), [&rect](const QRectF &r) { return exactlyEqual(r, rect); });
}

bool containsRectValue(const QVariantList &values, const QRectF &rect)
{
    return std::any_of(values.cbegin(), values.cend(), [&rect](const QVariant &value) {
        const std::optional<QRectF> held = rectFromVariant(value);
        return held && exactlyEqual(*held, rect);
    });
}

void addObjectIfNotEmpty(QList<QRectF> &rects, const QRectF &rect)
{
    if (!QLXIsEmptyRect(rect))
        rects.append(rect);
}

bool addOrCoalesceRect(QList<QRectF> &rects, const QRectF &rect)
{
    if (QLXIsEmptyRect(rect))
        return false;
    if (rects.isEmpty()) {
        rects.append(rect);
        return true;
    }
    const qint64 newArea = truncatedArea(rect);
    qsizetype bestIndex = -1;
    qint64 bestSaving = 0;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF &existing = rects.at(i);
        if (exactlyEqual(existing, rect))
            return false;
        if (QLXIsEmptyRect(existing))
            continue;
        const qint64 saving = truncatedArea(QLXUnionRect(rect, existing)) - (newArea + truncatedArea(existing));
        if (saving < bestSaving) {
            bestSaving = saving;
            bestIndex = i;
        }
    }
    if (bestIndex >= 0)
        rects[bestIndex] = QLXUnionRect(rect, rects.at(bestIndex));
    else
        rects.append(rect);
    return true;
}

} // namespace ArrayVariousAdditions
