#pragma once
// The inspector's "Text" section, for text segments (key-press segments
// included): the text itself, stroke width, text and stroke colours, the
// font (shown as a summary; changed through the shared font panel), the
// font size, horizontal and vertical alignment and the etched look. Edits
// reach every selected text segment and are one undo step each; typing is
// one step from the first key until the field is left.
//
// The text row is shown only when the inspector says so (its delegate, or
// no key-press segment selected); hidden, it collapses and stays unbound.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Properties2/XIBSectionController.h"

class QCheckBox;
class QLXSegmentedControl;
class QSlider;
class QToolButton;
class QVariantAnimation;

class QLXSHAREDEDITING_EXPORT TextSectionViewController : public XIBSectionController
{
public:
    TextSectionViewController();
    ~TextSectionViewController() override;

    QString sectionHeading() const override { return QStringLiteral("Text"); }
    void loadViewSetupUIControls() override;
    std::vector<QLabel *> labels() const override;
    std::vector<QPushButton *> resetButtons() const override;
    void bindSectionsToSelectedObjects() override;
    // Shows or collapses the text row.
    void updateConstraintsCalledFromSectionView() override;
    QString targetClass() const override { return QStringLiteral("TextSegment"); }

    void setupControls();
    // Whether the text row shows: the inspector panel's answer; never in
    // another panel.
    bool showTextField() const;
    // The font button's action: the shared font panel in front, showing the
    // selection's font.
    void showFontPanel();

    // Outlets.
    QLabel *textLabel = nullptr, *strokeWidthLabel = nullptr, *foregroundColourLabel = nullptr,
           *strokeColourLabel = nullptr, *fontLabel = nullptr, *fontSizeLabel = nullptr, *alignmentLabel = nullptr;
    QLineEdit *textField = nullptr;
    QSlider *strokeWidthSlider = nullptr, *fontSizeSlider = nullptr;
    QLineEdit *strokeWidthAmount = nullptr, *fontSizeAmount = nullptr;
    CustomUndoColorWell *foregroundColour = nullptr, *strokeColour = nullptr;
    QLabel *fontDescription = nullptr;
    QToolButton *fontButton = nullptr;
    QLXSegmentedControl *halignment = nullptr, *valignment = nullptr;
    QCheckBox *etchedCheckbox = nullptr;
    QPushButton *strokeWidthResetButton = nullptr;

    // The text row's height and its gap to the stroke row, as last decided
    // (the field follows them through an animation).
    int textFieldHeightConstraint = 40;
    int textToStrokeGapConstraint = 8;

    static constexpr int kTextFieldHeight = 40;
    static constexpr int kTextToStrokeGap = 8;
    static constexpr int kMinimumFontSize = 1;
    static constexpr int kMaximumFontSize = 560;

private:
    void setTextRowShown(bool shown);
    QWidget *m_textRowGap = nullptr;
    QVariantAnimation *m_textRowAnimation = nullptr;
};
