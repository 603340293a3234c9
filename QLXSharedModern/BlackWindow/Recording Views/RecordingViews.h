#pragma once
// The two views of the recording windows: the settings window's bottom bar
// (the slider track gradient under a dark box's etched edges) and the
// outline around the recording timer.
//
// Threads: main thread only.
#include "QLXSharedModern/BlackWindow/Views/BlackViews.h"

class QLXSHAREDMODERN_EXPORT RecordingSettingsBottomBarView : public BlackBoxView
{
    Q_OBJECT

public:
    explicit RecordingSettingsBottomBarView(QWidget *parent = nullptr);
    ~RecordingSettingsBottomBarView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class QLXSHAREDMODERN_EXPORT RecordingTimerSurroundView : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingTimerSurroundView(QWidget *parent = nullptr);
    ~RecordingTimerSurroundView() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
