#pragma once
// The content of the recording control panel and where its controls go.
//
// Horizontal arrangement (the one in use), S = 8, h = 4, I = 20 points:
//   status light and status line centred at the top, S below the top;
//   the set-up box (video, sound, size, frame-rate rows) S below the status
//   line, I from the left, 300 wide; with the right-hand side shown the
//   running-figures box (encoding rate, file size, free space) at least I
//   after it (exactly I unless the button row is wider than the two boxes),
//   200 wide, I from the right, and the sound box under it from the camera
//   icon's left edge to the right margin; the button box I inside the left,
//   right and bottom edges: video icon, start, stop, pause S apart, the abort
//   button centred 40 points left of the content's centre but at least I
//   after pause, retake S after it, and (right-hand side) the camera icon at
//   least I after retake and the camera switch S after it at the box's right
//   edge, 1 point higher than the start button.
//   Without the right-hand side the set-up box and the sound box take the
//   whole width inside I, the sound box S below the set-up box, the buttons I
//   below it, abort exactly I after pause and retake to the right edge; the
//   running figures and the camera switch stay laid out but transparent. The
//   set-up box never gets narrower than the widest it has been in that state.
// Rows: titles right-aligned in one column h apart, each label S after its
// title on the title's baseline, taking the spare width.
// The vertical arrangement is kept for a panel that is taller than wide
// (horizontalLayout false); the product uses the horizontal one.
//
// How: each arrangement is one list of constraints made once through the
// ConstraintsHelper from visual-format strings, installed when chosen; the
// right-hand side's list is made anew at every constraint update. The
// constraint engine lays each box out as a grid, so what a grid cannot say
// is given to it as numbers: the sound box's width reaches from the camera
// icon to the switch, the abort button's gap after pause is set after each
// layout so that the button sits 40 points left of the centre while staying
// at least I after pause and leaving the camera icon its I, and the latch is
// a minimum-width constraint whose constant grows after a layout.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Constraints/ConstraintsHelper.h"
#include "QLXSharedModern/Constraints/LayoutConstraint.h"
#include "QLXSharedModern/ViewControllers/BaseViewController.h"

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QLXSegmentedControl;

// A horizontal level meter showing a value from 0 to 1.
class QLXSHAREDEDITING_EXPORT ControlPanelLevelIndicator : public QWidget
{
public:
    explicit ControlPanelLevelIndicator(QWidget *parent = nullptr);
    double doubleValue() const { return m_value; }
    // Clamped to [0, 1].
    void setDoubleValue(double value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0.0;
};

class QLXSHAREDEDITING_EXPORT ControlPanelViewController : public BaseViewController
{
public:
    static constexpr double kSetUpBoxWidth = 300.0;
    static constexpr double kRunningFiguresBoxWidth = 200.0;
    static constexpr double kIconSide = 16.0;
    // How far left of the content's centre the abort button sits when the
    // right-hand side is shown (2 I).
    static constexpr double kAbortCentreOffset = 40.0;

    ControlPanelViewController();
    ~ControlPanelViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    // Builds both arrangements once, without installing them.
    void setupConstraints() override;
    // The alphas of the right-hand side, a new right-hand-side list, and the
    // chosen arrangement installed.
    void updateViewConstraints() override;
    // Runs the constraint update now when one was asked for (or none ran yet).
    void updateConstraintsIfNeeded();

    bool showRightHandSide() const { return m_showRightHandSide; }
    // A changed value asks for a constraint update; an equal one does nothing.
    void setShowRightHandSide(bool show);
    bool horizontalLayout() const { return m_horizontalLayout; }
    void setHorizontalLayout(bool horizontal);
    // How many constraint updates were asked for since loading.
    int layoutRequests() const { return m_layoutRequests; }

    // Lays the content out now from its constraints, then places the abort
    // button and keeps the set-up box from getting narrower (viewDidLayout);
    // answers the content's size.
    QSize layoutContent();
    // The size the installed constraints need (with the latch).
    QSize preferredContentSize();
    double minimumFrameWidth() const { return m_minimumFrameWidth; }

