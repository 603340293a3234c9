#pragma once
// The main window: the main view controller as its content, a toolbar with
// the mode control (segment 0 simple, 1 advanced) and the recent-recordings
// button; the application's menus go into its menu bar.
// The mode control and the content always agree: switchToMode() selects the
// segment and switches the content. The window's frame is kept per mode by
// the main view controller; the frame of the mode shown is stored when the
// application quits and restored when the window is made.
//
// The recent-recordings button shows the combined progress of every running
// encode (each adds 100 units; an encode's child progress leaves when it is
// cancelled or ends). After a recording a picture flies from the record
// button into the recent-recordings button (RecordingAnimation.h); after
// each of the first three recordings a hint pop-over points at the list,
// until the user opens the list once.
//
// Closing the window (by the user, or when the editor becomes current)
// runs the close handler the application sets: the preview window is told,
// the presets and the recent recordings are saved and the sound playthrough
// may be switched off.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class AppRecentRecordings;
class AppRecordingController;
class ProgressButton;
class QInputEvent;
class RecentRecordingsController;
class ViewController;
class VortiqMainController;
class QWidget;
namespace RecordingAnimation {
class Overlay;
}
namespace plat {
class Progress;
class UndoManager;
} // namespace plat

class VORTIQKELVANEAPP_EXPORT VortiqMainWindowController
{
public:
    static const QString kFrameAutosaveName; // "VortiqKelvaneWindow"

    VortiqMainWindowController();
    ~VortiqMainWindowController();
    VortiqMainWindowController(const VortiqMainWindowController &) = delete;
    VortiqMainWindowController &operator=(const VortiqMainWindowController &) = delete;

    QMainWindow *window() const { return m_window.data(); }
    // The controller sheets are presented from.
    const std::shared_ptr<ViewController> &contentViewController() const { return m_content; }
    VortiqMainController *mainController() const { return m_mainController.get(); }
    QLXSegmentedControl *modeSegmentedControl() const { return m_modeControl.data(); }

    void showWindow();
    bool isWindowVisible() const;
    // Closes the window as the user would (the close handler runs).
    void closeWindow();
    // Runs when the window closes, before it goes.
    void setWindowWillCloseHandler(std::function<void()> handler) { m_willClose = std::move(handler); }
    // Hears every modifier key going down or up while the window has the
    // keyboard (the live scene's modifier-dependent behaviour).
    void setFlagsChangedHandler(std::function<void(QInputEvent *event)> handler)
    {
        m_flagsChanged = std::move(handler);
    }
    void switchToMode(unsigned mode);
    // Undo and Redo while the window is current act on the live recording
    // project (its edits in the live preview): the recording controller's
    // undo manager, null without one.
    void setRecordingController(std::shared_ptr<AppRecordingController> recording)
    {
        m_recording = std::move(recording);
    }
    std::shared_ptr<plat::UndoManager> windowWillReturnUndoManager() const;
    // Stores the frame of the mode shown.
    void saveWindowFrame();

    // The combined progress of every running encode, and a new child of 100
    // units within it (cancelling the child takes its units out).
    const std::shared_ptr<plat::Progress> &encodingProgress() const { return m_encodingProgress; }
    std::shared_ptr<plat::Progress> createProgressForEncoding();

    // --- Recent recordings ---------------------------------------------------
    // The toolbar's recent-recordings button; its view anchors the list.
    ProgressButton *recentRecordingsButton() const;
    QWidget *recentRecordingsButtonView() const;
    // The button when it shows progress (it always can here).
    ProgressButton *recentRecordingsProgressButton() const { return recentRecordingsButton(); }
    // The list, made on first use and kept.
    const std::shared_ptr<RecentRecordingsController> &recentRecordingsController();
    // Shows the list as a pop-over at the button, or closes it when shown;
    // from then on the hint pop-over is not shown again.
    void showRecentRecordings();
    // The hint that points at the list, made on first use.
    const std::shared_ptr<ViewController> &recentRecordingsNotificationViewController();
    // After a recording: while hints remain and none is shown, one fewer
    // remains and the hint appears at the anchor 2 s later.
    void showRecentRecordingsPopover(QWidget *anchor);
    static constexpr double kHintDelaySeconds = 2.0;
    void closeRecentRecordingsPopover();
    bool isRecentRecordingsPopoverShown() const;
    // The list movies are added to (the application's recent recordings).
    void setRecentRecordings(std::shared_ptr<AppRecentRecordings> recent) { m_recent = std::move(recent); }
    // A file dialog over the window for movies (several at once, no
    // folders); the chosen ones not yet listed join the recent recordings,
    // and the list is saved. Cancelling changes nothing.
    void addToRecentRecordings();
    QWidget *addToRecentRecordingsDialog() const { return m_addDialog.data(); }

    // A picture pops at the view (an encoding started); nothing without one.
    void animateStartEncodingAt(QWidget *view);
    // The fling and gulp from one view into another; the rainbow variant
    // tints the picture with the next hue and shows no hint. Nothing unless
    // both views exist and the window is shown.
    void animateRecordingFrom(QWidget *from, QWidget *to, bool rainbow);
    static constexpr double kFlingDurationSeconds = 1.0;
    static constexpr double kGulpDurationSeconds = 0.75;
    // The overlay the animations are drawn in (null before the first).
    QWidget *animationOverlayWindow() const;
    // The picture the animations use and its rectangle in points.
    const QImage &recordButtonAnimationImage() const { return m_animationImage; }
    QRectF recordButtonAnimationImageRect() const { return m_animationImageRect; }
    // The hue of the next rainbow fling.
    static double nextRainbowHue();

private:
    void updateEncodingProgressButton();
    void setAnimationImageForView(QWidget *view, bool rainbow);
    QPointF animationMidPointForView(QWidget *view) const;
    QRectF setupWindowForAnimation(const QPointF &from, const QPointF &to);

    QPointer<QMainWindow> m_window;
    std::shared_ptr<ViewController> m_content;
    std::unique_ptr<VortiqMainController> m_mainController;
    QPointer<QLXSegmentedControl> m_modeControl;
    bool m_appeared = false;
    std::shared_ptr<plat::Progress> m_encodingProgress;
    QPointer<ProgressButton> m_recentRecordingsButton;
    std::shared_ptr<RecentRecordingsController> m_recentRecordingsController;
    std::shared_ptr<ViewController> m_hintController;
    std::function<void()> m_willClose;
    std::shared_ptr<AppRecentRecordings> m_recent;
    std::shared_ptr<AppRecordingController> m_recording;
    QPointer<QWidget> m_addDialog;
    std::function<void(QInputEvent *event)> m_flagsChanged;
    QPointer<QObject> m_closeWatch;
    QPointer<RecordingAnimation::Overlay> m_overlay;
    QImage m_animationImage;
    QRectF m_animationImageRect;
    bool m_lastRainbow = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
