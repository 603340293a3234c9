#pragma once
// The export-range context: shows the duration of the range chosen in the
// timeline ("Current range is 12.50s"), hidden while there is none.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Contexts/ContextViewController.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QPointer>

class QLabel;

class QLXSHAREDEDITING_EXPORT ExportRangeContext : public ContextViewController
{
public:
    static std::shared_ptr<ExportRangeContext> context();
    ~ExportRangeContext() override;

    void setExportRangeDuration(const plat::MediaTime &duration);
    QLabel *durationLabel() const { return m_durationLabel; }

protected:
    ExportRangeContext();
    void loadView() override;

private:
    QPointer<QLabel> m_durationLabel;
};
