#include "QLXShared/Source/Windowing/WindowFade.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Windowing/WindowFades.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

WindowFade::WindowFade(QWidget *window, bool fadeOut, float durationSeconds)
    : QObject(window)
    , m_window(window)
    , m_fadeOut(fadeOut)
    , m_durationSeconds(durationSeconds)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(int(std::lround(WindowFades::kFadeStepIntervalSeconds * 1000.0)));
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
}

void WindowFade::addCompletion(Completion completion) { m_completions.push_back(std::move(completion)); }

void WindowFade::start() { m_timer.start(); }

void WindowFade::terminate()
{
    m_timer.stop();
    if (m_window->property(WindowFades::kActiveTimerTag).value<QObject *>() == this)
        m_window->setProperty(WindowFades::kActiveTimerTag, QVariant());
    deleteLater();
}

double WindowFade::progress()
{
    if (!m_clock.isValid())
        m_clock.start();
    const double elapsedSeconds = double(m_clock.nsecsElapsed()) / 1e9;
    const double value = std::fabs(elapsedSeconds) / double(m_durationSeconds);
    if (std::isnan(value))
        return 1.0;
    return std::clamp(value, 0.0, 1.0);
}

void WindowFade::step()
{
    const double p = progress();
    m_window->setWindowOpacity(m_fadeOut ? 1.0 - p : p);
    if (m_fadeOut && m_window->windowOpacity() == 0.0) {
        m_window->hide();
        m_window->setWindowOpacity(1.0);
        complete();
    } else if (!m_fadeOut && m_window->windowOpacity() == 1.0) {
        complete();
    }
}

void WindowFade::complete()
{
    const std::vector<Completion> completions = std::move(m_completions);
    m_completions.clear();
    terminate();
    for (const Completion &completion : completions)
        runCompletion(completion);
}

void WindowFade::runCompletion(const Completion &completion)
{
    if (completion.hasTarget && !completion.selector.isEmpty()) {
        QObject *target = completion.target.data();
        if (target
            && !QMetaObject::invokeMethod(target, completion.selector.constData(), Qt::DirectConnection,
                                          Q_ARG(QVariant, completion.object)))
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Fade target %@ does not answer %@",
                         target->metaObject()->className(), completion.selector);
    }
    if (completion.block)
        completion.block();
}
