#pragma once
// What the status item reads of the recording it shows: the recording
// controller answers it. "recordingStatus" and "cameraPosition" are
// observable keys of observable().
//
// Threads: the getters may be called from any thread; observers may be
// called on any thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QtGlobal>

namespace plat {
class Observable;
}

class VORTIQKELVANEAPP_EXPORT StatusItemRecorder
{
public:
    // Recording status: 0 idle, 1 starting, 2 started, 3 paused, 4 succeeded,
    // 5 cancelled, 6 failed, 7 aborted.
    enum Status : int {
        kIdle = 0,
        kStarting = 1,
        kStarted = 2,
        kPaused = 3,
        kSucceeded = 4,
        kCanceled = 5,
        kFailed = 6,
        kAborted = 7
    };
    // Camera position: 0 picture-in-picture, 1 full screen, 2 hidden.
    enum CameraPosition : int { kPictureInPicture = 0, kFullScreen = 1, kHidden = 2 };

    virtual ~StatusItemRecorder();

    virtual plat::Observable &observable() = 0;
    virtual int recordingStatus() const = 0;
    virtual int cameraPosition() const = 0;
    virtual bool recordingCamera() const = 0;
    // Whole seconds recorded so far.
    virtual qint64 recordingDurationSeconds() const = 0;
};
