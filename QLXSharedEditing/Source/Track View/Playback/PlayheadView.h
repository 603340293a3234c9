#pragma once
// The playhead read-out of the timeline's control strip: hours, minutes,
// seconds and frames as four two-digit fields separated by ":", captioned
// "HR", "MIN", "SEC" and "FR". Every part is a layer: a rounded background,
// the time layer, and per field a gradient shown through a mask that holds
// the field's text. It follows the timeline state's playhead.
//
// Threads: main thread; playhead changes reported on other threads are
// applied on the main queue.
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/LayerHostWidget.h"
#include "Platform/Media/MediaTime.h"

#include <memory>

class TimeLayer;
class UserInterfaceState;
class PlayheadViewDrawing;

class QLXSHAREDEDITING_EXPORT PlayheadView : public plat::LayerHostWidget
{
    Q_OBJECT

public:
    // The names of the eleven field layers, in the order they are made.
    static const QStringList &fieldNames();

    explicit PlayheadView(QWidget *parent = nullptr);
    ~PlayheadView() override;

    std::shared_ptr<UserInterfaceState> uiState() const { return m_uiState.lock(); }
    // Follows the state's "playheadPosition" (the previous state's
    // observation ends).
    void setUiState(const std::shared_ptr<UserInterfaceState> &state);
    // The duration of one frame (not a rate).
    void setProjectFPS(const plat::MediaTime &frameDuration);
    plat::MediaTime projectFPS() const { return m_projectFPS; }
    void setPlayheadTime(const plat::MediaTime &time);
    plat::MediaTime playheadTime() const { return m_playheadTime; }

    // The text a field's mask shows: "%02d" for the numbers, ":" for the
    // separators, the captions; empty for other names.
    QString textForField(const QString &fieldName) const;

    std::shared_ptr<TimeLayer> timeLayer() const { return m_timeLayer; }
    std::shared_ptr<plat::Layer> fieldLayer(const QString &name) const;

private:
    friend class PlayheadViewDrawing;
    void createAndAddTextLayer(const QString &name, const std::shared_ptr<plat::Layer> &parent);
    void drawLayer(plat::Layer &layer, QPainter &painter) const;

    std::weak_ptr<UserInterfaceState> m_uiState;
    plat::MediaTime m_playheadTime = plat::MediaTime::zero();
    plat::MediaTime m_projectFPS = plat::MediaTime::invalid();
    std::shared_ptr<PlayheadViewDrawing> m_drawing;
    std::shared_ptr<TimeLayer> m_timeLayer;
    std::shared_ptr<plat::Layer> m_background;
};
