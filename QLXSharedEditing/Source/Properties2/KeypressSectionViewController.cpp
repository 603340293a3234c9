#include "QLXSharedEditing/Source/Properties2/KeypressSectionViewController.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>

KeypressSectionViewController::KeypressSectionViewController() = default;

KeypressSectionViewController::~KeypressSectionViewController() = default;

void KeypressSectionViewController::setupControls()
{
    enabledCheckbox = createCheckbox(QStringLiteral("Ignore duplicate keys"));
    showOnlyLatest = createCheckbox(QStringLiteral("Show only the latest key"));
    // Each box from the leading edge, free to the trailing one, 8 apart.
    for (QCheckBox *box : {enabledCheckbox, showOnlyLatest}) {
        addRow(nullptr, {});
        grid()->addWidget(box, grid()->rowCount() - 1, 0, 1, 5, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void KeypressSectionViewController::bindSectionsToSelectedObjects()
{
    bindAndRecordPropertyName(QStringLiteral("checked"), enabledCheckbox, kpOptionIgnoreDuplicates);
    setCustomUndoTrackingTargetOfCell(enabledCheckbox, kpOptionIgnoreDuplicates);
    bindAndRecordPropertyName(QStringLiteral("checked"), showOnlyLatest, kpOptionRestrictToSingleChar);
    setCustomUndoTrackingTargetOfCell(showOnlyLatest, kpOptionRestrictToSingleChar);
}
