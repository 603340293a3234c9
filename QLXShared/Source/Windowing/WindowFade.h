#pragma once
// Internal to WindowFades: one running fade of one window, a child object of
// the window. Its timer steps the window's opacity; its completion actions
// run in the order they were added.
//
// Threads: main thread only.
#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariant>

#include <functional>
#include <vector>

class QWidget;

class WindowFade : public QObject
{
public:
    struct Completion
    {
        QPointer<QObject> target;
        bool hasTarget = false;
        QByteArray selector;
        QVariant object;
        std::function<void()> block;
    };

    WindowFade(QWidget *window, bool fadeOut, float durationSeconds);

    bool fadesOut() const { return m_fadeOut; }
    void addCompletion(Completion completion);
    void start();
    // Stops the timer and detaches from the window (deleted later); no
    // completion action runs.
    void terminate();

private:
    void step();
    double progress();
    void complete();
    static void runCompletion(const Completion &completion);

    QWidget *m_window;
    bool m_fadeOut;
    float m_durationSeconds;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<Completion> m_completions;
};
