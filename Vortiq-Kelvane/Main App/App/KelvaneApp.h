#pragma once
// The application object: the one QApplication of the program, through which
// the rest of the program finds the application delegate, the main window
// controller and the main view. Every way of quitting — the Quit command,
// SIGTERM and SIGINT, the desktop session ending — goes through terminate(),
// which asks the delegate (applicationShouldTerminate) and quits now, later
// or not at all.
//
// Threads: the main thread. The signal handlers only write a byte to a pipe
// that the main thread reads.
#include "VortiqKelvaneAppExport.h"

#include "App/AppDelegate.h"

#include <QtWidgets/QApplication>

#include <memory>

class QSocketNotifier;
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
    // The main window's encoding-started animation at its recent-recordings
    // button (nothing without a main window).
    static void performEncodingStartedAnimation();

    // Takes the delegate and launches it when the event loop starts.
    void setDelegate(std::unique_ptr<AppDelegate> delegate);
    AppDelegate *delegate() const { return m_delegate.get(); }

    // Quit through the delegate's confirmation. Answered "now" (or "later"
    // and then yes): the delegate's will-terminate runs and the loop ends.
    void terminate();

    // SIGTERM and SIGINT ask terminate() on the main thread.
    bool installTerminationSignalHandlers();

private:
    void proceedToQuit();
    void readSignalPipe();

    std::unique_ptr<AppDelegate> m_delegate;
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_quitting = false;
};
