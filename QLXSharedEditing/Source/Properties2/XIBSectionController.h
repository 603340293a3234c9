#pragma once
// The base of every inspector section. It builds the section's view once,
// calling the hooks in a fixed order, lays rows out in a grid (label,
// control, feedback, reset button), binds controls to the selection through
// the panel with undo tracking, implements the reset buttons that put a
// property back to its default as one "Reset" step, and receives the
// panel's removed and shown-again events.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "Platform/Bindings/ArrayController.h"
#include "Platform/Bindings/PropertyBinding.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class BasicSegment;
class CustomUndoColorWell;
class NumberFormatter;
class BoundPropertiesPanelViewController;
class QAbstractButton;
class QAbstractSlider;
class QAbstractSpinBox;
class QCheckBox;
class QGridLayout;
class QLXStepper;
class QSlider;
class QLabel;
class QLineEdit;
class QPushButton;
class XIBDisclosableSectionViewController;
class XIBPropertiesPanelViewController;
class XIBSectionController;

// A section's root view; tells its controller when its layout is redone.
class QLXSHAREDEDITING_EXPORT StandardSectionView : public QWidget
{
public:
    explicit StandardSectionView(QWidget *parent = nullptr);
    XIBSectionController *controller() const { return m_controller; }
    void setController(XIBSectionController *controller) { m_controller = controller; }

protected:
    bool event(QEvent *event) override;

private:
    XIBSectionController *m_controller = nullptr;
};

class QLXSHAREDEDITING_EXPORT XIBSectionController : public std::enable_shared_from_this<XIBSectionController>
{
public:
    using ControllerPtr = std::shared_ptr<plat::ArrayController>;
    // A reset that is an operation of the segment rather than a default;
    // false when the segment has no such operation.
    using ResetSelector = std::function<bool(BasicSegment &segment)>;

    XIBSectionController();
    virtual ~XIBSectionController();

    // --- Hooks, in the order they are first called --------------------------------
    virtual QString sectionHeading() const { return {}; }
    virtual void loadViewSetupUIControls() {}
    virtual std::vector<QLineEdit *> textFieldsToFixHeightOf() const { return {}; }
    virtual std::vector<QLabel *> labels() const { return {}; }
    virtual std::vector<QPushButton *> resetButtons() const { return {}; }
    virtual QLabel *labelViewForResetButton(QPushButton *button) const;
    virtual std::vector<QWidget *> viewsForVerticalSpacing() const { return {}; }
    virtual void sectionIsBeingRemoved() {}
    virtual void sectionIsBeingShownAgain() {}
    virtual void bindSectionsToSelectedObjects() {}
    virtual QString targetClass() const;
    virtual void updateConstraintsCalledFromSectionView() {}

    virtual int minimumTextWidth() const;
    virtual int resetButtonWidth() const { return 18; }
    virtual int verticalSpacing() const { return 8; }

    // Builds the view once (later calls do nothing).
    void loadView();
    bool isViewLoaded() const { return !m_view.isNull(); }
    QWidget *view();
    QGridLayout *grid() const { return m_grid; }

    std::shared_ptr<XIBDisclosableSectionViewController> parentWrapper() const { return m_parentWrapper.lock(); }
    void setParentWrapper(const std::weak_ptr<XIBDisclosableSectionViewController> &wrapper)
    {
        m_parentWrapper = wrapper;
    }
    virtual std::shared_ptr<BoundPropertiesPanelViewController> parentBindingController() const;
    std::shared_ptr<XIBPropertiesPanelViewController> xibPropertiesPanelController() const;

