#include "QLXSharedModern/AppKit/BackingScaleObserver.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>

BackingScaleObserver::BackingScaleObserver(QWidget *window, std::vector<std::shared_ptr<plat::Layer>> layers)
    : m_window(window)
    , m_layers(std::move(layers))
{
    if (!window)
        return;
    window->winId(); // the window's native handle reports the screen changes
    if (QWindow *handle = window->windowHandle()) {
        m_connection = connect(handle, &QWindow::screenChanged, this, &BackingScaleObserver::backingPropertiesChanged,
                               Qt::QueuedConnection);
        m_listening = true;
    }
}

BackingScaleObserver::~BackingScaleObserver() { stop(); }

void BackingScaleObserver::backingPropertiesChanged()
{
    if (!m_window)
        return;
    const double scale = m_window->devicePixelRatioF();
    for (const std::shared_ptr<plat::Layer> &layer : m_layers) {
        layer->setContentsScale(scale);
        layer->setNeedsDisplay();
    }
}

void BackingScaleObserver::stop()
{
    disconnect(m_connection);
    m_listening = false;
    m_layers.clear();
}
