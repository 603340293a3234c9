#pragma once
// The range selector of the export range: yellow, with the inside of its
// selection tinted.
//
// Threads: main thread only, as its base.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

class QLXSHAREDEDITING_EXPORT ExportRangeViewController : public SelectionViewController
{
public:
    QColor lightBorderColor() const override;
    QColor darkBorderColor() const override;
    QColor darkShadowColor() const override;
    QColor selectionBackgroundColor() const override;

protected:
    friend class SelectionViewController;
    ExportRangeViewController();
};
