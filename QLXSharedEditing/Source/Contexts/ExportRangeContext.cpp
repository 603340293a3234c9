#include "QLXSharedEditing/Source/Contexts/ExportRangeContext.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

ExportRangeContext::ExportRangeContext() { setTitle(QStringLiteral("ExportRangeContext")); }

ExportRangeContext::~ExportRangeContext() = default;

std::shared_ptr<ExportRangeContext> ExportRangeContext::context()
{
    return std::shared_ptr<ExportRangeContext>(new ExportRangeContext());
}

void ExportRangeContext::loadView()
{
    ContextViewController::loadView();
    m_durationLabel = new QLabel();
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    panelLayout()->addWidget(m_durationLabel);
    addButtonRow();
    m_durationLabel->hide();
}

void ExportRangeContext::setExportRangeDuration(const plat::MediaTime &duration)
{
    view();
    if (!duration.isValid()) {
        m_durationLabel->hide();
        return;
    }
    const QString format = QCoreApplication::translate("ExportRangeContext", "Current range is %@");
    m_durationLabel->setText(plat::format(format, StringCMTimeAdditions::niceStringForCMTime(duration)));
    m_durationLabel->show();
}
