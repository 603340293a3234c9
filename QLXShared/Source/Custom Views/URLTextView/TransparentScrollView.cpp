#include "QLXShared/Source/Custom Views/URLTextView/TransparentScrollView.h"

TransparentScrollView::TransparentScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    awakeFromNib();
}

TransparentScrollView::~TransparentScrollView() = default;

void TransparentScrollView::awakeFromNib()
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
}
