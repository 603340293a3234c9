#pragma once
// What the audio-and-video scene encoder holds of its sound: a creator that
// writes (or already has) the encode's sound file and reports once.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <functional>

class QLXSHAREDEDITING_EXPORT IAudioCreatorForOSGScene
{
public:
    using CompletionHandler = std::function<void(bool success, plat::ErrorPtr error)>;
    using ProgressObserver = std::function<void(double progress)>;

    virtual ~IAudioCreatorForOSGScene();

    virtual void cancelExport() = 0;
    // Starts; the handler is called exactly once, with success or the error.
    virtual void beginAudioExport(CompletionHandler handler) = 0;
    virtual void _cleanupTemporaryFiles() = 0;
    virtual bool completed() const = 0;
    virtual plat::ErrorPtr audioEncodingError() const = 0;
    virtual QString audioURL() const = 0;
    // 0 ... 1.
    virtual double audioProgress() const = 0;
    // Told of every change of audioProgress (from any thread).
    virtual void setProgressObserver(ProgressObserver observer) = 0;
};
