#pragma once
// A segue to a scene of another storyboard that presents the controller as
// a sheet: a dialog modal to the source's window.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Segues/StoryboardSegueAsModal.h"

class QLXSHAREDMODERN_EXPORT StoryboardSegueAsSheet : public StoryboardSegueAsModal
{
public:
    using StoryboardSegueAsModal::StoryboardSegueAsModal;
    ~StoryboardSegueAsSheet() override;

    void perform() override;
};
