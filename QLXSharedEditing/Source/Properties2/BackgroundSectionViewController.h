#pragma once
// The inspector's "Background" section, for shape segments (and the text
// and key-press segments derived from them): the fill type (none, solid or
// gradient) and the fill's two colours with the gradient's colour stop
// between them. The stop and the second colour fade out and are disabled
// unless the selection's fill is a gradient (or mixed); the reset button
// returns type, colours and stop to the segment's defaults as one step.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include <QtCore/QVariantList>

#include <optional>

class QSlider;
class SelectedObjectPopUpButton;

class QLXSHAREDEDITING_EXPORT BackgroundSectionViewController : public XIBSectionController
{
public:
    BackgroundSectionViewController();
    ~BackgroundSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Background"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("ShapeSegment"); }
    // Shows the gradient controls for a gradient, a mixed or no selection;
    // hides them for none and solid.
    void updateConstraintsCalledFromSectionView() override;

    void setupControls();
    // The section's view when it is a section view.
    StandardSectionView *backgroundSelectionView();
    // The type pop-up's entries: {"value": title, "object": mode}.
    static QVariantList colourTypes();
    // The type pop-up's action.
    void newGradientChoice();
    // Whether the gradient controls are shown (or being shown).
    bool showsGradientControls() const { return m_gradientShown.value_or(true); }

    // Outlets.
    QLabel *typeLabel = nullptr, *colourLabel = nullptr;
    SelectedObjectPopUpButton *typePopup = nullptr;
    CustomUndoColorWell *firstColourWell = nullptr, *secondColourWell = nullptr;
    QSlider *slider = nullptr;
    QPushButton *colorResetButton = nullptr;
    QPushButton *typeResetPlaceholder = nullptr;

    static constexpr int kStopSliderSteps = 100; // positions 0..100 are the stop 0..1

private:
    std::optional<bool> m_gradientShown;
};