    // --- Layout -------------------------------------------------------------------------
    // A row: label, slider (continuous, at least 80 wide), feedback label
    // and reset button, 8 apart.
    void setupSliderRow(QLabel *label, QAbstractSlider *slider, QWidget *feedbackLabel, QPushButton *resetButton);
    // The same; the feedback shows its value through the formatter (a
    // feedback that is a line edit also reads what is typed through it).
    void setupSliderRow(QLabel *label, QAbstractSlider *slider, QWidget *feedbackLabel, QPushButton *resetButton,
                        const std::shared_ptr<NumberFormatter> &formatter);
    // The formatter a feedback label shows its value through (replacing one set before).
    void setFeedbackFormatter(QWidget *feedbackLabel, const std::shared_ptr<NumberFormatter> &formatter);
    // A row of a label and any controls.
    void addRow(QLabel *label, const std::vector<QWidget *> &controls, QPushButton *resetButton = nullptr);
    // 18 x 18, the reset cell, "noHUD.resetButton-<name>", wired to reset.
    void setupLeftRightAlignmentAndStackingOfResetButtons(bool stack);
    void setSizeOfColorWell(QWidget *well);
    // Every label gets this fixed width.
    void setSpecificLabelWidthConstraint(int width);
    static QPushButton *createResetButton();
    static QPushButton *createResetButtonPlaceholder();
    // The section's standard controls: a right-aligned row label; a
    // horizontal slider, a check box and a stepper whose cells report each
    // press or drag as one edit.
    static QLabel *createLabel(const QString &text);
    static QSlider *createSlider();
    static QCheckBox *createCheckbox(const QString &title);
    static QLXStepper *createStepper();
    // A reset button ready for the reset column, named after its key.
    static QPushButton *createNamedResetButton(const QString &name);

    // --- Binding ------------------------------------------------------------------------
    static QString arrayControllerPathForName(const QString &keyPath);
    // Options that show a number through the formatter and read typed text
    // back through it (text it refuses is not written).
    static plat::PropertyBindingOptions formatterOptions(const std::shared_ptr<NumberFormatter> &formatter,
                                                         bool continuous);
    ControllerPtr appropriateArrayControllerForPropertyTargetClass(const QString &className) const;
    // A control's tracking cell, if it adopts undo tracking, reports its
    // edits of the key path to the panel; false when it has none.
    bool setCustomUndoTrackingTargetOfCell(QWidget *control, const QString &keyPath) const;
    // The view is named after the key path, then bound through the panel
    // to this section's target class; null without a panel or an object of
    // that class.
    ControllerPtr bindAndRecordPropertyName(const QString &bindingName, QWidget *view, const QString &keyPath,
                                            plat::PropertyBindingOptions options = {});
    ControllerPtr bindSlider(QAbstractSlider *slider, QWidget *feedbackLabel, const QString &propertyName,
                             const QString &feedbackPropertyName, plat::PropertyBindingOptions options,
                             QPushButton *resetButton);
    // suffix (".x") -> field and stepper; each bound to base + suffix.
    // The stepper is a QLXStepper (its "doubleValue") or a spin box (its "value").
    using TextAndStepper = std::pair<QLineEdit *, QWidget *>;
    // The fields are bound with the options (their formatter), the steppers
    // continuously.
    ControllerPtr bindTextAndSteppers(const std::vector<std::pair<QString, TextAndStepper>> &fields,
                                      const QString &propertyName, plat::PropertyBindingOptions options,
                                      QPushButton *resetButton);

    // Each well's colour changes go to the panel, which makes a burst of
    // them one step; changes made by undo or redo are not edits.
    void setupColourWellActions(const std::vector<CustomUndoColorWell *> &wells);

    // --- Limits -------------------------------------------------------------------------
    // Spin boxes get the range; an increment other than 0 becomes their step
    // and makes them wrap, 0 leaves the step and stops wrapping.
    static void setupLimits(double minimum, double maximum, double increment, const std::vector<QWidget *> &controls);
    static void setupSliderLimits(QAbstractSlider *slider, int minimum, int maximum);

    // --- Reset --------------------------------------------------------------------------
    void registerResetButtonResetsPropertyNamed(QAbstractButton *button, const QString &keyPath,
                                                const ControllerPtr &controller);
    void registerResetButtonSendsSelector(QAbstractButton *button, const QString &selectorName, ResetSelector selector,
                                          const ControllerPtr &controller);
    void resetPropertyToDefault(QAbstractButton *sender);

private:
    struct ResetEntry
    {
        std::weak_ptr<plat::ArrayController> controller;
        QString property;
        QString selectorName;
        ResetSelector selector;
    };
    void fixSizesOfVariousFields(const std::vector<QLineEdit *> &fields);
    void resetSegmentProperty(const std::shared_ptr<BasicSegment> &segment, const QString &keyPath);

    QPointer<StandardSectionView> m_view;
    QGridLayout *m_grid = nullptr;
    int m_nextRow = 0;
    std::weak_ptr<XIBDisclosableSectionViewController> m_parentWrapper;
    std::map<const QAbstractButton *, ResetEntry> m_resetMapping;
    std::map<const QWidget *, std::shared_ptr<NumberFormatter>> m_feedbackFormatters;
};
