#pragma once
// The inspector's "Border" section: corner radius and border width (a
// slider with its value in pixels beside it) and the border colour, each
// with its reset button. Edits reach every selected segment and are one
// undo step each.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QSlider;

class QLXSHAREDEDITING_EXPORT BorderSectionViewController : public XIBSectionController
{
public:
    BorderSectionViewController();
    ~BorderSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Border"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;

    void setupSliders();
    void setupColorWells();

    // Outlets.
    QLabel *radiusLabel = nullptr, *widthLabel = nullptr, *colourLabel = nullptr;
    QSlider *radiusSlider = nullptr, *widthSlider = nullptr;
    QLabel *radiusAmountLabel = nullptr, *widthAmountLabel = nullptr;
    CustomUndoColorWell *colourWell = nullptr;
    QPushButton *radiusResetButton = nullptr, *widthResetButton = nullptr, *colourResetButton = nullptr;
};
