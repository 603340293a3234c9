#pragma once
// The inspector's "Fade In/Out" section: the fade-in and fade-out of the
// segment's opacity effect, each as a start value and an end value (a
// percentage field with its stepper) and a duration (a slider up to the
// segment's duration, at most 15 s, with the seconds beside it), each row
// with its reset button. A longer fade-in shortens the fade-out (and the
// other way round); the undo step of such an edit restores both.
//
// The volume ramp section derives from it and binds the same rows to the
// volume effect.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class NumberFormatter;
class QCheckBox;
class QLXStepper;
class QSlider;

class QLXSHAREDEDITING_EXPORT OpacitySectionViewController : public XIBSectionController
{
public:
    // With the check box, a first row switches the ramps on and off.
    explicit OpacitySectionViewController(bool withEnableCheckbox = false);
    ~OpacitySectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Fade In/Out"); }
    void loadViewSetupUIControls() override;
    std::vector<QLineEdit *> textFieldsToFixHeightOf() const override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    QLabel *labelViewForResetButton(QPushButton *button) const override;
    void bindSectionsToSelectedObjects() override;

    virtual void setupSliders();
    // The segment key of the effect whose ramp the rows edit.
    virtual QString nameOfEffectToBindTo() const { return QStringLiteral("opacityEffect"); }
    // The ramp rows' reset buttons, on the array controller of the bindings.
    virtual void addResetHandlers(const ControllerPtr &controller);
    // The value fields' width: 60 while window themes are off, else 40.
    int textWidth() const;
    // The stepper right after the field, centred on it.
    void alignStepper(QLXStepper *stepper, QLineEdit *text);
    void setupFromToGrouping(QLabel *label, QLineEdit *textOne, QLXStepper *stepperOne, QLabel *toLabel,
                             QLineEdit *textTwo, QLXStepper *stepperTwo, QLabel *overLabel, QSlider *slider,
                             QLineEdit *amountLabel, QPushButton *resetButton);

    // Outlets.
    QCheckBox *enabledOrDisabledCheckbox = nullptr;
    QPushButton *resetPlaceholder = nullptr;
    QLabel *inFromLabel = nullptr, *inFromToLabel = nullptr, *inFromOverLabel = nullptr;
    QLineEdit *inFromTextOne = nullptr, *inFromTextTwo = nullptr, *inAmount = nullptr;
    QLXStepper *inFromTextOneStepper = nullptr, *inFromTextTwoStepper = nullptr;
    QSlider *inSlider = nullptr;
    QPushButton *inResetButton = nullptr;
    QLabel *outFromLabel = nullptr, *outFromToLabel = nullptr, *outFromOverLabel = nullptr;
    QLineEdit *outFromTextOne = nullptr, *outFromTextTwo = nullptr, *outAmount = nullptr;
    QLXStepper *outFromTextOneStepper = nullptr, *outFromTextTwoStepper = nullptr;
    QSlider *outSlider = nullptr;
    QPushButton *outResetButton = nullptr;

    static constexpr int kDurationSliderSteps = 100; // slider positions per second
    static constexpr double kStepperIncrement = 0.01;

protected:
    // The largest start or end value the steppers reach (1 = 100 %).
    virtual double maximumRampValue() const { return 1.0; }
    // Registers the reset of the in (or out) ramp: its two values back to
    // the effect's default and its duration to 1 s, as one step.
    void registerRampReset(QPushButton *button, const QString &operationName, bool in, const ControllerPtr &controller);

private:
    void bindRampRows();
    bool m_withEnableCheckbox;
    std::shared_ptr<NumberFormatter> m_percentFormatter;
};
