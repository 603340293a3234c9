#pragma once
// The range selector of the ripple-delete range: red, with the inside of
// its selection tinted.
//
// Threads: main thread only, as its base.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

class QLXSHAREDEDITING_EXPORT RippleDeleteRangeViewController : public SelectionViewController
{
public:
    QColor lightBorderColor() const override;
    QColor darkBorderColor() const override;
    QColor darkShadowColor() const override;
    QColor selectionBackgroundColor() const override;

protected:
    friend class SelectionViewController;
    RippleDeleteRangeViewController();
};
