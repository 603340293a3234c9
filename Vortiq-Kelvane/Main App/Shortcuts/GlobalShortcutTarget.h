#pragma once
// What the global shortcuts call: the application's ten recording and camera
// commands (the application delegate answers them), and the main-menu items
// that show the same shortcuts.
//
// Threads: called on the main thread only.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>

class QAction;
namespace plat {
class HotKey;
}

class VORTIQKELVANEAPP_EXPORT GlobalShortcutTarget
{
public:
    virtual ~GlobalShortcutTarget();

    virtual void startRecording(const plat::HotKey &sender) = 0;
    virtual void stopRecording(const plat::HotKey &sender) = 0;
    virtual void abortRecording(const plat::HotKey &sender) = 0;
    virtual void pauseRecording(const plat::HotKey &sender) = 0;
    virtual void retakeRecording(const plat::HotKey &sender) = 0;
    virtual void fullScreenCamera(const plat::HotKey &sender) = 0;
    virtual void pictureInPictureCamera(const plat::HotKey &sender) = 0;
    virtual void hideCamera(const plat::HotKey &sender) = 0;
    virtual void selectAreaForSelectedPreset(const plat::HotKey &sender) = 0;
    virtual void toggleControlPanel(const plat::HotKey &sender) = 0;

    // The main-menu item of a shortcut key (null: none).
    virtual QAction *menuItemForShortcut(const QString &shortcutKey);
};
