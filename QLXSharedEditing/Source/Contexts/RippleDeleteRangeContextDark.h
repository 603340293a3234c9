#pragma once
// The ripple-delete-range context on the dark panel: the one the editing
// window shows.
//
// Threads: main thread only.
#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContext.h"

class QLXSHAREDEDITING_EXPORT RippleDeleteRangeContextDark : public RippleDeleteRangeContext
{
public:
    static std::shared_ptr<RippleDeleteRangeContextDark> context();
    ~RippleDeleteRangeContextDark() override;

protected:
    RippleDeleteRangeContextDark();
};
