#pragma once
// What every movie recorder offers its owner: start, stop with an outcome,
// clean-up, its movie file, readiness and statistics.
#include "QLXAVFoundationExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>

class QLXAVFOUNDATION_EXPORT QLXAVRecording
{
public:
    // Called once with the outcome of a stop.
    using StopCompletion = std::function<void(bool success, const plat::ErrorPtr &error)>;

    virtual ~QLXAVRecording();

    virtual bool startRecordingWithSessionStartTime(const plat::MediaTime &sessionStartTime,
                                                    plat::ErrorPtr *error = nullptr) = 0;
    virtual void stopRecordingWhenDoneCall(StopCompletion completion) = 0;
    virtual void cleanUp() = 0;
    // The path of the movie file.
    virtual QString url() const = 0;
    virtual bool readyForMedia() const = 0;
    virtual QVariantMap sampleStatistics() const = 0;
    virtual bool isStopping() const = 0;
};
