#pragma once
// What the handles of a line of points (LineDragger) ask of the line they
// edit: its first and last point and the point at an index (null when there
// is none). The points are shared: the handles write the dragged positions
// into them.
#include "QLXSharedEditingExport.h"

#include <memory>

class QLXVector3;

class QLXSHAREDEDITING_EXPORT LineDraggerProvider
{
public:
    virtual ~LineDraggerProvider();
    virtual std::shared_ptr<QLXVector3> firstPoint() const = 0;
    virtual std::shared_ptr<QLXVector3> lastPoint() const = 0;
    virtual std::shared_ptr<QLXVector3> pointAtIndex(unsigned index) const = 0;
};
