#pragma once
// An ordered list of 3-D points without repeats, with archiving, copying and
// equality; kept with the shapes.
//
// Archived under "Line" with the key "points" (the array of points).
//
// Threads: one thread at a time.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/LineDraggerProvider.h"

#include "QLXSharedModern/Vector/QLXVector3.h"

#include "Platform/Foundation/Coding.h"

#include <cstdint>
#include <memory>
#include <vector>

class QLXSHAREDEDITING_EXPORT Line : public plat::Coding, public LineDraggerProvider
{
public:
    static const QString kClassName; // "Line"
    static const QString kPointsKey; // "points"

    Line();
    ~Line() override;

    // Appends the point unless an equal one is in the list.
    void addPoint(const std::shared_ptr<QLXVector3> &point);
    // Removes every point equal to it.
    void removePoint(const QLXVector3 &point);
    std::shared_ptr<QLXVector3> pointAtIndex(unsigned index) const override;
    int count() const { return static_cast<int>(m_points.size()); }
    std::shared_ptr<QLXVector3> firstPoint() const override;
    std::shared_ptr<QLXVector3> lastPoint() const override;
    const std::vector<std::shared_ptr<QLXVector3>> &points() const { return m_points; }

    // A new line holding a copy of each point.
    std::shared_ptr<Line> copy() const;
    bool isEqual(const Line *other) const;
    bool isEqualToLine(const Line *other) const;
    std::uint64_t hash() const;
    QString description() const;

    static bool supportsSecureCoding() { return true; }
    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    std::vector<std::shared_ptr<QLXVector3>> m_points;
};
