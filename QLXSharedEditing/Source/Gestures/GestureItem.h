#pragma once
// One sample of a touch gesture: the JSON object of the gesture file as read
// ("t" seconds, "loc" touch points as "{x, y}" texts, "end" on the last
// sample, optional "viewSize" "{{x, y}, {w, h}}" and "metadata"). Every value
// is read from the dictionary on demand; nothing else is kept, so keys the
// item does not know go back into the file unchanged.
//
// Archived under "GestureItem" with the key "self.originalData".
//
// Threads: one thread at a time (items belong to their gesture).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Coding.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <memory>

class GestureItem;
using GestureItemPtr = std::shared_ptr<GestureItem>;

class QLXSHAREDEDITING_EXPORT GestureItem : public plat::Coding
{
public:
    static const QString kClassName; // "GestureItem"
    static const QString kOriginalDataKey; // "self.originalData"
    static const QString kTimeKey; // "t"
    static const QString kLocationsKey; // "loc"
    static const QString kEndKey; // "end"
    static const QString kViewSizeKey; // "viewSize"
    static const QString kMetadataKey; // "metadata"

    GestureItem() = default;
    explicit GestureItem(QVariantMap dictionary);
    ~GestureItem() override;

    bool isEnd() const;
    bool hasViewSize() const;
    // The rectangle of "viewSize"; the zero rectangle when absent or unreadable.
    QRectF viewSize() const;
    // "t"; NaN when absent.
    double time() const;
    // "t" minus the amount, when "t" is present.
    void subtractTime(double seconds);
    // The "loc" list; empty when absent (hasLocations() tells the two apart).
    QVariantList locations() const;
    bool hasLocations() const;
    // The points of "loc"; texts that are not points are left out.
    std::vector<QPointF> points() const;
    // Writes the rectangle as text under "viewSize".
    void fillInEmptyViewSize(const QRectF &rect);

    const QVariantMap &touchDictionaries() const { return m_originalData; }
    const QVariantMap &originalData() const { return m_originalData; }
    void setOriginalData(QVariantMap data) { m_originalData = std::move(data); }

    GestureItemPtr copy() const;
    bool isEqualToItem(const GestureItem *other) const;
    std::uint64_t hash() const;
    QString description() const;

    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    QVariantMap m_originalData;
};
