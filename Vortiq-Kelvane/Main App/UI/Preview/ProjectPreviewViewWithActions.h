#pragma once
// The one view of the live preview: the live scene's host view inside a
// PreviewContainerView (a new container per host view, cross-faded), and a
// bar at its bottom with the instructions and the detach button. It is the
// keyboard and menu target of the preview: the arrow keys nudge the selected
// overlays (Shift: 10 points), and the context and main menu commands act on
// the live project's segments. Deleting an overlay switches the preset's
// setting for it off, with undo; the live scene follows the preset.
//
// Menu items are told apart by their tags (MenuChecker); validateMenuItem()
// enables them by tag.
//
// Threads: main thread only.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class BasicSegment;
class OSGHostView;
class Preset;
class PreviewContainerView;
class Project;
class QAction;
class QLabel;
class QLXVector3;
class QMenu;
class QPushButton;
class RecordingController;
class QHBoxLayout;

class VORTIQKELVANEAPP_EXPORT ProjectPreviewViewWithActions : public QWidget
{
public:
    using SegmentPtr = std::shared_ptr<BasicSegment>;
    using SegmentList = std::vector<SegmentPtr>;

    // Menu item tags.
    enum Tag : int {
        kTagBringToFront = 405,
        kTagSelectAll = 407,
        kTagSendToBack = 408,
        kTagMoveUp = 409,
        kTagRepositionOutOfBounds = 410,
        kTagSelectKeypressSegment = 411,
        kTagMoveDown = 412,
        kTagResetTranslation = 413,
        kTagResetScale = 414,
        kTagResetRotation = 415,
        kTagResetAllSegments = 416,
        kTagResetAll = 500,
        kTagDelete = 501,
        kTagSelectNone = 502,
        kTagShowProperties = 503,
        kTagToggleProperties = 715
    };
    // Undo action names of switching an overlay off.
    static const char *const kDeleteCamera; // "Delete Camera"
    static const char *const kDeleteKeypresses; // "Delete Keypress Visualization"
    static const char *const kDeleteTextWatermark; // "Delete Text Watermark"
    static const char *const kDeleteImageWatermark; // "Delete Image Watermark"
    static const char *const kDeleteTimestampWatermark; // "Delete Timestamp Watermark"
    static const char *const kDeleteObjects; // "Delete Objects"

    explicit ProjectPreviewViewWithActions(QWidget *parent = nullptr);
    ~ProjectPreviewViewWithActions() override;

    void setRecordingController(const std::weak_ptr<RecordingController> &controller)
    {
        m_recordingController = controller;
    }

    // --- Outlets ----------------------------------------------------------------
    QWidget *buttonsContainer() const { return m_buttonsContainer; }
    QPushButton *detachButton() const { return m_detachButton; }
    QLabel *instructionsLabel() const { return m_instructionsLabel; }
    QMenu *contextMenu() const { return m_contextMenu; }
    bool haveSetupConstraints() const { return m_haveSetupConstraints; }

    // --- Derived -------------------------------------------------------------------
    // The current container (the newest while two cross-fade), else null.
    PreviewContainerView *previewContainerView() const;
    OSGHostView *theOSGView() const;
    std::shared_ptr<Project> project() const;
    std::shared_ptr<Preset> preset() const;
    // Containers in their order (current first).
    std::vector<PreviewContainerView *> containers() const;

    // --- Layout -----------------------------------------------------------------------
    void resetConstraints(bool docked);
    void resetButtonConstraints(bool docked);
    void applyContainerViewConstraints(PreviewContainerView *container);
    void updateContainerViewConstraints();
    void fadeOutOldToShowNewOSGView(OSGHostView *hostView);
    static constexpr int kFadeMilliseconds = 250;

    // --- Commands -----------------------------------------------------------------------
    void nudgeSelected(const QLXVector3 &offset);
    void bringToFront();
    void sendToBack();
    void moveSelectionUpwardsInZOrder();
    void moveSelectionDownwardsInZOrder();
    void selectAll();
    void selectNone();
    void selectKeypressSegment();
    void deleteSelection();
    void resetTranslation();
    void resetScale();
    void resetRotation();
    void resetAll();
    void repositionOutOfBounds();
    void resetAllSegments();
    void togglePropertiesWindow();
    void showPropertiesWindow();
    void resetTranslationForSegments(const SegmentList &segments);
    void resetScaleForSegments(const SegmentList &segments);
    void resetApplicablePresetSettings();
    bool segmentTranslationVisitor(const SegmentPtr &segment);
    bool segmentScaleVisitor(const SegmentPtr &segment);
    bool validateMenuItem(QAction *item);

    // --- Overlay switches (with undo on the live project's undo manager) ------------
    void enableCamera(const std::shared_ptr<Preset> &preset);
    void disableCamera(const std::shared_ptr<Preset> &preset);
    void enableKeyPresses(const std::shared_ptr<Preset> &preset);
    void disableKeyPresses(const std::shared_ptr<Preset> &preset);
    void enableTextWatermark(const std::shared_ptr<Preset> &preset);
    void disableTextWatermark(const std::shared_ptr<Preset> &preset);
    void enableImageWatermark(const std::shared_ptr<Preset> &preset);
    void disableImageWatermark(const std::shared_ptr<Preset> &preset);
    void enableTimestampWatermark(const std::shared_ptr<Preset> &preset);
    void disableTimestampWatermark(const std::shared_ptr<Preset> &preset);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Overlay { Camera, Keys, TextWatermark, ImageWatermark, TimestampWatermark };
    void switchOverlay(Overlay overlay, const std::shared_ptr<Preset> &preset, bool on);
    void buildContextMenu();
    void placeContainers();
    static bool isModifierKey(int key);
    // The live scene takes the preset's changed overlays at once.
    void followPreset() const;

    std::weak_ptr<RecordingController> m_recordingController;
    QWidget *m_containerArea = nullptr; // holds the containers, above the bar
    QWidget *m_buttonsContainer = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
    QPushButton *m_detachButton = nullptr;
    QLabel *m_instructionsLabel = nullptr;
    QMenu *m_contextMenu = nullptr;
    std::vector<QPointer<PreviewContainerView>> m_containers; // current first
    bool m_haveSetupConstraints = false;
    bool m_deferFollowingPreset = false; // while one delete switches several overlays
};
