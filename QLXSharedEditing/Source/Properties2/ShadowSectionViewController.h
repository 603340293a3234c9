#pragma once
// The inspector's "Shadow" section: the shadow's radius (a slider with its
// value in pixels and a reset button), its colour, and its offset on a
// position pad whose drag is one undo step. Colour and offset have no
// reset.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class PositionEditorView;
class QSlider;

class QLXSHAREDEDITING_EXPORT ShadowSectionViewController : public XIBSectionController
{
public:
    ShadowSectionViewController();
    ~ShadowSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Shadow"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;

    void setupControls();

    // Outlets.
    QLabel *radiusLabel = nullptr, *colourLabel = nullptr, *offsetLabel = nullptr;
    QSlider *radiusSlider = nullptr;
    QLabel *radiusAmount = nullptr;
    CustomUndoColorWell *colourWell = nullptr;
    PositionEditorView *offsetControl = nullptr;
    QPushButton *radiusResetButton = nullptr;
    QPushButton *resetButtonPlaceholder = nullptr;

    static constexpr double kOffsetScale = 50; // the pad spans -25 ... +25 on each axis
};
