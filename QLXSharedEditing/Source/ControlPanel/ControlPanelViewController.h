#pragma once
// The content of the recording control panel and where its controls go.
//
// Horizontal arrangement (the one in use), S = 8, h = 4, I = 20 points:
//   status light and status line centred at the top, S below the top;
//   the set-up box (video, sound, size, frame-rate rows) S below the status
//   line, I from the left, 300 wide; with the right-hand side shown the
//   running-figures box (encoding rate, file size, free space) I after it,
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
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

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

    ControlPanelViewController();
    ~ControlPanelViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void setupConstraints() override;
    void updateViewConstraints() override;

    bool showRightHandSide() const { return m_showRightHandSide; }
    // A changed value asks for a new layout; an equal one does nothing.
    void setShowRightHandSide(bool show);
    bool horizontalLayout() const { return m_horizontalLayout; }
    void setHorizontalLayout(bool horizontal);
    // How many times the layout was asked for since loading.
    int layoutRequests() const { return m_layoutRequests; }

    // Places every control for the view's current width (and height) and
    // answers the content size the arrangement needs.
    QSize layoutContent();
    // The content size the current arrangement needs, with the latch.
    QSize preferredContentSize();
    double minimumFrameWidth() const { return m_minimumFrameWidth; }

    // The controls (the layout file's outlets).
    QLabel *recordingStatusLabel = nullptr;
    QLabel *recordingStatusImageView = nullptr;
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
    struct Rows
    {
        std::vector<std::pair<QLabel *, QLabel *>> rows;
    };
    // Lays the rows out in a box of the given width; answers its height.
    static double layoutRows(const std::vector<std::pair<QLabel *, QLabel *>> &rows, double width, double titleColumn);
    static double titleColumnWidth(const std::vector<std::pair<QLabel *, QLabel *>> &rows);
    static double naturalRowsWidth(const std::vector<std::pair<QLabel *, QLabel *>> &rows, double titleColumn);
    QSize layoutHorizontal(bool place);
    QSize layoutVertical(bool place);
    void setRightHandSideAlpha();

    std::vector<std::pair<QLabel *, QLabel *>> setUpRows() const;
    std::vector<std::pair<QLabel *, QLabel *>> figureRows() const;

    bool m_showRightHandSide = true;
    bool m_horizontalLayout = true;
    double m_minimumFrameWidth = 0.0;
    int m_layoutRequests = 0;
    bool m_inLayout = false;
};
