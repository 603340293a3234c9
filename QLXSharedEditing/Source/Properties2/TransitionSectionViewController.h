#pragma once
// The inspector's "Transition" section: the kind and timing curve of the
// selected transitions and one row per parameter of the kind, built at run
// time from the kind's definitions in the transition kinds table (a colour
// well, a pop-up of choices, a slider with its value, or a position
// editor). The rows are rebuilt whenever the set of selected kinds
// changes; with more than one kind selected the rows give way to the
// warning "Multiple transition types selected". Every edit reaches all
// selected transitions and is one undo step.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/ControlsForAProperty.h"
#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class QLXSHAREDEDITING_EXPORT TransitionSectionViewController : public XIBSectionController
{
public:
    using PropertyDefinitionBlock =
        std::function<bool(const QVariantMap &definition, const QString &name, const QString &type)>;

    TransitionSectionViewController();
    ~TransitionSectionViewController() override;

    QString sectionHeading() const override;
    QString targetClass() const override;
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    std::vector<QWidget *> viewsForVerticalSpacing() const override;
    void sectionIsBeingRemoved() override;
    void sectionIsBeingShownAgain() override;
    void bindSectionsToSelectedObjects() override;

    // The kinds and curves the pop-ups offer, sorted by their titles.
    static QVariantList animationTypes();
    static QVariantList animationCurveTypes();
    static QString kvoPathFor(const QString &name); // "transitionProperties_<name>"

    // The kinds of the selected transitions.
    QSet<QString> transitionTypesSelected() const;
    // Rebuilds the rows when the set of selected kinds changed; shows or
    // removes the warning.
    void decideIfWeNeedToShowMultipleSelectionWarning();
    void iteratePropertyDefinitions(const PropertyDefinitionBlock &block) const;

    // Outlets and state.
    QComboBox *typePopup = nullptr;
    QComboBox *animationCurvePopup = nullptr;
    QLabel *typeLabel = nullptr;
    QLabel *animationCurveLabel = nullptr;
    QPushButton *typeResetButton = nullptr;
    QPushButton *animationCurveResetButton = nullptr;
    QPointer<QLabel> warningLabel;
    QPointer<QLabel> warningLabelPlaceholder;
    QPointer<QPushButton> warningResetButtonPlaceholder;
    const ControlsForAPropertyList &additionalControls() const { return m_additionalControls; }
    bool haveMultipleTransitionTypes() const { return m_haveMultipleTransitionTypes; }
    int rowBuilds() const { return m_rowBuilds; }

private:
    QLabel *createNewLabel(const QString &text) const;
    void createAdditionalLabelsAndResetsButtonsForProperties();
    void createStandardPropertyLabelAndResetButton(ControlsForAProperty &row);
    void createAdditionalControlsForProperties();
    QWidget *createColourControl(const QString &name);
    QWidget *createDiscreteChoiceControl(ControlsForAProperty &row);
    QWidget *createSliderControl(ControlsForAProperty &row);
    QWidget *createPositionEditorView(ControlsForAProperty &row);
    void reconstructTransitionControlsView();
    void bindPopup(QComboBox *popup, const QString &keyPath, const QVariantList &entries, const QString &objectKey,
                   QPushButton *resetButton);

    ControlsForAPropertyList m_additionalControls;
    std::optional<QSet<QString>> m_haveConstructedForTypes;
    bool m_haveMultipleTransitionTypes = false;
    bool m_haveSetupAlready = false;
    int m_rowBuilds = 0;
    bool m_decisionPending = false;
    plat::ObservationToken m_kindObservation;
};
