#include "QLXSharedModern/AppKit/LiberatedView.h"

#include "QLXSharedModern/AppKit/LayoutAdditions.h"

LiberatedView::LiberatedView(QWidget *parent)
    : QWidget(parent)
{
    discardDescriptionConstraints();
}

LiberatedView::~LiberatedView() = default;

void LiberatedView::discardDescriptionConstraints()
{
    if (const std::optional<LayoutConstraintList> own = LayoutAdditions::constraints(this))
        LayoutAdditions::removeConstraints(this, *own);
    LayoutAdditions::setupViewForAutoLayout(this);
}
