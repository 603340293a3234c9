#pragma once
// The application's item in the desktop's system tray: a small picture with
// the product word, the elapsed time of the running recording (00:00:00
// without one), a status icon (starting or paused, running, failed, idle)
// and, while the camera is recorded, a camera frame showing where the camera
// picture goes. Its menu holds the recording and camera commands, whose
// shortcuts follow the user's global shortcuts. "kShowStatusInMenuBar"
// shows or hides it.
//
// The picture is drawn exactly at 68 points wide (88 with the camera frame)
// and kStatusBarThickness high, origin bottom-left as the drawing rules
// have it. System trays show square icons: the tray gets the right-hand part
// of the picture (status icon and camera frame) on a square, and the text
// ("Vortiq" and the time) as its tool tip. Without a tray nothing fails (the
// commands stay in the main menu); a tray that starts later gets the item.
//
// The owner connects the menu items' triggered() to its commands.
//
// Threads: the main thread. Recorder observations only queue a refresh on the
// main queue; the timer runs on the main thread.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QSystemTrayIcon;
class QTimer;
class StatusItemRecorder;

class VORTIQKELVANEAPP_EXPORT MenuBarController
{
public:
    static constexpr int kStatusBarThickness = 22;
    static constexpr int kWidth = 68;
    static constexpr int kWidthWithCamera = 88;

    MenuBarController();
    ~MenuBarController();
    MenuBarController(const MenuBarController &) = delete;
    MenuBarController &operator=(const MenuBarController &) = delete;

    // Builds the menu and the tray item, binds the menu items' shortcuts and
    // follows "kShowStatusInMenuBar".
    void awakeFromNib();

    // Keeps the item's shortcut in step with the stored shortcut under the
    // settings key, for the rest of the run (or the item's life).
    static void bindMenuItem(QAction *menuItem, const QString &shortcutKey);

    // Shows this recording until stopListeningToCurrentRecorder().
    void listenToRecorder(const std::shared_ptr<StatusItemRecorder> &recorder);
    void stopListeningToCurrentRecorder();
    std::shared_ptr<StatusItemRecorder> currentRecorder() const { return m_currentRecorder.lock(); }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int statusBarWidth() const;
    void startUpdateTimer();
    void stopUpdateTimer();
    bool isUpdateTimerRunning() const;
    void updateIcon();

    // The picture (kept until its width must change).
    QImage image();
    // What the tray shows: the square icon and the tool tip.
    QImage trayImage();
    QString toolTip() const;
    // The time text of the picture.
    QString timeText() const;

    QSystemTrayIcon *statusBarItem() const;
    QMenu *statusBarMenu() const { return m_statusBarMenu.get(); }
    QAction *startMenuItem() const { return m_startMenuItem; }
    QAction *stopMenuItem() const { return m_stopMenuItem; }
    QAction *abortMenuItem() const { return m_abortMenuItem; }
    QAction *pauseMenuItem() const { return m_pauseMenuItem; }
    QAction *retakeMenuItem() const { return m_retakeMenuItem; }
    QAction *fullScreenCameraMenuItem() const { return m_fullScreenCameraMenuItem; }
    QAction *pictureInPictureCameraMenuItem() const { return m_pictureInPictureCameraMenuItem; }
    QAction *hideCameraMenuItem() const { return m_hideCameraMenuItem; }
    QAction *toggleControlPanelMenuItem() const { return m_toggleControlPanelMenuItem; }

    // The status icons by name ("statusmenu-allgood.png", "statusmenu-warning-off.png",
    // "statusmenu-preroll.png", "statusmenu-warning.png"); a null image for other names.
    static QImage statusIconNamed(const QString &name);

private:
    void drawStatusImage(QPainter &painter, int width, int height);
    void showStatusPreferenceChanged();
    void applyVisibility();
    void queueUpdateIcon();

    bool m_enabled = false;
    QPointer<QSystemTrayIcon> m_statusBarItem;
    std::unique_ptr<QMenu> m_statusBarMenu;
    QPointer<QTimer> m_updateTimer;
    QImage m_barImage;
    QImage m_goodImage;
    QImage m_goodImageOff;
    QImage m_prerollImage;
    QImage m_warningImage;
    std::weak_ptr<StatusItemRecorder> m_currentRecorder;
    std::vector<plat::ObservationToken> m_recorderTokens;
    plat::ObservationToken m_showStatusToken;
    std::shared_ptr<bool> m_alive;

    QAction *m_startMenuItem = nullptr;
    QAction *m_stopMenuItem = nullptr;
    QAction *m_abortMenuItem = nullptr;
    QAction *m_pauseMenuItem = nullptr;
    QAction *m_retakeMenuItem = nullptr;
    QAction *m_fullScreenCameraMenuItem = nullptr;
    QAction *m_pictureInPictureCameraMenuItem = nullptr;
    QAction *m_hideCameraMenuItem = nullptr;
    QAction *m_toggleControlPanelMenuItem = nullptr;
};
