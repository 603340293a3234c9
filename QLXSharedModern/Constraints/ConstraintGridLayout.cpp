#include "QLXSharedModern/Constraints/ConstraintGridLayout.h"

ConstraintGridLayout::ConstraintGridLayout(QWidget *container)
    : QGridLayout(container)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

ConstraintGridLayout::~ConstraintGridLayout() = default;
