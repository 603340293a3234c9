#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContext.h"

#include "QLXSharedEditing/Source/Contexts/RippleDeleteRangeContextDark.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

RippleDeleteRangeContext::RippleDeleteRangeContext() { setTitle(QStringLiteral("RippleDeleteRangeContext")); }

RippleDeleteRangeContext::~RippleDeleteRangeContext() = default;

std::shared_ptr<RippleDeleteRangeContext> RippleDeleteRangeContext::context()
{
    return std::shared_ptr<RippleDeleteRangeContext>(new RippleDeleteRangeContext());
}

void RippleDeleteRangeContext::loadView()
{
    ContextViewController::loadView();
    panelLayout()->addWidget(new QLabel(QCoreApplication::translate(
        "RippleDeleteRangeContext", "Select the range to remove in the timeline, then click OK.")));
    addButtonRow();
}

RippleDeleteRangeContextDark::RippleDeleteRangeContextDark()
{
    setTitle(QStringLiteral("RippleDeleteRangeContextDark"));
}

RippleDeleteRangeContextDark::~RippleDeleteRangeContextDark() = default;

std::shared_ptr<RippleDeleteRangeContextDark> RippleDeleteRangeContextDark::context()
{
    return std::shared_ptr<RippleDeleteRangeContextDark>(new RippleDeleteRangeContextDark());
}
