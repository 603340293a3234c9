#pragma once
// The inspector's "Keypresses" section: two switches of how the selected
// key-press segments show keys (ignore repeated keys; show only the latest
// key). Each click is one undo step over every selected key-press segment.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QCheckBox;

class QLXSHAREDEDITING_EXPORT KeypressSectionViewController : public XIBSectionController
{
public:
    KeypressSectionViewController();
    ~KeypressSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Keypresses"); }
    void loadViewSetupUIControls() override { setupControls(); }
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("KeypressSegment"); }

    void setupControls();

    // Outlets.
    QCheckBox *enabledCheckbox = nullptr;
    QCheckBox *showOnlyLatest = nullptr;
};
