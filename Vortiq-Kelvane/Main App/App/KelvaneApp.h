#pragma once
// The application object: the one QApplication of the program, through which
// the rest of the program finds the application delegate, the main window
// controller and the main view. Every way of quitting — the Quit command,
// SIGTERM and SIGINT, the desktop session ending — goes through terminate(),
// which asks the delegate (applicationShouldTerminate) and quits now, later
// or not at all.
//
// A key hook: Shift+Control+Alt+Super with the key in the A position, while
// the main window is shown and current, plays the rainbow variant of the
// recording-done animation and is not passed on.
//
// Threads: the main thread. The signal handlers only write a byte to a pipe
// that the main thread reads.
#include "VortiqKelvaneAppExport.h"

#include "App/AppDelegate.h"

#include "QLXSharedModern/CoreText/AttributedText.h"

#include <QtWidgets/QApplication>

#include <memory>

class AboutBoxWindowController;
class CountdownTimer;
class QKeyEvent;
class QSocketNotifier;
class VortiqMainController;
class VortiqMainWindowController;

class VORTIQKELVANEAPP_EXPORT KelvaneApp : public QApplication
{
public:
    KelvaneApp(int &argc, char **argv);
    ~KelvaneApp() override;

    // The running KelvaneApp, else null.
    static KelvaneApp *kelvanely();
    // Its delegate, else null.
    static AppDelegate *kelvaneAppDelegate();
    static VortiqMainWindowController *mainWindowController();
    static VortiqMainController *mainController();
    // The main window's encoding-started animation at its recent-recordings
    // button (nothing without a main window).
    static void performEncodingStartedAnimation();
    // The fling from the record button into the recent-recordings button
    // (nothing without a main window).
    static void performRecordingDoneAnimation(bool rainbow = false);

    // Whether the key event is the hook's: a key press with Shift, Control,
    // Alt and Super held whose key is in the A position (its X key code).
    static bool isRainbowKeyEvent(const QKeyEvent &event);

    // The about window, made on first use; its text ends with the encoders
    // this machine offers.
    void showOurAboutBox();
    AboutBoxWindowController *aboutBoxWindowController() const { return m_aboutBox.get(); }
    AttributedText aboutBoxInfoString() const;

    // Takes the delegate and launches it when the event loop starts.
    void setDelegate(std::unique_ptr<AppDelegate> delegate);
    AppDelegate *delegate() const { return m_delegate.get(); }

    // Quit through the delegate's confirmation. Answered "now" (or "later"
    // and then yes): the delegate's will-terminate runs and the loop ends.
    void terminate();

    // --- Diagnostics (the Window menu's Diagnostics items) -----------------
    // Copies the newest recording's movie into a new file and logs how it
    // went; the copy is not listed.
    void reencodeLatestRecording();
    void editFirstRecording();
    void toggleOffline();
    // A window with the picture of the microphone's sound graph, redrawn
    // twice a second until it is closed.
    void dumpAudioGraph();
    void dumpSceneGraph();
    void toggleReplaceDesktopBackground();
    void toggleColourCorrection();
    void toggleOpenGLAlpha();
    // The advanced settings' Visuals tab (where the live preview is laid out).
    void showRecordingPreview();
    // Starts a 5 s test countdown on the main screen, or stops the running one.
    void showCountdownTest();
    bool countdownTestRunning() const { return bool(m_countdownTest); }

    // SIGTERM and SIGINT ask terminate() on the main thread.
    bool installTerminationSignalHandlers();

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void proceedToQuit();
    void readSignalPipe();

    std::unique_ptr<AppDelegate> m_delegate;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_quitting = false;
    std::unique_ptr<AboutBoxWindowController> m_aboutBox;
    std::shared_ptr<CountdownTimer> m_countdownTest;
};
