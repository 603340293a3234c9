#pragma once
// The ripple-delete-range context: the user chooses the range in the
// timeline's ripple-delete selector and confirms; the owner ripple-deletes
// it as one undo step ("Ripple Delete Range") on OK. The context has no
// settings of its own.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

class QLXSHAREDEDITING_EXPORT RippleDeleteRangeContext : public ContextViewController
{
public:
    static std::shared_ptr<RippleDeleteRangeContext> context();
    ~RippleDeleteRangeContext() override;

protected:
    RippleDeleteRangeContext();
    void loadView() override;
};
