#pragma once
// The inspector's "Geometry" section: uniform scale (a slider over the
// non-linear scale with the percentage beside it), position and rotation
// (a field and a stepper per axis), opacity, and the two flips, each row
// with its reset button. Edits reach every selected segment and are one
// undo step each; changes of position, rotation or scale are announced
// with QLXProjectTranslationChangedByUser.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include <array>

class CustomNSTextField;
class NumberFormatter;
class QCheckBox;
class QLXStepper;
class QSlider;

class QLXSHAREDEDITING_EXPORT GeometrySectionViewController : public XIBSectionController
{
public:
    GeometrySectionViewController();
    ~GeometrySectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Geometry"); }
    void loadViewSetupUIControls() override;
    std::vector<QLineEdit *> textFieldsToFixHeightOf() const override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void bindSectionsToSelectedObjects() override;
    void updateConstraintsCalledFromSectionView() override;

    // Posts QLXProjectTranslationChangedByUser with the selected segments.
    void modifiedStuffs();

    // Outlets.
    QLabel *scaleLabel = nullptr, *positionLabel = nullptr, *rotationLabel = nullptr, *opacityLabel = nullptr,
           *flipLabel = nullptr;
    QSlider *scaleSlider = nullptr, *opacitySlider = nullptr;
    QLabel *scaleAmountLabel = nullptr, *opacityAmountLabel = nullptr;
    std::array<CustomNSTextField *, 3> positionText {};
    std::array<QLXStepper *, 3> positionStepper {};
    std::array<CustomNSTextField *, 3> rotationText {};
    std::array<QLXStepper *, 3> rotationStepper {};
    QCheckBox *flipHorizontallyCheckbox = nullptr, *flipVerticallyCheckbox = nullptr;
    QPushButton *scaleResetButton = nullptr, *positionResetButton = nullptr, *rotationResetButton = nullptr,
                *opacityResetButton = nullptr, *flipResetButton = nullptr;

    static constexpr int kScaleSliderSteps = 1000; // slider positions 1..1000 are 0.001..1

private:
    void setup3DTextAndSliders(QLabel *label, QPushButton *reset, std::array<CustomNSTextField *, 3> &fields,
                               std::array<QLXStepper *, 3> &steppers, const std::shared_ptr<NumberFormatter> &formatter,
                               double minimum, double maximum);
    void bindVector(const QString &property, std::array<CustomNSTextField *, 3> &fields,
                    std::array<QLXStepper *, 3> &steppers, const std::shared_ptr<NumberFormatter> &formatter,
                    QPushButton *reset);
    void attachCameraGeometryModificationNotification(QWidget *control);

    std::shared_ptr<NumberFormatter> m_positionFormatter;
    std::shared_ptr<NumberFormatter> m_rotationFormatter;
    std::shared_ptr<NumberFormatter> m_percentFormatter;
};
