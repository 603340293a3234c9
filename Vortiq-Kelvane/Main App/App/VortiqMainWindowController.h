#pragma once
// The main window: the main view controller as its content, a toolbar with
// the mode control (segment 0 simple, 1 advanced); the application's menus
// go into its menu bar.
// The mode control and the content always agree: switchToMode() selects the
// segment and switches the content. The window's frame is kept per mode by
// the main view controller; the frame of the mode shown is stored when the
// application quits and restored when the window is made.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>

#include <memory>

class ProgressButton;
class RecentRecordingsController;
class ViewController;
class VortiqMainController;
class QWidget;
namespace plat {
class Progress;
}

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
    void switchToMode(unsigned mode);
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
    // The list, made on first use and kept.
    const std::shared_ptr<RecentRecordingsController> &recentRecordingsController();
    // Shows the list as a pop-over at the button, or closes it when shown.
    void showRecentRecordings();
    void closeRecentRecordingsPopover();
    bool isRecentRecordingsPopoverShown() const;
    // A picture pops at the view (an encoding started); nothing without one.
    void animateStartEncodingAt(QWidget *view);
    static constexpr double kGulpDurationSeconds = 0.75;

private:
    QPointer<QMainWindow> m_window;
    std::shared_ptr<ViewController> m_content;
    std::unique_ptr<VortiqMainController> m_mainController;
    QPointer<QLXSegmentedControl> m_modeControl;
    bool m_appeared = false;
    std::shared_ptr<plat::Progress> m_encodingProgress;
    QPointer<ProgressButton> m_recentRecordingsButton;
    std::shared_ptr<RecentRecordingsController> m_recentRecordingsController;
};
