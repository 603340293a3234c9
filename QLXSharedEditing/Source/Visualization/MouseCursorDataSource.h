#pragma once
// What a drawn screencast tells the cursor drawing: the recording time shown,
// the host-clock time of the video frame shown (when known), the cursor
// manager to ask, whether and how strongly the cursor is drawn, the
// recording scale, and how screen points map into the screencast.
//
// Threads: asked by the thread that draws the scene.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/MediaTime.h"

#include <QtCore/QPointF>

#include <memory>

class MouseCursorManager;

class QLXSHAREDEDITING_EXPORT MouseCursorDataSource
{
public:
    virtual ~MouseCursorDataSource();

    // The global screen point in the drawn screencast's coordinates at that
    // recording time (seconds since the recording's start).
    virtual QPointF convertPointFromGlobalToScreencastCoords(QPointF globalPoint, double timeInSeconds) const = 0;
    // Seconds since the recording's start now shown.
    virtual double currentCursorTimeInSeconds() const = 0;
    // Host-clock time of the video frame shown; invalid when unavailable.
    virtual plat::MediaTime currentAbsoluteCursorTimeFromLastVideoFrame() const = 0;
    virtual std::shared_ptr<MouseCursorManager> cursorManager() const = 0;
    virtual bool cursorVisible() const = 0;
    virtual float cursorOpacity() const = 0;
    virtual double recordingScaleFactor() const = 0;
};
