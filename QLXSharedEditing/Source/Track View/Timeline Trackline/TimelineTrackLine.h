#pragma once
// The time ruler above the tracks: labelled ticks over the visualised range,
// at the smallest step of a fixed table (1 s ... 2 days) that keeps labels at
// least 70 pixels apart. A press or drag moves the playhead (the press
// grabs the pointer, so every drag step and the release come here); in the
// blade mode a press goes to the track area instead.
//
// Threads: main thread; a change of the controller's range made elsewhere is
// brought here before the step is chosen.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Media/MediaTime.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class TimelineTrackLineController;

class QLXSHAREDEDITING_EXPORT TimelineTrackLine : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineTrackLine(QWidget *parent = nullptr);
    ~TimelineTrackLine() override;

    std::shared_ptr<TimelineTrackLineController> controller() const { return m_controller.lock(); }
    // Observes the controller's "timeRangeToVisualize" (the previous
    // controller's observation ends).
    void setController(const std::shared_ptr<TimelineTrackLineController> &controller);

    int minimumSpacing() const { return 70; }
    // 1, 2, 5, 10, 30 s, 1, 5, 10, 15, 30 min, 1, 1.5, 2, 4, 8 h, 1 and 2 days.
    static const std::vector<plat::MediaTime> &increments();
    int currentIncrementIndex() const { return m_currentIncrementIndex; }
    // Chooses the step for the controller's range and mapper.
    void updateStepDuration();
    // The times of the ticks drawn for the current range, width and step
    // (empty when nothing but the background is drawn).
    std::vector<plat::MediaTime> tickTimes() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::weak_ptr<TimelineTrackLineController> m_controller;
    plat::ObservationToken m_rangeToken;
    int m_currentIncrementIndex = 0;
    bool m_tracking = false; // between a press that moved the playhead and its release
};
