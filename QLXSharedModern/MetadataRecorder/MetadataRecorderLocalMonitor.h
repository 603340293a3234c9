#pragma once
// The input-event recorder's monitor of the application's own input: an
// event filter on the application that turns the mouse, wheel and key
// events Qt delivers to this process's windows into InputEvents (the
// recorder's types, desktop points with the origin bottom-left, host-clock
// times) and hands each to a callback, then lets the event go on unchanged.
// Each input event is taken once, where Qt delivers it to the window.
//
// Internal to QLXSharedModern.
// Threads: main thread only (made, used and destroyed there).
#include "Platform/Input/InputEvent.h"

#include <QtCore/QObject>

#include <cstdint>
#include <functional>

class QEvent;
class QWindow;

class MetadataRecorderLocalMonitor : public QObject
{
public:
    using Callback = std::function<void(const plat::InputEventPtr &event)>;

    // Installs itself on the application; types outside `mask` (bit n for
    // type n) are not passed on.
    MetadataRecorderLocalMonitor(std::uint64_t mask, Callback callback);
    ~MetadataRecorderLocalMonitor() override;

    // The InputEvent for a Qt input event delivered to `window`, or null
    // for other events.
    static std::shared_ptr<plat::InputEvent> inputEventFor(const QEvent *event, const QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const std::uint64_t m_mask;
    const Callback m_callback;
};