    const LayoutConstraintList &horizontalLayoutConstraints() const { return m_horizontalLayoutConstraints; }
    const LayoutConstraintList &verticalLayoutConstraints() const { return m_verticalLayoutConstraints; }
    const LayoutConstraintList &rightHandSideConstraints() const { return m_rightHandSideConstraints; }
    const LayoutConstraintPtr &minimumFrameWidthConstraint() const { return m_minimumFrameWidthConstraint; }

    // The controls (the layout file's outlets).
    QLabel *recordingStatusLabel = nullptr;
    QLabel *recordingStatusImageView = nullptr;
    // Holds the status light and the status line, so that the line can be
    // centred with the light hanging off its leading edge.
    QWidget *recordingStatusView = nullptr;
    QWidget *initialPropertiesView = nullptr;
    QLabel *videoTitle = nullptr, *videoLabel = nullptr;
    QLabel *audioTitle = nullptr, *audioLabel = nullptr;
    QLabel *sizeTitle = nullptr, *sizeLabel = nullptr;
    QLabel *targetFrameRateTitle = nullptr, *targetFrameRateLabel = nullptr;
    QWidget *recordingPropertiesView = nullptr;
    QLabel *encodingRateTitle = nullptr, *encodingRateLabel = nullptr;
    QLabel *recordingSizeTitle = nullptr, *recordingSizeLabel = nullptr;
    QLabel *freeSpaceTitle = nullptr, *freeSpaceLabel = nullptr;
    QWidget *actionsButtonsView = nullptr;
    QLabel *videoIcon = nullptr;
    QPushButton *startRecordingButton = nullptr;
    QPushButton *stopRecordingButton = nullptr;
    QPushButton *pauseRecordingButton = nullptr;
    QPushButton *abortRecordingButton = nullptr;
    QPushButton *retakeRecordingButton = nullptr;
    QLabel *cameraIcon = nullptr;
    QLXSegmentedControl *cameraStatusButtons = nullptr;
    QWidget *audioLevelsView = nullptr;
    QLabel *appAudioIcon = nullptr;
    ControlPanelLevelIndicator *appAudioLevelIndicator = nullptr;
    QLabel *micAudioIcon = nullptr;
    ControlPanelLevelIndicator *micAudioLevelIndicator = nullptr;

private:
    using Rows = std::vector<std::pair<QLabel *, QLabel *>>;
    Rows setUpRows() const;
    Rows figureRows() const;
    ConstraintsHelper::ViewDictionary viewDictionary() const;
    QVariantMap metrics() const;
    // The constraints of the helper's queued strings and held constraints;
    // a string the helper cannot read is a programming error here.
    static LayoutConstraintList takeConstraints(ConstraintsHelper &helper);
    void addStatusConstraints(ConstraintsHelper &helper) const;
    void addRowConstraints(ConstraintsHelper &helper, const Rows &rows) const;
    LayoutConstraintList buildHorizontalLayoutConstraints() const;
    LayoutConstraintList buildVerticalLayoutConstraints() const;
    LayoutConstraintList buildRightHandSideConstraints();
    void setRightHandSideAlpha();
    // viewDidLayout: the abort button's place and the minimum-width latch.
    void placeAbortButton();
    void latchMinimumFrameWidth();

    bool m_showRightHandSide = true;
    bool m_horizontalLayout = true;
    bool m_needsConstraintUpdate = true;
    double m_minimumFrameWidth = 0.0;
    int m_layoutRequests = 0;
    bool m_inLayout = false;
    LayoutConstraintList m_horizontalLayoutConstraints;
    LayoutConstraintList m_verticalLayoutConstraints;
    LayoutConstraintList m_rightHandSideConstraints;
    LayoutConstraintPtr m_minimumFrameWidthConstraint;
    // The pause-to-abort gap of the right-hand-side list: I, or more to
    // bring the abort button to its place left of the centre.
    LayoutConstraintPtr m_abortGapConstraint;
};
