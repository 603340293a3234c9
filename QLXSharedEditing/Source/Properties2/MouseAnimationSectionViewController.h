#pragma once
// The inspector's "Animation" section: the click animation of the selected
// screencast segments: its style (halo or solid) and colour, its duration
// (0.1 s to 5 s) and its scale (10 % to 200 %), each row with its reset
// button (the style and colour row's resets the colour only). Edits reach
// every selected screencast segment and are one undo step each.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include <QtCore/QVariantList>

class QSlider;
class SelectedObjectPopUpButton;

class QLXSHAREDEDITING_EXPORT MouseAnimationSectionViewController : public XIBSectionController
{
public:
    MouseAnimationSectionViewController();
    ~MouseAnimationSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Animation"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    QString targetClass() const override { return QStringLiteral("ScreencastSegment"); }

    void setupStyleAndColor();
    void setupSliders();
    // The style pop-up's entries.
    static QVariantList animationStyles();

    // Outlets.
    QLabel *styleLabel = nullptr, *colourLabel = nullptr, *durationLabel = nullptr, *scaleLabel = nullptr;
    SelectedObjectPopUpButton *stylePopup = nullptr;
    CustomUndoColorWell *colourWell = nullptr;
    QSlider *durationSlider = nullptr, *scaleSlider = nullptr;
    QLineEdit *durationAmountLabel = nullptr, *scaleAmountLabel = nullptr;
    QPushButton *colourAndStyleResetButton = nullptr, *durationResetButton = nullptr, *scaleResetButton = nullptr;

    static constexpr int kDurationSliderSteps = 10; // positions per second: 1..50 are 0.1 s .. 5 s
    static constexpr double kMinimumDuration = 0.1;
    static constexpr double kMaximumDuration = 5.0;
    static constexpr int kMinimumScale = 10;
    static constexpr int kMaximumScale = 200;
};
