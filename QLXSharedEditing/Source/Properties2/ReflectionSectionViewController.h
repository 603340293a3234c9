#pragma once
// The inspector's "Reflection" section: reflection on or off (a check box
// standing in the label column, one undo step per click) and the
// reflection's amount (a slider with its value and a reset button).
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QCheckBox;
class QSlider;

class QLXSHAREDEDITING_EXPORT ReflectionSectionViewController : public XIBSectionController
{
public:
    ReflectionSectionViewController();
    ~ReflectionSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Reflection"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    // None: the reset buttons are not paired with labels.
    QLabel *labelViewForResetButton(QPushButton *button) const override;
    void bindSectionsToSelectedObjects() override;

    void setupControls();

    // Outlets.
    QCheckBox *enabledCheckbox = nullptr;
    QLabel *reflectionLabel = nullptr;
    QSlider *reflectionSlider = nullptr;
    QLabel *reflectionAmountLabel = nullptr;
    QPushButton *reflectionResetButton = nullptr;
    QPushButton *resetPlaceholder = nullptr;
};
