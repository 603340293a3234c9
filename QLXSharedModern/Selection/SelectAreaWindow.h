#pragma once
// The borderless full-screen overlay in which the user chooses what a
// preset records: a whole screen (mode 0), one window (mode 1) or a free
// area of a screen (mode 2). It holds the selection manager (the content),
// the control panel and the message box, follows the mouse from display to
// display, hides the application's other windows while it is open and
// brings them back when it closes.
//
// Made with new and shown with showWindowWithCompletionHandler(); the
// caller keeps no reference: once ordered out the window deletes itself
// (later, on the main queue). The handler receives (cancelled, screen,
// area relative to that screen in whole points, y up).
//
// Without a compositing manager the overlay cannot be see-through; a
// picture of the display taken just before it is shown stands in for what
// lies below it.
//
// Threads: main thread only. The screen-check timer ticks on a global queue
// and hands every check to the main queue.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Selection/AreaSelectionManager.h"
#include "QLXSharedModern/Selection/SelectAreaControlViewController.h"
#include "QLXSharedModern/Selection/SelectAreaMessageView.h"

#include "Platform/Display/Screen.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLXDispatchTimer;

class QLXSHAREDMODERN_EXPORT SelectAreaWindow : public QWidget,
                                                public AreaSelectionManagerDelegate,
                                                public SelectAreaControlViewDelegate
{
public:
    enum SelectionMode : std::uint64_t { WholeScreen = 0, OneWindow = 1, FreeArea = 2 };
    using CompletionHandler = std::function<void(bool cancelled, plat::ScreenPtr screen, QRectF area)>;

    static const QString kScreenCheckTimerName; // "com.quillobrantex.vortiq.kelvane.selectarea.screencheck"

    SelectAreaWindow(const plat::ScreenPtr &screen, const QRectF &selectedArea, std::uint64_t selectionMode = FreeArea);
    ~SelectAreaWindow() override;

    void showWindowWithCompletionHandler(CompletionHandler handler);

    plat::ScreenPtr selectedScreen() const { return m_selectedScreen; }
    QRectF selectedArea() const { return m_selectedArea; }
    QRectF selectedAreaInGlobalCoords() const;
    void setSelectedAreaInGlobalCoords(const QRectF &globalRect);
    std::uint64_t selectionMode() const { return m_selectionMode; }
    AreaSelectionManager *selectionManager() const { return m_selectionManager; }
    SelectAreaControlViewController *controlViewController() const { return m_controlViewController.get(); }
    SelectAreaMessageViewController *messageViewController() const { return m_messageViewController.get(); }
    bool waitForMouseToComeBack() const { return m_waitForMouseToComeBack; }

    // The screen's frame one point taller; (0, 0, 0, 1) without a screen.
    static QRectF windowFrameForScreen(const plat::ScreenPtr &screen);
    // A rectangle of the size centred in the overlay.
    QRectF selectedCentredRectWithSize(QSizeF size) const;

    void recalculateKeyViewLoop();
    void saveSelectionAndCloseWindow();
    void selectFullScreenUnderMouse();
    void updateSelectionManagerSelectedArea();
    void updateWindowForCurrentScreen();
    void updateControlViewPosition();
    void updateControlViewWithSelectionArea(const QRectF &area);
    void updateControlViewOpacityForSelectionArea(const QRectF &area);
    // Brings the other windows back, hides the overlay and lets go of its
    // timers; the window then deletes itself.
    void orderOut();

    // AreaSelectionManagerDelegate
    void selectionAreaUpdated(const QRectF &viewRect) override;
    void selectionAreaEndOfSelectionProcess() override;
    // SelectAreaControlViewDelegate
    void selectedSizeChanged(QSizeF size) override;
    void sizePresetSelected(unsigned preset) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFrame(const QRectF &desktopFrame);
    void takeConstrained(const QRectF &rect);
    plat::ScreenPtr screenUnderMouse() const;
    plat::ScreenPtr windowScreen() const;
    void startScreenIndicatorTimer();
    void cleanUpScreenIndicatorTimer();
    void resetCheckForMouseFlags();
    void cleanUp();
    void standInForTransparency();

    AreaSelectionManager *m_selectionManager = nullptr; // child widget
    std::unique_ptr<SelectAreaControlViewController> m_controlViewController;
    std::unique_ptr<SelectAreaMessageViewController> m_messageViewController;
    std::shared_ptr<QLXDispatchTimer> m_screenCheckTimer;
    bool m_waitForMouseToComeBack = false;
    bool m_checkForMouseBackInCurrentScreen = false;
    plat::ScreenPtr m_lastScreenOnMouseUp;
    std::uint64_t m_selectionMode = FreeArea;
    QList<QPointer<QWidget>> m_previousWindows;
    QPointer<QWidget> m_previousMainWindow;
    plat::ScreenPtr m_selectedScreen;
    QRectF m_selectedArea;
    bool m_ignoreControlViewUpdates = false;
    bool m_closed = false;
    CompletionHandler m_completionHandler;
};
